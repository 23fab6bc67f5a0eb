// Time to download a day of 2,000 documents (about 20,000 records) from the simulated register on
// loopback into an embedded database, against two floors measured in this run: the same exchanges
// through the register class with no database work (the exchange floor), and the very requests of
// the download replayed by a bare blocking client that stores nothing (the bare floor), which the
// register class itself cannot hide behind. Each measured download replaces a day stored before,
// document by document. Target: the download at most 1.2 times the bare floor. Last, the same
// download into an emptied day, where every row is written anew: there the engine writes each new
// page of the day through to the disk (the file is opened for synchronous writes, so that a commit
// that returns has stored its documents), so the run also prints how many such writes the download
// made and what one synchronous write of a page costs on this disk, measured in the same run, and
// the ratio of the processor time used, which the load of a shared machine spoils less. Each
// figure is measured in every processor set-up of Processors.h.
// Usage: bench_journal_download [empty] ("empty": only the downloads into an emptied day).
#include "BareClient.h"
#include "BareUpsert.h"
#include "DatabaseFile.h"
#include "Notifier.h"
#include "ProcessMemory.h"
#include "Processors.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QDate Day(2024, 3, 5);
constexpr int Documents = 2000;
constexpr int Rounds = 5;
constexpr int FreshRounds = 3;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one synchronous write of a database page costs on the disk of Folder now: the mean of
// Count writes of 8 KiB over a file of its own opened as the engine opens the database.
double SyncWriteSeconds(const QString& Folder, int Count) {
    const QByteArray path = QFile::encodeName(Folder + QStringLiteral("/sync-probe.bin"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    std::vector<char> page(8192, 'x');
    const auto start = Clock::now();
    bool ok = true;
    for (int i = 0; i < Count && ok; ++i)
        ok = ::pwrite(fd, page.data(), page.size(), static_cast<off_t>(i % 64) * 8192) ==
             static_cast<ssize_t>(page.size());
    const double seconds = Seconds(start);
    ::close(fd);
    ::unlink(path.constData());
    return ok ? seconds / Count : -1;
}

struct TUse {
    double Cpu = 0;       // processor seconds
    long long Writes = 0; // write calls
};

template <typename F> TUse Using(F&& Run) {
    const double cpu = CpuSeconds();
    const long long writes = WriteCalls();
    Run();
    return {CpuSeconds() - cpu, WriteCalls() - writes};
}

// A bare prepared loop inserting the rows the download stored in DbPath into an empty file, with
// the download's commits every half second.
double StoringFloor(QTemporaryDir& Dir, const QString& DbPath, int Round) {
    std::vector<QVariantList> rows;
    {
        TMyDB db(QString(), DbPath, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM from journal"));
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (const char* c : {"SERIAL", "SDATE", "RECNUM", "TRANSSTRING", "TRANSSQ", "DOCNUM"})
                row << q.FieldByName(QLatin1String(c)).Value();
            rows.push_back(row);
        }
    }
    const QString path = FreshDatabaseFile(Dir, QStringLiteral("floor%1.fdb").arg(Round));
    const double seconds = BareUpsertSeconds(
        path,
        QStringLiteral(
            "INSERT INTO JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) VALUES (?, ?, ?, ?, ?, ?)"),
        static_cast<int>(rows.size()), [&](int I) { return rows[static_cast<std::size_t>(I - 1)]; }, 500);
    QFile::remove(path);
    return seconds;
}

// The download's exchanges alone: the search, then every header and every record, as the service
// asks for them; -1 when an exchange fails.
double ExchangeFloor(uint16_t port, int64_t& records) {
    TTalvora25Ecr ecr;
    ecr.StartInternalMessageLoop();
    if (ecr.Connect(QStringLiteral("127.0.0.1"), QString::number(port)) != 0)
        return -1;
    QByteArray serial;
    const auto start = Clock::now();
    if (ecr.GetSerial(serial) != 0 || ecr.FindEJRecByDates(Day, Day) != 0)
        return -1;
    records = 0;
    for (uint32_t d = ecr.FirstCheckNum(); d <= ecr.LastCheckNum(); ++d) {
        if (ecr.ReadCheck(static_cast<int32_t>(d)) != 0)
            return -1;
        int32_t r = 0;
        while ((r = ecr.ReadCheckNext()) == 0)
            ++records;
        if (r != 6)
            return -1;
    }
    const double seconds = Seconds(start);
    ecr.Disconnect();
    return seconds;
}

// The whole download through the service into the database; -1 when it fails.
double Download(uint16_t port, const QString& dbPath, int64_t& rows) {
    TSilentNotifier notifier;
    TTvRROInit service(notifier);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(QString::number(port));
    service.SetDBName(dbPath);
    int64_t statuses = 0;
    service.SetStatusProc([&](const QString&, int32_t) { ++statuses; });
    const auto start = Clock::now();
    if (!service.Connect() || !service.ReadJournalToDB(Day, Day, true))
        return -1;
    const double seconds = Seconds(start);
    service.Disconnect();
    TMyDB db(QString(), dbPath, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select count(*) as n from journal"));
    rows = q.FieldByName(QStringLiteral("N")).AsInt64();
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool emptyOnly = argc > 1 && QByteArray(argv[1]) == "empty";
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(dbPath);

    auto journal = std::make_shared<regsim::TSimJournal>();
    jw::TGeneratorOptions options;
    options.Seed = 5;
    options.FirstDay = Day;
    options.Receipts = Documents;
    options.ReceiptsPerShift = Documents;
    journal->Generate(options);
    regsim::TRegisterSimulator sim;
    regsim::InstallJournal(sim, journal);
    if (!sim.Start(0)) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    std::printf("journal: %lld documents, %d records\n", static_cast<long long>(journal->Documents().size()),
                journal->RecordCount());

    // Every measured download replaces a stored day, as the sales page does.
    int64_t stored = 0;
    if (Download(sim.Port(), dbPath, stored) <= 0) {
        std::fprintf(stderr, "the first download failed\n");
        return 1;
    }
    sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
    // Every figure in each processor set-up (Processors.h): on one processor they are steady and
    // show the processor work the download adds; on all of them, how it meets a real machine.
    const auto measure = [&] {
        // Alternating rounds, so that both sides meet the same load of the machine.
        std::vector<double> floors, bares, downloads, ratios, bareRatios, floorBareRatios;
        for (int round = 0; round < (emptyOnly ? 0 : Rounds); ++round) {
            int64_t records = 0, rows = 0;
            sim.ClearLog();
            const double download = Download(sim.Port(), dbPath, rows);
            sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
            const QList<QByteArray> requests = sim.Requests();
            sim.ClearLog();
            // Whatever runs right after the download meets the database's aftermath: each floor runs
            // twice, taking turns, and keeps its better time.
            double floor = 1e9, bare = 1e9;
            for (int turn = 0; turn < 4; ++turn) {
                if ((turn + round) % 2 == 0) {
                    int64_t counted = 0;
                    const double t = ExchangeFloor(sim.Port(), counted);
                    floor = t > 0 ? std::min(floor, t) : -1;
                    records = counted;
                } else {
                    const double t = BareReplaySeconds(sim.Port(), requests);
                    bare = t > 0 ? std::min(bare, t) : -1;
                }
                sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
                if (floor < 0 || bare < 0)
                    break;
            }
            sim.ClearLog();
            if (floor <= 0 || download <= 0 || bare <= 0) {
                std::fprintf(stderr, "an exchange failed\n");
                std::exit(1);
            }
            std::printf(
                "round %d: bare floor %.2f s (%lld packets), exchange floor %.2f s (%lld records), download %.2f s "
                "(%lld rows stored)\n",
                round + 1, bare, static_cast<long long>(requests.size()), floor, static_cast<long long>(records),
                download, static_cast<long long>(rows));
            floors.push_back(floor);
            bares.push_back(bare);
            downloads.push_back(download);
            ratios.push_back(download / floor);
            bareRatios.push_back(download / bare);
            floorBareRatios.push_back(floor / bare);
        }
        // The same download into a day with nothing stored: every row is new to the database.
        std::vector<double> freshRatios, freshCpuRatios, syncWrites, pageWrites, freshFloorRatios, storingFloors;
        for (int round = 0; round < FreshRounds; ++round) {
            {
                TMyDB db(QString(), dbPath, QString(), QString());
                TMyQuery q(&db);
                q.ExecuteSQL(QStringLiteral("delete from journal"));
            }
            int64_t rows = 0;
            sim.ClearLog();
            double download = 0;
            const TUse downloadUse = Using([&] { download = Download(sim.Port(), dbPath, rows); });
            sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
            const QList<QByteArray> requests = sim.Requests();
            sim.ClearLog();
            double bare = 1e9;
            TUse bareUse{1e9, 0};
            for (int turn = 0; turn < 2; ++turn) {
                double t = 0;
                const TUse use = Using([&] { t = BareReplaySeconds(sim.Port(), requests); });
                bare = std::min(bare, t);
                bareUse.Cpu = std::min(bareUse.Cpu, use.Cpu);
                sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
            }
            const double syncWrite = SyncWriteSeconds(dir.path(), 200);
            const double storing = StoringFloor(dir, dbPath, round);
            if (download <= 0 || bare <= 0) {
                std::fprintf(stderr, "an exchange failed\n");
                std::exit(1);
            }
            std::printf("into an empty day %d: bare floor %.2f s (cpu %.2f s), download %.2f s (cpu %.2f s, %lld rows "
                        "stored, %lld write calls; one synchronous page write on this disk now %.2f ms)\n",
                        round + 1, bare, bareUse.Cpu, download, downloadUse.Cpu, static_cast<long long>(rows),
                        downloadUse.Writes, syncWrite * 1000);
            freshRatios.push_back(download / bare);
            freshFloorRatios.push_back(download / (bare + storing));
            storingFloors.push_back(storing);
            freshCpuRatios.push_back(downloadUse.Cpu / bareUse.Cpu);
            syncWrites.push_back(syncWrite);
            pageWrites.push_back(static_cast<double>(downloadUse.Writes));
        }
        const auto printEmptyDay = [&] {
            const double writes = Median(pageWrites), each = Median(syncWrites);
            std::printf("into an empty day, against the bare floor: ratio %.2f (processor time: ratio %.2f)\n",
                        Median(freshRatios), Median(freshCpuRatios));
            std::printf("into an empty day, synchronous writes: %.0f, at %.2f ms each on this disk now %.2f s\n",
                        writes, each * 1000, writes * each);
            // Where nothing runs side by side, the download can at best do both.
            std::printf("into an empty day, a bare loop storing the same rows %.2f s; against the bare floor and "
                        "that loop together: ratio %.2f\n",
                        Median(storingFloors), Median(freshFloorRatios));
        };
        if (emptyOnly) {
            printEmptyDay();
            return;
        }
        std::printf("bare floor:     %.2f s (median)\n", Median(bares));
        std::printf("exchange floor: %.2f s (median)\n", Median(floors));
        std::printf("download:       %.2f s (median)\n", Median(downloads));
        std::printf("exchange floor against the bare floor: ratio %.2f\n", Median(floorBareRatios));
        std::printf("download against the exchange floor:   ratio %.2f\n", Median(ratios));
        std::printf("download against the bare floor:       ratio %.2f (target <= 1.2)\n", Median(bareRatios));
        printEmptyDay();
    };
    for (const TProcessorSetup setup : TProcessors::All) {
        const TProcessors processors(setup, sim.AnsweringThread());
        std::printf("%s:\n", TProcessors::Name(setup));
        measure();
    }
    return 0;
}
