// The web view's HTTP server over libmicrohttpd: it listens on one address, keeps every request
// within bounds (connections, idle time, header and body size), hands each request to the page
// handler and work that needs the database to the jobs, and logs every request.
#pragma once

#include "WebJobs.h"
#include "WebRequest.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct MHD_Daemon;

struct TWebLimits {
    unsigned Connections = 128;
    unsigned PerAddress = 64;
    unsigned IdleSeconds = 15;
    // The request line and headers must fit in it together with the answer's headers.
    size_t ConnectionMemory = 32 * 1024;
    qsizetype BodyBytes = 4096;
    unsigned Threads = 2;
};

// What a request gets: an answer now, or a job (keyed for sharing) whose answer comes later.
struct TWebAnswer {
    TWebResponse Response;
    QString JobKey;
    TWebJobs::TJob Job;
};
using TWebHandler = std::function<TWebAnswer(const TWebRequest&)>;
// One line per request, for the log: address, method, path and status.
using TWebRequestLog = std::function<void(const QString&)>;

struct TWebTls {
    QByteArray Certificate; // PEM
    QByteArray Key;         // PEM
    bool Empty() const { return Certificate.isEmpty() || Key.isEmpty(); }
};

class TWebServer {
public:
    TWebServer(TWebHandler Handler, TWebJobs& Jobs, TWebRequestLog Log = {}, const TWebLimits& Limits = {});
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Listens on an IPv4 Address and Port (0: a free port); with Tls, HTTPS. False with Error.
    bool Start(const QString& Address, uint16_t Port, const TWebTls& Tls, QString* Error);
    // The port listened on.
    uint16_t Port() const { return FPort; }
    // Stops taking requests, lets the jobs of those already taken finish, and closes.
    void Stop();

    struct TConnection;

private:
    static int Access(void* Self, struct MHD_Connection* C, const char* Url, const char* Method, const char* Version,
                      const char* Upload, size_t* UploadSize, void** State);
    void Answer(struct MHD_Connection* C, TConnection& S, const TWebResponse& R);

    TWebHandler FHandler;
    TWebJobs& FJobs;
    TWebRequestLog FLog;
    TWebLimits FLimits;
    TWebTls FTls;
    MHD_Daemon* FDaemon = nullptr;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};

    friend struct TWebServerCallbacks;
};
