// Requests of any shape through the web view's request handling: the first byte picks the method
// and whether a valid session cookie goes along; the rest is the target, the Cookie header and the
// body, separated by new lines. Each request is read, checked and routed as the server does it
// (the database work a route would queue is not run); the answer must be a status the server
// may send, and nothing but the login may answer without a session.
#include "WebApp.h"

#include <QTemporaryDir>
#include <cstdlib>

namespace {

struct THarness {
    QTemporaryDir Dir;
    TWebSessions Sessions;
    TWebApp App{Dir.path(), Sessions};
    QString Session = Sessions.Open();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static THarness h;
    if (Size == 0)
        return 0;
    static const char* const methods[] = {"GET", "HEAD", "POST", "PUT", "OPTIONS", "get", "", "GET "};
    TWebRequest r;
    r.Method = methods[Data[0] & 7];
    const bool withSession = Data[0] & 8;
    r.Secure = Data[0] & 16;
    r.Peer = QStringLiteral("192.0.2.%1").arg(Data[0] >> 5);
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(Data) + 1, static_cast<qsizetype>(Size - 1)).split('\n');
    r.Target = parts.value(0);
    r.Cookie = parts.value(1);
    if (withSession)
        r.Cookie += "; tzsession=" + h.Session.toLatin1();
    r.Body = parts.mid(2).join('\n');
    const TWebAnswer a = h.App.Handle(r);
    if (a.Job) {
        if (a.JobKey.isEmpty() || !(withSession || r.Cookie.contains("tzsession=")))
            std::abort();
        return 0;
    }
    const int s = a.Response.Status;
    if (s < 200 || s > 599)
        std::abort();
    const std::optional<TWebTarget> target = ParseWebTarget(r.Target);
    const bool login = target && target->Path == QLatin1String("/login");
    if (s == 200 && !login && !withSession && !r.Cookie.contains("tzsession="))
        std::abort();
    return 0;
}
