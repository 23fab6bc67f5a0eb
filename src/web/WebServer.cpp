/*
 * Serves the web view over HTTP or HTTPS with libmicrohttpd and passes each request, once its body
 * has arrived, to the handler. A TConnection is made for each request in TargetSeen, which the
 * library calls first with the raw target, and is freed in Completed. The library calls Access
 * several times per request: the first call records the method and checks Content-Length, later
 * calls deliver body chunks, and the last builds a TWebRequest for the handler. An answer without
 * a job is sent at once; otherwise the connection is suspended, the job goes to TWebJobs, and its
 * callback stores the answer in Ready and resumes the connection so the next Access call sends it.
 */
#include "WebServer.h"

#include <QHostAddress>
#include <QUrl>
#include <arpa/inet.h>
#include <cstring>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>

// One request's state, from its first line to its answer.
struct TWebServer::TConnection {
    QByteArray Target;
    QByteArray Method;
    QByteArray Body;
    bool Started = false;
    // Set once the declared or received body passes the limit; the rest of the body is still read
    // but dropped.
    bool BodyTooLarge = false;
    bool Suspended = false;
    // Guards Ready, which a job's callback writes on another thread while the daemon's threads
    // read it.
    std::mutex Lock;
    std::optional<TWebResponse> Ready; // the answer of its job
};

struct TWebServerCallbacks {
    // The raw request target, before the library decodes anything of it.
    static void* TargetSeen(void*, const char* Uri, struct MHD_Connection*) {
        auto* s = new TWebServer::TConnection;
        // At most MaxTargetLength + 1 bytes are copied: enough for ParseWebTarget to see that an
        // overlong target is too long, without keeping all of it.
        s->Target = QByteArray(Uri, static_cast<qsizetype>(std::min<size_t>(std::strlen(Uri), MaxTargetLength + 1)));
        return s;
    }
    static void Completed(void*, struct MHD_Connection*, void** State, enum MHD_RequestTerminationCode) {
        delete static_cast<TWebServer::TConnection*>(*State);
        *State = nullptr;
    }
    // The library's own decoding is left out: the target is read by ParseWebTarget alone.
    static size_t KeepEscapes(void*, struct MHD_Connection*, char* S) { return std::strlen(S); }
    static MHD_Result Access(void* Self, struct MHD_Connection* C, const char* Url, const char* Method,
                             const char* Version, const char* Upload, size_t* UploadSize, void** State) {
        // A false result makes the library close the connection without an answer.
        return TWebServer::Access(Self, C, Url, Method, Version, Upload, UploadSize, State) ? MHD_YES : MHD_NO;
    }
};

namespace {

QString PeerOf(struct MHD_Connection* C) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(C, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QString();
    return QHostAddress(info->client_addr).toString();
}

QByteArray Header(struct MHD_Connection* C, const char* Name) {
    const char* v = MHD_lookup_connection_value(C, MHD_HEADER_KIND, Name);
    return v ? QByteArray(v) : QByteArray();
}

// The path alone, for the log: the parameters may hold a login token.
QString LoggedPath(const QByteArray& Target) {
    // At most 200 bytes, cut at "?", with control and non-ASCII bytes turned into "?", so
    // "/a\nb?token=x" is logged as "/a?b" on one line.
    QByteArray path = Target.left(200);
    if (const qsizetype q = path.indexOf('?'); q >= 0)
        path.truncate(q);
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return QString::fromLatin1(path);
}

} // namespace

TWebServer::TWebServer(TWebHandler Handler, TWebJobs& Jobs, TWebRequestLog Log, const TWebLimits& Limits)
    : FHandler(std::move(Handler)), FJobs(Jobs), FLog(std::move(Log)), FLimits(Limits) {}

TWebServer::~TWebServer() {
    Stop();
}

