// The web view under load: 50 clients on loopback, each over its own kept-alive connection, ask
// for "Сегодня" of a shop of 32 registers with 30 days stored, for 10 seconds. Their median answer
// is printed against the time of working out the same page in process, without HTTP.
// Usage: bench_web [registers] [days] [receipts per day] [clients] [seconds] (default 32 30 60 50 10).
#include "DataFolder.h"
#include "DatabaseFile.h"
#include "MyConfigFile.h"
#include "Notifier.h"
#include "ProgramSettings.h"
#include "RegisterList.h"
#include "ShopJournal.h"
#include "TMyDB.h"
#include "TvRROInit.h"
#include "WebPages.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A client on a blocking socket: one request at a time over one connection.
class TClient {
public:
    // Connects at once to the given port on 127.0.0.1. The socket call's result is not checked
    // separately: if it fails, connect fails too, FOk stays false and every Get returns 0.
    explicit TClient(uint16_t Port) {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // TCP_NODELAY sends each small request at once instead of holding it back to join it with
        // later data.
        const int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // FOk records whether connect succeeded. Get tests it before sending, so a client that
        // never connected only ever answers 0.
        FOk = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TClient() { ::close(FFd); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    // The answer's status; 0 when the connection failed.
    int Get(const QByteArray& Request) {
        // A send that takes fewer bytes than the request counts as a failure, the same as an
        // error.
        if (!FOk ||
            ::send(FFd, Request.constData(), static_cast<size_t>(Request.size()), MSG_NOSIGNAL) != Request.size())
            return 0;
        for (;;) {
            // FIn may still hold bytes read earlier, so it is parsed before any new recv. The loop
            // reads more until the header block and the whole body are present.
            const qsizetype end = FIn.indexOf("\r\n\r\n");
            if (end >= 0) {
                // The header name is searched in a lower-cased copy, so any letter case matches. A
                // match past the header block lies in the body and counts as missing. An answer
                // without Content-Length therefore gives 0.
                const qsizetype at = FIn.toLower().indexOf("content-length:");
                if (at < 0 || at > end)
                    return 0;
                const qsizetype eol = FIn.indexOf("\r\n", at);
                // 15 is the length of "content-length:"; the value runs from there to the end of
                // that header line.
                const qsizetype length = FIn.mid(at + 15, eol - at - 15).trimmed().toLongLong();
                // The answer is complete once the buffer holds the headers, the blank line and the
                // body. For example, with end 100 and length 500 it needs 604 bytes.
                if (FIn.size() >= end + 4 + length) {
                    // In "HTTP/1.1 200 OK" the three digits of the status start at offset 9.
                    const int status = FIn.mid(9, 3).toInt();
                    // Only this answer is dropped; any bytes of a later one stay in FIn for the
                    // next call.
                    FIn.remove(0, end + 4 + length);
                    return status;
                }
            }
            char buffer[65536];
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            // 0 means the server closed the connection, and a negative value is an error; both end
            // this request with status 0.
            if (n <= 0)
                return 0;
            FIn.append(buffer, n);
        }
    }

private:
    int FFd = -1;
    bool FOk = false;
    QByteArray FIn;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A missing argument takes its default. A non-numeric one parses as 0 and is then refused by
    // the check below.
    const auto arg = [&](int I, int Default) { return argc > I ? QByteArray(argv[I]).toInt() : Default; };
    const int registers = arg(1, 32), days = arg(2, 30), perDay = arg(3, 60), clients = arg(4, 50),
              seconds = arg(5, 10);
    if (registers <= 0 || days <= 0 || perDay <= 0 || clients <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_web [registers] [days] [receipts per day] [clients] [seconds]\n");
        return 2;
    }
    QTemporaryDir dir;
    SetDataDirOverride(dir.path());
    const QString path = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(path);
    const QDate first(2024, 3, 1);
    // The stored days end on last. With the default 30 days that is 2024-03-30, and both the page
    // and the request ask for that date.
    const QDate last = first.addDays(days - 1);
    {
        // The database object exists only inside this block, so it is destroyed before the list is
        // written and the page is measured.
        TMyDB db(QString(), path, QString(), QString());
        benchshop::StoreJournals(db, registers, days, perDay, first);
    }
    // The shop's list and what each register's poll learnt.
    QList<TRegisterEntry> list;
    for (int r = 0; r < registers; ++r) {
        // Each register gets a name numbered from 1 and a port of 7000 plus its index; register 0
        // is "Касса 1" on port 7000.
        list.append({QStringLiteral("Касса %1").arg(r + 1), QStringLiteral("127.0.0.1"), QString::number(7000 + r)});
        // Each register is given a state dated 21:00 on the last stored day, as if a poll had just
        // finished.
        WriteRegisterState(dir.path(), list.last().Name,
                           {benchshop::SerialOf(r), QDateTime(last, QTime(21, 0)), true, QStringLiteral("опрошен")});
    }
    TMyConfigFile cfg;
    WriteRegisterList(cfg, list);
    cfg.SaveConfig(ProgramSettingsFileName());

    // In process: the page's own work, without HTTP.
    const QByteArray target = "/?date=" + last.toString(Qt::ISODate).toUtf8();
    const webpages::TRoute* today = webpages::FindRoute(QStringLiteral("/"));
    // The query covers only the last day. It carries the same parsed target that the HTTP clients
    // send.
    const webpages::TPageQuery query{{last, last}, *ParseWebTarget(target), dir.path()};
    TDatabaseAddress db;
    db.Name = path;
    std::vector<double> inProcess;
    QByteArray page;
    {
        TSilentNotifier notifier;
        TTvRROInit service(notifier);
        service.SetDatabase(db);
        // There are seven timed runs of the route. The page from the last run is kept only to
        // print its size.
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            page = today->Run(service, query).Body;
            inProcess.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::sort(inProcess.begin(), inProcess.end());
    // This picks the median of the sorted runs; with seven runs it is index 3, the fourth.
    const double baseline = inProcess[inProcess.size() / 2];

    // Over HTTP: the server as serve runs it, a session opened for the clients.
    TWebSessions sessions;
    TWebJobs jobs(db, 2, 64);
    TWebApp web(dir.path(), sessions);
    TWebServer server([&web](const TWebRequest& R) { return web.Handle(R); }, jobs);
    QString error;
    // Port 0 leaves the choice of port to the system; the clients connect to whatever
    // server.Port() reports.
    if (!server.Start(QStringLiteral("127.0.0.1"), 0, {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // All clients send the same request, with one session opened here. There is no Connection
    // header, so each connection stays open as HTTP/1.1 defaults.
    const QByteArray request = "GET " + target +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: tzsession=" + sessions.Open().toLatin1() +
                               "\r\n\r\n";
    std::atomic<bool> stop{false};
    std::atomic<int> errors{0};
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            TClient client(server.Port());
            // stop is checked only between requests, so a request in flight when the time ends
            // still completes or fails before the join.
            while (!stop) {
                QElapsedTimer t;
                t.start();
                // A client's first failed or non-200 answer ends that client for the rest of the
                // run. The error is counted and its connection closed.
                if (client.Get(request) != 200) {
                    ++errors;
                    return;
                }
                times[static_cast<size_t>(c)].push_back(t.nsecsElapsed() / 1e6);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // The server is stopped only after every client thread has joined.
    server.Stop();

    std::vector<double> all;
    for (const auto& t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    // The list is empty when every client failed its first request.
    if (all.empty()) {
        std::fprintf(stderr, "no answers\n");
        return 1;
    }
    const double median = all[all.size() / 2];
    std::printf("page of %d registers x %d days stored: %lld bytes\n", registers, days,
                static_cast<long long>(page.size()));
    std::printf("in process: median %.1f ms of %zu runs\n", baseline, inProcess.size());
    std::printf("%d clients for %d s: %zu answers, %d errors, median %.1f ms, 90th percentile %.1f ms\n", clients,
                seconds, all.size(), errors.load(), median, all[all.size() * 9 / 10]);
    std::printf("ratio median answer / in process: %.2f (target at most 1.5)\n", median / baseline);
    // The exit code is 1 whenever any client met an error, even if the ratio was good.
    return errors == 0 ? 0 : 1;
}

// The Firebird client keeps some allocations until the process ends; a sanitizer build of the
// benchmark should not report them.
extern "C" const char* __lsan_default_suppressions() {
    // Each suppression is a "leak:" pattern on its own line.
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\n"
           "leak:__gconv_open\n";
}
