/*
 * Handles each request of the web view: it parses the target and method, serves the login and
 * logout itself, turns away anything without a valid session, and hands the rest to Route. Route
 * checks the page's parameters and date range on the calling thread. It does not build the page
 * there; it returns a key and a job that builds the page later against an exchange service.
 * Answers that need no job are wrapped by Now. The sessions object is shared by reference and
 * holds the login state, including the failed-attempt counts per peer address.
 */
#include "WebApp.h"

#include "Clock.h"
#include "WebPages.h"

namespace {

// Wraps a finished response with an empty key and no job, so there is nothing left to run for it.
TWebAnswer Now(TWebResponse R) {
    return {std::move(R), QString(), {}};
}

// Matches "/api" exactly or anything under "/api/", so a path such as "/apix" still counts as a
// page and gets HTML.
bool IsApi(const QString& Path) {
    return Path == QLatin1String("/api") || Path.startsWith(QLatin1String("/api/"));
}

// Errors go back in the form the caller reads: a JSON object with an "error" field for API paths,
// an HTML message page for everything else.
TWebResponse Refused(const QString& Path, int Status, const QString& Text) {
    if (IsApi(Path))
        return TWebResponse::Json(Status, "{\"error\":" + JsonString(Text) + "}");
    return TWebResponse::Html(Status, webpages::MessagePage(Text));
}

// The length check requires exactly ten characters, so the text must use the full form with a
// four-digit year and zero-padded month and day.
QDate ReadDay(const QString& Text, bool* Ok) {
    // Only ГГГГ-ММ-ДД, and only days that exist.
    const QDate d = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    *Ok = d.isValid() && Text.size() == 10;
    return d;
}

} // namespace

// Starts from Today..Today and lets "date" and then "to" replace it. For example, "to" alone, five
// days ahead, gives Today..Today+5, while "to" alone one day back is rejected as ending before it
// starts.
std::optional<TWebRange> ReadWebRange(const TWebTarget& T, const QDate& Today, QString* Problem) {
    TWebRange range{Today, Today};
    bool ok = true;
    // "date" sets both ends, so a lone date asks for that single day.
    if (const QString date = T.Value(QStringLiteral("date")); !date.isEmpty()) {
        range.First = range.Last = ReadDay(date, &ok);
        if (!ok) {
            *Problem = QStringLiteral("Нет такого дня: date=%1 (нужно ГГГГ-ММ-ДД)").arg(date.left(40));
            return std::nullopt;
        }
    }
    // Only the last day moves, so "to" is read after "date" has fixed the first day.
    if (const QString to = T.Value(QStringLiteral("to")); !to.isEmpty()) {
        range.Last = ReadDay(to, &ok);
        if (!ok) {
            *Problem = QStringLiteral("Нет такого дня: to=%1 (нужно ГГГГ-ММ-ДД)").arg(to.left(40));
            return std::nullopt;
        }
    }
    if (range.Last < range.First) {
        *Problem = QStringLiteral("Последний день (to) раньше первого (date)");
        return std::nullopt;
    }
    // daysTo counts the gap, not the days: a gap of 365 covers 366 days and passes, while a gap of
    // 366 is refused.
    if (range.First.daysTo(range.Last) >= MaxRangeDays) {
        *Problem = QStringLiteral("Слишком много дней сразу: не больше %1").arg(MaxRangeDays);
        return std::nullopt;
    }
    return range;
}

// Sessions is held by reference, so it must outlive the app.
TWebApp::TWebApp(QString DataDir, TWebSessions& Sessions, TWebRequestLog Log)
    : FDataDir(std::move(DataDir)), FSessions(Sessions), FLog(std::move(Log)) {}

// The cookie value is cut to 100 characters before the session lookup, which bounds what an
// oversized cookie can pass in.
QString TWebApp::SessionOf(const TWebRequest& R) const {
    return QString::fromLatin1(CookieValue(R.Cookie, SessionCookieName).left(100));
}