bool TWebServer::Start(const QString& Address, uint16_t Port, const TWebTls& Tls, QString* Error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(Port);
    // Only a dotted IPv4 address passes: inet_pton returns 1 for nothing else.
    if (::inet_pton(AF_INET, Address.toLatin1().constData(), &addr.sin_addr) != 1) {
        if (Error)
            *Error = QStringLiteral("Неверный адрес: %1 (нужен адрес IPv4, например 127.0.0.1)").arg(Address);
        return false;
    }
    // The certificate and key pointers below point into this member, not into the Tls argument.
    FTls = Tls;
    // Suspend and resume must be allowed, since Access suspends connections that wait for a job.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (!FTls.Empty())
        flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &addr},
        {MHD_OPTION_CONNECTION_LIMIT, FLimits.Connections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, FLimits.PerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, FLimits.IdleSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(FLimits.ConnectionMemory), nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, FLimits.Threads, nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&TWebServerCallbacks::TargetSeen), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TWebServerCallbacks::Completed), this},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&TWebServerCallbacks::KeepEscapes), this},
    };
    if (!FTls.Empty()) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(FTls.Certificate.constData())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(FTls.Key.constData())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    FDaemon = MHD_start_daemon(flags, Port, nullptr, nullptr, &TWebServerCallbacks::Access, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (!FDaemon) {
        if (Error)
            *Error = FTls.Empty() ? QStringLiteral("Не удалось начать прием на %1:%2 (адрес занят или недоступен)")
                                        .arg(Address)
                                        .arg(Port)
                                  : QStringLiteral("Не удалось начать прием HTTPS на %1:%2 (адрес занят, либо "
                                                   "сертификат или ключ не читаются)")
                                        .arg(Address)
                                        .arg(Port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT);
    // With Port 0 the system picks a free port; reading the bound port back makes FPort the real
    // one.
    FPort = info ? info->port : Port;
    return true;
}

void TWebServer::Stop() {
    if (!FDaemon)
        return;
    // From here on, a request that reaches its last Access call gets 503 instead of starting a
    // job; quiescing stops new connections from being accepted.
    FStopping = true;
    MHD_quiesce_daemon(FDaemon);
    // Suspended requests come back once their jobs are done; only then may the daemon end.
    FJobs.Stop();
    MHD_stop_daemon(FDaemon);
    FDaemon = nullptr;
}

void TWebServer::Answer(struct MHD_Connection* C, TConnection& S, const TWebResponse& R) {
    MHD_Response* response = MHD_create_response_from_buffer(
        static_cast<size_t>(R.Body.size()), const_cast<char*>(R.Body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!R.ContentType.isEmpty())
        MHD_add_response_header(response, "Content-Type", R.ContentType.constData());
    // These headers go on every answer, ahead of the response's own ones such as Location.
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    for (const auto& [name, value] : R.Headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    MHD_queue_response(C, static_cast<unsigned>(R.Status), response);
    MHD_destroy_response(response);
    if (FLog) {
        FLog(QStringLiteral("Веб: %1 %2 %3 %4")
                 .arg(PeerOf(C), QString::fromLatin1(S.Method.left(10)), LoggedPath(S.Target))
                 .arg(R.Status));
    }
}

int TWebServer::Access(void* Self, struct MHD_Connection* C, const char*, const char* Method, const char*,
                       const char* Upload, size_t* UploadSize, void** State) {
    auto* server = static_cast<TWebServer*>(Self);
    auto* s = static_cast<TConnection*>(*State);
    if (!s) // the target was not seen: nothing to answer with
        return false;
    if (!s->Started) {
        s->Started = true;
        s->Method = Method;
        bool ok = false;
        // A declared Content-Length above the limit is noted at the first call, before any body
        // arrives; a missing or unreadable header leaves the check to the chunks.
        const qsizetype length = Header(C, "Content-Length").toLongLong(&ok);
        if (ok && length > server->FLimits.BodyBytes)
            s->BodyTooLarge = true;
        return true;
    }
    if (*UploadSize > 0) {
        // Chunks are kept only while the total stays within BodyBytes: with a limit of 1000,
        // chunks of 600 and 600 keep the first and mark the request too large.
        if (!s->BodyTooLarge && s->Body.size() + static_cast<qsizetype>(*UploadSize) <= server->FLimits.BodyBytes)
            s->Body.append(Upload, static_cast<qsizetype>(*UploadSize));
        else
            s->BodyTooLarge = true;
        *UploadSize = 0;
        return true;
    }
    {
        std::lock_guard lock(s->Lock);
        // Ready is checked first because this is the call that follows a resume; a job's answer
        // goes out even when the server has begun stopping.
        if (s->Ready) {
            server->Answer(C, *s, *s->Ready);
            return true;
        }
    }
    if (s->BodyTooLarge) {
        server->Answer(C, *s, TWebResponse::Text(413, QStringLiteral("Слишком большой запрос")));
        return true;
    }
    if (server->FStopping) {
        server->Answer(C, *s, TWebResponse::Text(503, QStringLiteral("Веб-просмотр останавливается")));
        return true;
    }
    TWebRequest request;
    request.Method = Method;
    request.Target = s->Target;
    request.Cookie = Header(C, "Cookie");
    request.ContentType = Header(C, "Content-Type");
    request.Body = s->Body;
    request.Peer = PeerOf(C);
    request.Secure = !server->FTls.Empty();
    TWebAnswer answer = server->FHandler(request);
    if (!answer.Job) {
        server->Answer(C, *s, answer.Response);
        return true;
    }
    // The connection is suspended before Submit, since the callback may resume it as soon as the
    // job is taken.
    MHD_suspend_connection(C);
    const bool taken = server->FJobs.Submit(answer.JobKey, std::move(answer.Job), [s, C](const TWebResponse& R) {
        {
            std::lock_guard lock(s->Lock);
            s->Ready = R;
        }
        MHD_resume_connection(C);
    });
    // A job that is not taken still answers through Ready: the 503 is stored and the connection
    // resumed, so the next Access call sends it.
    if (!taken) {
        {
            std::lock_guard lock(s->Lock);
            s->Ready = TWebResponse::Text(503, QStringLiteral("Веб-просмотр занят: повторите запрос чуть позже"));
        }
        MHD_resume_connection(C);
    }
    return true;
}
