// talvora-zevo-cli serve as the owner's phone meets it: nothing without a session, the login link
// and the password, the figures of the pages and the API against the command line's CSV, bad
// requests refused while the server goes on, HTTPS, and answers while a poll writes.
#include "WebFixture.h"

#include "TestDirs.h"
#include "Win1251.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

namespace {

// The same two days as Range, in command-line form, so the CSV files and the HTTP answers cover
// the same data.
const QStringList Days = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--to"),
                          QStringLiteral("2024-03-06")};
const QByteArray Range = "date=2024-03-05&to=2024-03-06";

// A body that does not parse, or that is not an array, records a test failure but does not stop
// the test; doc.array() then yields an empty array, so later size checks fail instead of crashing.
QJsonArray JsonRows(const THttpReply& R) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(R.Body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << R.Body.toStdString();
    EXPECT_TRUE(doc.isArray()) << R.Body.toStdString();
    return doc.array();
}

// The rows of a CSV the command line wrote (Windows-1251, ";" between fields).
QList<QStringList> CsvRows(const QString& Path) {
    // A file that cannot be opened records a failure; readAll then gives nothing, and the result
    // is an empty list.
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    QList<QStringList> rows;
    // Rows end in CRLF; SkipEmptyParts drops the empty piece after the final CRLF, so a trailing
    // line break adds no row.
    for (const QString& line : win1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Quoted names hold no ";" in these journals; the quotes are the CSV's own.
        QStringList fields = line.split(QLatin1Char(';'));
        // Removes the outer quotes and turns doubled quotes into one, so the field "A ""B"""
        // becomes A "B".
        for (QString& field : fields)
            if (field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
                field = field.mid(1, field.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        rows << fields;
    }
    return rows;
}

// Numbers get three decimals, so 12.5 becomes "12.500", the same form the by-view check gives its
// CSV cells; any other value is taken as a string.
QString Text(const QJsonValue& V) {
    return V.isDouble() ? QString::number(V.toDouble(), 'f', 3) : V.toString();
}

// Captures the text between the tag carrying this id and the next "<", or returns an empty string
// when no tag matches; the id goes into the pattern as it is.
QString ElementText(const QByteArray& Html, const QString& Id) {
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*>([^<]*)<").arg(Id));
    return re.match(QString::fromUtf8(Html)).captured(1);
}

class WebServerTest : public TWebFixture {};

} // namespace

// With a cookie the server never issued, each page and API path answers 401 and each other method
// 405. Only the bare login form answers 200, and no answer sets a cookie.
TEST_F(WebServerTest, NothingIsShownWithoutASessionAndALinkLogsInOnce) {
    ASSERT_TRUE(StartServer());
    const struct {
        QByteArray Method, Target;
        int Status;
    } closed[] = {
        {"GET", "/", 401},
        {"GET", "/sales?" + Range, 401},
        {"GET", "/receipts", 401},
        {"GET", "/no-such-page", 401},
        {"GET", "/api/v1/sales?" + Range, 401},
        {"GET", "/api/v1/registers", 401},
        {"GET", "/api/v1/receipts", 401},
        {"HEAD", "/", 401},
        {"POST", "/", 401},
        {"PUT", "/api/v1/sales", 405},
        {"DELETE", "/", 405},
        {"GET", "/login", 200},
        {"GET", "/login?token=made-up", 401},
    };
    // On a 401 from an API path the body must be a JSON error object, not a page.
    for (const auto& c : closed) {
        SCOPED_TRACE((c.Method + ' ' + c.Target).toStdString());
        const THttpReply r = HttpRequest(FPort, c.Method, c.Target, "tzsession=guessed");
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_FALSE(r.Headers.contains("set-cookie"));
        if (c.Target.startsWith("/api/") && c.Status == 401) {
            EXPECT_TRUE(r.Body.startsWith("{\"error\":")) << r.Body.toStdString();
        }
    }

    // The link opens a session (a cookie scripts cannot read, sent to this site alone, that ends);
    // the same link a second time opens nothing.
    const QByteArray link = LoginTarget();
    // The first use of the link redirects to "/" and sets the session cookie.
    const THttpReply first = HttpRequest(FPort, "GET", link);
    ASSERT_EQ(first.Status, 303);
    EXPECT_EQ(first.Headers.value("location"), "/");
    const QByteArray cookie = first.Headers.value("set-cookie");
    // The session cookie must carry HttpOnly, SameSite=Strict, an expiry and a path of "/".
    for (const char* part : {"HttpOnly", "SameSite=Strict", "Max-Age=", "Path=/"})
        EXPECT_TRUE(cookie.contains(part)) << cookie.toStdString();
    // Keeps only the name=value part before the first ';', which is what a client sends back in
    // its Cookie header.
    const QByteArray session = cookie.left(cookie.indexOf(';'));
    // The link works only once; a second use is refused and sets no cookie.
    const THttpReply again = HttpRequest(FPort, "GET", link);
    EXPECT_EQ(again.Status, 401);
    EXPECT_FALSE(again.Headers.contains("set-cookie"));

    // With the session, every page and API view answers 200.
    for (const QByteArray& target : QList<QByteArray>{"/", "/sales?" + Range, "/receipts?" + Range, "/api/v1/registers",
                                                      "/api/v1/sales?" + Range}) {
        const THttpReply r = HttpRequest(FPort, "GET", target, session);
        EXPECT_EQ(r.Status, 200) << target.toStdString() << r.Body.left(300).toStdString();
    }
    // Nothing writes: a form sent to a page is refused even with a session.
    EXPECT_EQ(HttpRequest(FPort, "POST", "/api/v1/sales", session, "x=1").Status, 405);
    // A session ends when its owner logs out.
    EXPECT_EQ(HttpRequest(FPort, "POST", "/logout", session).Status, 303);
    // After logout, the same cookie no longer opens anything.
    EXPECT_EQ(HttpRequest(FPort, "GET", "/", session).Status, 401);

    // Every request is logged with its address, path and status; a token is not.
    StopServer();
    const QString log = Log();
    // This entry comes from the guessed-cookie loop at the start.
    EXPECT_TRUE(log.contains(QStringLiteral("Веб: 127.0.0.1 GET /api/v1/registers 401"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Веб: 127.0.0.1 GET /login 303")));
    // The token is everything after the first '=' in the link target, and it must not appear
    // anywhere in the log.
    EXPECT_FALSE(log.contains(QString::fromUtf8(link.mid(link.indexOf('=') + 1))));
}

TEST_F(WebServerTest, FiguresAreTheCommandLinesCsv) {
    // The shop is polled before the CLI runs, so the CSV and the server read the same stored data.
    PollShop();
    const QString csv = FDir.filePath(QStringLiteral("sales.csv"));
    TRun sales =
        Cli(QStringList{QStringLiteral("sales"), QStringLiteral("--all"), QStringLiteral("--csv"), csv} + Days);
    ASSERT_EQ(sales.Exit, 0) << sales.Err.toStdString();
    const QList<QStringList> rows = CsvRows(csv);
    // More than four rows makes the row-by-row comparison mean something.
    ASSERT_GT(rows.size(), 4);
    ASSERT_TRUE(StartServer());
    const QByteArray session = Session();

    // The API's rows are the CSV's rows, keyed by its columns, numbers as numbers.
    const QJsonArray api = JsonRows(HttpRequest(FPort, "GET", "/api/v1/sales?" + Range, session));
    // API rows and CSV rows must match one to one and in the same order.
    ASSERT_EQ(api.size(), rows.size());
    // Keys follow the CSV column order, so index 6 is Sum and index 8 is RetSum in the sums below.
    const QStringList keys = {"Serial", "ZetNum", "Code",     "Name",   "Count",
                              "Price",  "Sum",    "RetCount", "RetSum", "Register"};
    double sum = 0, retSum = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject o = api[i].toObject();
        ASSERT_EQ(rows[i].size(), keys.size());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QJsonValue v = o.value(keys[k]);
            // A JSON number is compared as a double with the CSV text read as a number; any other
            // value must equal the CSV text exactly.
            if (v.isDouble())
                EXPECT_DOUBLE_EQ(v.toDouble(), rows[i][k].toDouble()) << keys[k].toStdString() << " row " << i;
            else
                EXPECT_EQ(v.toString(), rows[i][k]) << keys[k].toStdString() << " row " << i;
        }
        EXPECT_TRUE(o.value(QStringLiteral("Sum")).isDouble());
        sum += rows[i][6].toDouble();
        retSum += rows[i][8].toDouble();
    }
    // A nonzero return total shows the data holds returns, so the RetSum check below is not
    // comparing zero with zero.
    EXPECT_GT(retSum, 0);

    // The pages show the same totals.
    const THttpReply today = HttpRequest(FPort, "GET", "/?" + Range, session);
    ASSERT_EQ(today.Status, 200);
    // Page totals are the CSV sums with two decimals; for example, sums of 10.5 and 3.25 must show
    // "13.75".
    EXPECT_EQ(ElementText(today.Body, QStringLiteral("total-sum")), QString::number(sum, 'f', 2));
    EXPECT_EQ(ElementText(today.Body, QStringLiteral("total-retsum")), QString::number(retSum, 'f', 2));
    const THttpReply page = HttpRequest(FPort, "GET", "/sales?" + Range, session);
    EXPECT_EQ(ElementText(page.Body, QStringLiteral("sales-sum")), QString::number(sum, 'f', 2));
    // The product name must reach the page with its quotes, ampersand and angle brackets escaped.
    EXPECT_TRUE(page.Body.contains("Кофе &quot;Бразилия&quot; &amp; &lt;молоко&gt;"));

    // Every view by day, hour ... is the command line's --by CSV; one register alone too.
    for (const char* by : {"day", "week", "month", "hour", "department"}) {
        SCOPED_TRACE(by);
        const QString byCsv = FDir.filePath(QStringLiteral("by-%1.csv").arg(QLatin1String(by)));
        sales = Cli(QStringList{QStringLiteral("sales"), QStringLiteral("--register"), QStringLiteral("Касса 2"),
                                QStringLiteral("--by"), QLatin1String(by), QStringLiteral("--csv"), byCsv} +
                    Days);
        ASSERT_EQ(sales.Exit, 0) << sales.Err.toStdString();
        const QList<QStringList> byRows = CsvRows(byCsv);
        const QJsonArray byApi = JsonRows(HttpRequest(
            FPort, "GET", "/api/v1/sales?" + Range + "&register=%D0%9A%D0%B0%D1%81%D1%81%D0%B0+2&by=" + by, session));
        ASSERT_EQ(byApi.size(), byRows.size());
        for (qsizetype i = 0; i < byRows.size(); ++i) {
            const QJsonObject o = byApi[i].toObject();
            QStringList got;
            for (const char* key : {"Key", "Receipts", "Count", "Sum", "RetCount", "RetSum"})
                got << Text(o.value(QLatin1String(key)));
            QStringList want = byRows[i];
            // Column 0 is the key and stays text; the other columns get three decimals, so "5"
            // becomes "5.000", matching Text().
            for (qsizetype k = 1; k < want.size(); ++k)
                want[k] = QString::number(want[k].toDouble(), 'f', 3);
            EXPECT_EQ(got, want);
        }
    }

    // The registers as the list shows them; the receipts as the receipts command finds them.
    const QJsonArray registers = JsonRows(HttpRequest(FPort, "GET", "/api/v1/registers", session));
    // Two registers are expected, the second with its serial and a successful last poll.
    ASSERT_EQ(registers.size(), 2);
    EXPECT_EQ(registers[1].toObject().value(QStringLiteral("Serial")).toString(), QStringLiteral("ТЗ00000002"));
    EXPECT_TRUE(registers[1].toObject().value(QStringLiteral("LastPollOk")).toBool());
    const TRun receipts = Cli(QStringList{QStringLiteral("receipts"), QStringLiteral("--all")} + Days);
    ASSERT_EQ(receipts.Exit, 0);
    // The count of receipts is the text after this label in the command's stderr.
    const QString found = receipts.Err.section(QStringLiteral("Найдено чеков: "), 1).trimmed();
    const THttpReply receiptsPage = HttpRequest(FPort, "GET", "/receipts?" + Range, session);
    EXPECT_EQ(ElementText(receiptsPage.Body, QStringLiteral("receipts-found")), found);
    const QJsonArray lines = JsonRows(HttpRequest(FPort, "GET", "/api/v1/receipts?" + Range, session));
    // Expected JSON lines are stdout newlines minus two per receipt plus one; for example, 20
    // newlines and 3 receipts expect 15 lines.
    EXPECT_EQ(lines.size(), receipts.Out.count(u'\n') - found.toInt() * 2 + 1);
}

TEST_F(WebServerTest, BadRequestsAreRefusedAndTheServerGoesOn) {
    ASSERT_TRUE(StartServer());
    const QByteArray session = Session();
    // A client that sends half a request and waits holds one connection, nothing more.
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), FPort);
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    slow.waitForBytesWritten(1000);

    // One header line of 64 KiB.
    const QByteArray bigHeader = "X-Big: " + QByteArray(64 * 1024, 'a') + "\r\n";
    const struct {
        const char* Name;
        QByteArray Method, Target, Body, Headers;
        // A Status of 0 accepts any 4xx.
        int Status; // 0: any 4xx
    } cases[] = {
        {"dot-dot", "GET", "/../etc/passwd", {}, {}, 400},
        {"encoded dot-dot", "GET", "/%2e%2e/%2e%2e/etc/passwd", {}, {}, 400},
        {"encoded slash", "GET", "/api%2Fv1%2Fsales", {}, {}, 400},
        {"back slash", "GET", "/a%5C..%5Cb", {}, {}, 400},
        {"zero byte", "GET", "/api/v1/sales%00", {}, {}, 400},
        {"broken escape", "GET", "/sales?date=%zz", {}, {}, 400},
        {"not UTF-8", "GET", "/receipts?find=%ff%fe", {}, {}, 400},
        {"unknown parameter", "GET", "/api/v1/sales?date=2024-03-05&verbose=1", {}, {}, 400},
        {"parameter twice", "GET", "/api/v1/sales?date=2024-03-05&date=2024-03-06", {}, {}, 400},
        {"no such day", "GET", "/api/v1/sales?date=2024-02-30", {}, {}, 400},
        {"day as text", "GET", "/?date=yesterday", {}, {}, 400},
        {"to before date", "GET", "/sales?date=2024-03-06&to=2024-03-05", {}, {}, 400},
        {"two years", "GET", "/sales?date=2022-01-01&to=2024-01-01", {}, {}, 400},
        {"unknown view", "GET", "/api/v1/sales?by=year", {}, {}, 400},
        {"unknown register", "GET", "/api/v1/sales?register=Nope", {}, {}, 400},
        {"too many parameters", "GET", "/?" + QByteArray("a=1&").repeated(40), {}, {}, 400},
        {"too long a target", "GET", "/?date=" + QByteArray(5000, '1'), {}, {}, 0},
        {"huge header", "GET", "/", {}, bigHeader, 0},
        {"many headers", "GET", "/", {}, QByteArray("X-A: 1\r\n").repeated(3000), 0},
        {"huge form", "POST", "/login", QByteArray(100000, 'p'), {}, 413},
        {"no such page", "GET", "/admin", {}, {}, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const THttpReply r = HttpRequest(FPort, c.Method, c.Target, session, c.Body, c.Headers);
        if (c.Status)
            EXPECT_EQ(r.Status, c.Status) << r.Body.left(200).toStdString();
        else
            EXPECT_TRUE(r.Status >= 400 && r.Status < 500) << r.Status;
        // Several targets point at /etc/passwd, so a body containing "root:" would mean a file
        // outside the site was sent.
        EXPECT_FALSE(r.Body.contains("root:")) << "nothing else is served";
        // The server goes on.
        EXPECT_EQ(HttpRequest(FPort, "GET", "/api/v1/registers", session).Status, 200);
    }
    // Drops the stalled connection without sending the rest of its request.
    slow.abort();
}

TEST_F(WebServerTest, PasswordLoginIsSlowedAfterFailuresAndTheNetworkNeedsAPassword) {
    // Listening beyond this PC needs a password first; nothing is opened without it.
    TRun r = Cli({QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("serve --set-password"))) << r.Err.toStdString();

    const struct {
        QByteArray Input;
        int Exit;
    } passwords[] = {{"short\n", 1}, {"secret-shop-1\n", 0}};
    for (const auto& p : passwords) {
        r = Cli({QStringLiteral("serve"), QStringLiteral("--set-password")}, p.Input);
        EXPECT_EQ(r.Exit, p.Exit) << r.Err.toStdString();
    }
    const QFileInfo file(FDir.filePath(QStringLiteral("web-password")));
    ASSERT_TRUE(file.exists());
    // The stored password file must be readable by its owner only.
    EXPECT_TRUE(OwnerOnly(file.filePath()));
    QFile f(file.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    // The stored form starts with the pbkdf2-sha256 prefix and does not hold the password as
    // typed.
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256:")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("secret-shop-1"));

    ASSERT_TRUE(StartServer());
    const THttpReply form = HttpRequest(FPort, "GET", "/");
    // With a password set, an anonymous request gets 401 with a password form.
    EXPECT_EQ(form.Status, 401);
    EXPECT_TRUE(form.Body.contains("name=\"password\""));
    const THttpReply good = HttpRequest(FPort, "POST", "/login", {}, "password=secret-shop-1");
    ASSERT_EQ(good.Status, 303);
    const QByteArray cookie = good.Headers.value("set-cookie");
    EXPECT_EQ(HttpRequest(FPort, "GET", "/", cookie.left(cookie.indexOf(';'))).Status, 200);
    // Three wrong passwords are answered; the fourth try must wait.
    for (int status : {401, 401, 401, 429}) {
        const THttpReply bad = HttpRequest(FPort, "POST", "/login", {}, "password=guess");
        EXPECT_EQ(bad.Status, status);
        EXPECT_FALSE(bad.Headers.contains("set-cookie"));
    }
    // Once the limit is reached, even the right password gets 429.
    EXPECT_EQ(HttpRequest(FPort, "POST", "/login", {}, "password=secret-shop-1").Status, 429);
    StopServer();
    // Exactly three wrong-password lines: the refused 429 attempts add none.
    EXPECT_EQ(Log().count(QStringLiteral("Веб: неверный пароль с адреса 127.0.0.1")), 3) << Log().toStdString();
}

TEST_F(WebServerTest, HttpsWhenACertificateIsNamed) {
    const QString cert = FDir.filePath(QStringLiteral("web.crt")), key = FDir.filePath(QStringLiteral("web.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                              "/CN=127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile cfg(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    // The config names the certificate and key files; StartServer runs after the file is written.
    cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><WebCertificate>%1</WebCertificate>"
                             "<WebKey>%2</WebKey></Config>\n")
                  .arg(cert, key)
                  .toUtf8());
    cfg.close();
    ASSERT_TRUE(StartServer());
    // The link says https; the session cookie is sent over TLS alone.
    const TRun link = Cli({QStringLiteral("serve"), QStringLiteral("--login-link"), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:%1").arg(FPort)});
    ASSERT_TRUE(link.Out.startsWith(QStringLiteral("https://127.0.0.1:"))) << link.Out.toStdString();
    QSslSocket s;
    // Verification is off because the certificate is self-signed.
    s.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), FPort);
    ASSERT_TRUE(s.waitForEncrypted(20000)) << s.errorString().toStdString();
    const QByteArray target = link.Out.trimmed().section(QLatin1Char('/'), 3).prepend(u'/').toUtf8();
    s.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until the server closes (Connection: close) or no data arrives for 20 s.
    while (s.waitForReadyRead(20000))
        answer += s.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 303")) << answer.left(300).toStdString();
    // Over TLS the cookie must carry the Secure attribute.
    EXPECT_TRUE(answer.contains("; Secure")) << answer.left(600).toStdString();
    // Plain HTTP gets no page.
    EXPECT_NE(HttpRequest(FPort, "GET", "/login").Status, 200);
}

TEST_F(WebServerTest, AnswersWhilePollWrites) {
    PollShop();
    ASSERT_TRUE(StartServer());
    const QByteArray session = Session();
    QProcess poll;
    // The poll runs as a separate process on the same database the server reads.
    poll.setProcessEnvironment(testdirs::ProgramEnvironment());
    poll.start(FProgram, QStringList{QStringLiteral("poll"), QStringLiteral("--db"), FDb} + Days);
    ASSERT_TRUE(poll.waitForStarted());
    // Closing stdin keeps the poll from waiting for input.
    poll.closeWriteChannel();
    int answered = 0;
    // Requests both views while the poll runs, up to 200 requests; each one must answer 200 even
    // while the poll writes.
    while (poll.state() == QProcess::Running && answered < 200) {
        for (const QByteArray& target : QList<QByteArray>{"/?" + Range, "/api/v1/sales?" + Range}) {
            const THttpReply r = HttpRequest(FPort, "GET", target, session);
            EXPECT_EQ(r.Status, 200) << r.Body.left(300).toStdString();
            ++answered;
        }
        // Pauses up to 20 ms between rounds.
        poll.waitForFinished(20);
    }
    // If the loop stopped at 200 requests while the poll was still running, waits up to two
    // minutes for it to finish.
    ASSERT_TRUE(poll.state() == QProcess::NotRunning || poll.waitForFinished(120000));
    EXPECT_EQ(poll.exitCode(), 0) << poll.readAllStandardError().toStdString();
    EXPECT_GT(answered, 0);
    // Once the poll is done, the figures are all there again.
    const QJsonArray rows = JsonRows(HttpRequest(FPort, "GET", "/api/v1/sales?" + Range, session));
    // After the poll, the full set of rows must come back, not a partly written state.
    EXPECT_GT(rows.size(), 4);
}