TWebAnswer TWebApp::Handle(const TWebRequest& R) {
    QString problem;
    // An unreadable target gets a plain-text 400 before the method, the session or the path is
    // looked at.
    const std::optional<TWebTarget> target = ParseWebTarget(R.Target, &problem);
    if (!target)
        return Now(TWebResponse::Text(400, problem));
    const bool post = R.Method == "POST";
    if (R.Method != "GET" && R.Method != "HEAD" && !post)
        return Now(TWebResponse::Text(405, QStringLiteral("Веб-просмотр только показывает данные")));
    // The login comes before the session check, since it is the one way to get a session.
    if (target->Path == QLatin1String("/login"))
        return Login(R, *target);
    // Logout is accepted only as a POST and does not need a valid session; it closes whatever
    // session the cookie names and expires the cookie with Max-Age=0.
    if (post && target->Path == QLatin1String("/logout")) {
        FSessions.Close(SessionOf(R));
        TWebResponse r = TWebResponse::Redirect("/login");
        r.AddHeader("Set-Cookie", QByteArray(SessionCookieName) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
        return Now(r);
    }
    // Without a session, API paths get a JSON 401 and pages get the login form with a 401 status
    // instead of a redirect.
    if (!FSessions.Valid(SessionOf(R))) {
        if (IsApi(target->Path))
            return Now(Refused(target->Path, 401,
                               QStringLiteral("Нужен вход: откройте ссылку для входа или "
                                              "войдите с паролем на странице /login")));
        return Now(TWebResponse::Html(401, webpages::LoginPage(webaccess::PasswordSet(FDataDir), QString())));
    }
    // Past this point a POST is refused even with a valid session, because every route below only
    // reads.
    if (post)
        return Now(TWebResponse::Text(405, QStringLiteral("Веб-просмотр только показывает данные")));
    return Route(*target);
}

TWebAnswer TWebApp::Login(const TWebRequest& R, const TWebTarget& T) {
    // Each success opens a new session. The cookie lasts SessionSeconds and carries Secure only
    // when the request came over a secure connection.
    const auto withSession = [&] {
        TWebResponse r = TWebResponse::Redirect("/");
        r.AddHeader("Set-Cookie", QByteArray(SessionCookieName) + '=' + FSessions.Open().toLatin1() +
                                      "; Path=/; Max-Age=" + QByteArray::number(SessionSeconds) +
                                      "; HttpOnly; SameSite=Strict" + (R.Secure ? "; Secure" : ""));
        return Now(r);
    };
    const bool passwordSet = webaccess::PasswordSet(FDataDir);
    if (R.Method != "POST") {
        // GET accepts only "token"; with no token it just shows the form.
        if (const QString unknown = T.UnknownParameter({QStringLiteral("token")}); !unknown.isEmpty())
            return Now(TWebResponse::Text(400, QStringLiteral("Неизвестный параметр: %1").arg(unknown.left(40))));
        const QString token = T.Value(QStringLiteral("token"));
        if (token.isEmpty())
            return Now(TWebResponse::Html(200, webpages::LoginPage(passwordSet, QString())));
        // A link whose token is refused is logged with the peer address, and the form comes back
        // with a 401.
        if (webaccess::UseLoginToken(FDataDir, token)) {
            if (FLog)
                FLog(QStringLiteral("Веб: вход по ссылке с адреса %1").arg(R.Peer));
            return withSession();
        }
        if (FLog)
            FLog(QStringLiteral("Веб: ссылка для входа не принята (адрес %1)").arg(R.Peer));
        return Now(TWebResponse::Html(
            401, webpages::LoginPage(passwordSet, QStringLiteral("Ссылка для входа недействительна: она уже "
                                                                 "использована или ей больше 10 минут."))));
    }
    // The wait is checked before the password is read, so while a peer is held back even a right
    // password is not tried, and the answer is 429 with Retry-After.
    if (const int wait = FSessions.LoginWait(R.Peer); wait > 0) {
        TWebResponse r = TWebResponse::Html(
            429, webpages::LoginPage(passwordSet,
                                     QStringLiteral("Слишком много неудачных попыток: подождите %1 с.").arg(wait)));
        r.AddHeader("Retry-After", QByteArray::number(wait));
        return Now(r);
    }
    // The form comes as "password=..." with the escapes of a request's parameters.
    const std::optional<TWebTarget> form = ParseWebTarget("/?" + R.Body);
    // A body that cannot be parsed gives an empty password, which then fails and counts as a
    // failed attempt.
    const QString password = form ? form->Value(QStringLiteral("password")) : QString();
    // With no password set, every POST fails and is counted against the peer.
    if (passwordSet && webaccess::CheckPassword(FDataDir, password)) {
        FSessions.LoginSucceeded(R.Peer);
        if (FLog)
            FLog(QStringLiteral("Веб: вход по паролю с адреса %1").arg(R.Peer));
        return withSession();
    }
    const int failed = FSessions.LoginFailed(R.Peer);
    if (FLog)
        FLog(QStringLiteral("Веб: неверный пароль с адреса %1 (подряд: %2)").arg(R.Peer).arg(failed));
    return Now(TWebResponse::Html(401, webpages::LoginPage(passwordSet, QStringLiteral("Неверный пароль."))));
}

// Checks run in this order: the route exists, no unknown parameter, no repeated one, a readable
// range, then the route's own Check. The first one that fails gives the error.
TWebAnswer TWebApp::Route(const TWebTarget& T) {
    const webpages::TRoute* route = webpages::FindRoute(T.Path);
    if (!route)
        return Now(Refused(T.Path, 404, QStringLiteral("Нет такой страницы: %1").arg(T.Path.left(100))));
    if (const QString unknown = T.UnknownParameter(route->Parameters); !unknown.isEmpty())
        return Now(Refused(T.Path, 400, QStringLiteral("Неизвестный параметр: %1").arg(unknown.left(40))));
    // "register" may repeat, so that several registers can be chosen; every other parameter may
    // appear only once.
    for (const QString& name : route->Parameters)
        if (name != QLatin1String("register") && T.Values(name).size() > 1)
            return Now(Refused(T.Path, 400, QStringLiteral("Параметр %1 указан дважды").arg(name)));
    QString problem;
    const std::optional<TWebRange> range = ReadWebRange(T, CurrentDateTime().date(), &problem);
    if (!range)
        return Now(Refused(T.Path, 400, problem));
    webpages::TPageQuery query{*range, T, FDataDir};
    if (const QString bad = route->Check ? route->Check(query) : QString(); !bad.isEmpty())
        return Now(Refused(T.Path, 400, bad));
    // Requests that ask the same share one answer.
    QString key = T.Path;
    for (const auto& [name, value] : T.Query)
        key += u'\n' + name + u'=' + value;
    // The resolved days are added to the key, so two requests without "date" made on different
    // days do not share an answer.
    key += QStringLiteral("\n@%1/%2").arg(range->First.toJulianDay()).arg(range->Last.toJulianDay());
    // The job copies the query and the route's Run, so it can run later on a job thread after this
    // call returns.
    return {TWebResponse(), key, [run = route->Run, query](TTvRROInit& Service) { return run(Service, query); }};
}
