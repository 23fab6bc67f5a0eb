// Articles in bulk, in one run on the embedded engine: importing a CSV file of 100,000 lines and
// exporting it back, each as a ratio to a bare prepared insert loop over the same rows with the
// import's statement and commits; then reading and writing 10,000 articles against the register simulator on
// loopback, in articles per second and as a ratio to a bare client sending the same requests, in
// each processor set-up of Processors.h;
// the peak memory of export-csv, import-csv and import-xml over a large table (400,000 articles)
// as a ratio to the same operations over a table ten times smaller: bounded memory keeps that
// ratio near 1; last the printed article list over 100,000 and 1,000,000 articles against the list
// laid out whole. Usage: bench_articles [lines] [articles] [large] [list sizes,...], or
// bench_articles list [list sizes,...] for the article list alone.
#include "ArtReportBench.h"
#include "ArticleChanges.h"
#include "ArticleUpsert.h"
#include "BareClient.h"
#include "BareUpsert.h"
#include "CsvParser.h"
#include "DatabaseFile.h"
#include "Notifier.h"
#include "ProcessMemory.h"
#include "Processors.h"
#include "RegisterSimulator.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The values of one article line, as the import stores them.
QVariantList Row(int i) {
    return {static_cast<qlonglong>(i),
            QStringLiteral("Товар \"%1\"; сорт %2").arg(i).arg(i % 3),
            (i % 1000) + 0.25,
            static_cast<double>(i % 50) + 0.5,
            static_cast<qlonglong>(1 + i % 4),
            static_cast<qlonglong>(i % 10),
            static_cast<qlonglong>(1 + i % 7),
            static_cast<qlonglong>(i % 3),
            QString::number(4820000000000LL + i),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QStringLiteral("0")};
}

// The same values as the register copy takes them, after the register's serial number.
QVariantList CopyRow(int i) {
    return QVariantList{QStringLiteral("TZ00000001")} + Row(i);
}

// The CSV file of those rows, as the export writes it.
void WriteCsv(const QString& path, int lines) {
    const TCsvParser csv;
    QString text;
    for (int i = 1; i <= lines; ++i) {
        QStringList fields{QStringLiteral("0")};
        for (const QVariant& v : Row(i))
            fields.append(v.metaType().id() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                                                 : v.toString());
        text += csv.JoinLine(fields) + QStringLiteral("\r\n");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write(win1251::Encode(text));
}

// How far the resident memory rose above its level before F: the peak is reset first.
template <typename F> double PeakGrowthMb(F&& f) {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const long before = StatusKb("VmRSS:");
    if (!f()) {
        std::fprintf(stderr, "operation failed\n");
        std::exit(1);
    }
    return (StatusKb("VmHWM:") - before) / 1024.0;
}

// Peak memory of export-csv, import-csv and import-xml over a table of Rows articles.
struct TMemory {
    double ExportCsv = 0;
    double ImportCsv = 0;
    double ImportXml = 0;
    qint64 CsvBytes = 0;
    qint64 XmlBytes = 0;
};

TMemory MeasureMemory(QTemporaryDir& dir, INotifier& notes, int rows) {
    const QString csv = dir.filePath(QStringLiteral("mem%1.csv").arg(rows));
    const QString xml = dir.filePath(QStringLiteral("mem%1.xml").arg(rows));
    WriteCsv(csv, rows);
    TTvRROInit source(notes);
    source.SetDBName(FreshDatabaseFile(dir, QStringLiteral("mem%1.fdb").arg(rows)));
    if (!source.ReadArticlesFromCSV(csv) || !source.WriteArticlesToXML(xml))
        std::exit(1);
    TMemory m;
    m.ExportCsv = PeakGrowthMb([&] { return source.WriteArticlesToCSV(csv); });
    TTvRROInit csvTarget(notes);
    csvTarget.SetDBName(FreshDatabaseFile(dir, QStringLiteral("memcsv%1.fdb").arg(rows)));
    m.ImportCsv = PeakGrowthMb([&] { return csvTarget.ReadArticlesFromCSV(csv); });
    m.CsvBytes = QFile(csv).size();
    TTvRROInit target(notes);
    target.SetDBName(FreshDatabaseFile(dir, QStringLiteral("memxml%1.fdb").arg(rows)));
    m.ImportXml = PeakGrowthMb([&] { return target.ReadArticlesFromXML(xml); });
    m.XmlBytes = QFile(xml).size();
    QFile::remove(csv);
    QFile::remove(xml);
    return m;
}

// Bare Qt SQL: one prepared statement, the rows in the import's transaction pattern (a commit
// once the transaction has been open ArticleCommitMs, the statement prepared anew after it).
double Baseline(const QString& path, int rows) {
    return BareUpsertSeconds(path, ArticleUpsertStatement(false), rows, Row, ArticleCommitMs);
}

// The register class alone sending the very same packets, storing nothing: where the link ends
// and the database work begins.
double ClassReplaySeconds(uint16_t port, const QList<QByteArray>& requests) {
    TTalvora25Ecr ecr;
    ecr.StartInternalMessageLoop();
    if (ecr.Connect(QStringLiteral("127.0.0.1"), QString::number(port)) != 0)
        return -1;
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& r : requests) {
        if (r.size() < 6 || ecr.SendCommand__(static_cast<uint8_t>(r[1]), static_cast<uint8_t>(r[2]),
                                              static_cast<uint8_t>(r[4]), r.mid(6), answer, true) != 0)
            return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    ecr.Disconnect();
    return seconds;
}

// The CPU time this thread has used: the import stores on the calling thread, as the bare loop
// does, so their CPU times compare the work each puts on it whatever else runs on the machine.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename F> double Timed(F&& f) {
    QElapsedTimer timer;
    timer.start();
    if (!f()) {
        std::fprintf(stderr, "operation failed\n");
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// One operation against the register and the replays of its requests, best of several rounds:
// wall and processor time (of the whole process: the exchanges, the simulator's answers and the
// storing) and the write calls, for the operation, a bare client and the register class alone.
struct TExchangeFigures {
    double Wall = 1e9, Cpu = 1e9, BareWall = 1e9, BareCpu = 1e9, ClassWall = 1e9, StoreWall = 1e9;
    long long Writes = 0;

    template <typename F> void Operation(F&& Run) {
        const long long writes = WriteCalls();
        const double cpu = CpuSeconds();
        const double wall = Timed(Run);
        Cpu = std::min(Cpu, CpuSeconds() - cpu);
        Writes = WriteCalls() - writes;
        Wall = std::min(Wall, wall);
    }

    // The bare client and the class replay in turns, BareFirst saying which goes first.
    template <typename W> void Replays(uint16_t Port, const QList<QByteArray>& Requests, bool BareFirst, W&& Settle) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == BareFirst) {
                const double cpu = CpuSeconds();
                const double seconds = BareReplaySeconds(Port, Requests);
                if (seconds <= 0) {
                    std::fprintf(stderr, "the bare client failed\n");
                    std::exit(1);
                }
                BareCpu = std::min(BareCpu, CpuSeconds() - cpu);
                BareWall = std::min(BareWall, seconds);
            } else {
                const double seconds = ClassReplaySeconds(Port, Requests);
                if (seconds <= 0) {
                    std::fprintf(stderr, "the register class failed\n");
                    std::exit(1);
                }
                ClassWall = std::min(ClassWall, seconds);
            }
            Settle();
        }
    }

    // A bare prepared loop storing the rows the operation stores, in the seconds Store returns.
    template <typename S> void Storing(S&& Store) { StoreWall = std::min(StoreWall, Store()); }

    void Print(const char* What, int Articles, qsizetype Packets) const {
        std::printf("  %s: %.3f s (%.0f articles/s); bare client %.3f s (%lld packets), ratio %.2f (target <= 1.2)\n",
                    What, Wall, Articles / Wall, BareWall, static_cast<long long>(Packets), Wall / BareWall);
        // Every page the engine writes is a synchronous write with forced writes on: on a slow
        // disk those, not the exchanges, set the pace of the storing.
        std::printf("    processor time %.3f s, bare client %.3f s, ratio %.2f; write calls %lld; the register "
                    "class alone %.3f s, ratio %.2f to the bare client\n",
                    Cpu, BareCpu, Cpu / BareCpu, Writes, ClassWall, ClassWall / BareWall);
        // Where nothing runs side by side, the operation can at best do both.
        std::printf("    a bare loop storing the same rows %.3f s; the bare client and that loop together %.3f s, "
                    "ratio %.2f\n",
                    StoreWall, BareWall + StoreWall, Wall / (BareWall + StoreWall));
    }
};
} // namespace

int main(int argc, char** argv) {
    // The article list is drawn with fonts, which needs a windowing platform; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto listSizes = [](const char* Text) {
        QList<int> sizes;
        for (const QString& n : QString::fromLocal8Bit(Text).split(QLatin1Char(',')))
            sizes << n.toInt();
        return sizes;
    };
    if (argc > 1 && std::strcmp(argv[1], "list") == 0) {
        QTemporaryDir dir;
        ArtReportBench(dir, listSizes(argc > 2 ? argv[2] : "100000,1000000"));
        return 0;
    }
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int articles = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int large = argc > 3 ? std::atoi(argv[3]) : 400000;
    QTemporaryDir dir;
    TSilentNotifier notes;
    try {
        const QString csvIn = dir.filePath(QStringLiteral("in.csv")), csvOut = dir.filePath(QStringLiteral("out.csv"));
        WriteCsv(csvIn, lines);

        // Each measurement writes into a fresh file; they take turns going first and the best of
        // five rounds is kept, so a busy machine weighs on all alike.
        double base = 1e9, import = 1e9, exportTime = 1e9, baseCpu = 1e9, importCpu = 1e9;
        for (int round = 0; round < 5; ++round) {
            const QString basePath = FreshDatabaseFile(dir, QStringLiteral("base%1.fdb").arg(round));
            const QString importPath = FreshDatabaseFile(dir, QStringLiteral("import%1.fdb").arg(round));
            TTvRROInit service(notes);
            service.SetDBName(importPath);
            const auto runImport = [&] {
                const double cpu = ThreadCpuSeconds();
                import = std::min(import, Timed([&] { return service.ReadArticlesFromCSV(csvIn); }));
            importCpu = std::min(importCpu, ThreadCpuSeconds() - cpu);
        };
        const auto runBaseline = [&] {
            const double cpu = ThreadCpuSeconds();
            base = std::min(base, Baseline(basePath, lines));
            baseCpu = std::min(baseCpu, ThreadCpuSeconds() - cpu);
        };
        if (round % 2 == 0) {
            runBaseline();
            runImport();
        } else {
            runImport();
            runBaseline();
        }
        exportTime = std::min(exportTime, Timed([&] { return service.WriteArticlesToCSV(csvOut); }));
    }
    if (QFile(csvOut).size() != QFile(csvIn).size())
        std::fprintf(stderr, "warning: the exported file differs in size from the imported one\n");
    std::printf("CSV lines: %d\n", lines);
    std::printf("bare prepared insert loop, the import's statement and commits: %.3f s (%.0f rows/s)\n", base,
                lines / base);
    std::printf("CSV import:  %.3f s, ratio %.3f (target <= 1.15)\n", import, import / base);
    std::printf("CPU time of the storing thread: import %.3f s, bare loop %.3f s, ratio %.3f\n", importCpu, baseCpu,
                importCpu / baseCpu);
    std::printf("CSV export:  %.3f s, ratio %.3f (target <= 1.5)\n", exportTime, exportTime / base);

    // Memory: the small table is the baseline, so the engine's own caches weigh on both alike.
    const int small = std::max(1, large / 10);
    const TMemory smallMem = MeasureMemory(dir, notes, small);
    const TMemory big = MeasureMemory(dir, notes, large);
    std::printf("peak memory, %d articles (CSV file %.1f MB, XML file %.1f MB) against %d articles:\n", large,
                big.CsvBytes / 1048576.0, big.XmlBytes / 1048576.0, small);
    std::printf("export-csv: %.1f MB, baseline %.1f MB, ratio %.2f\n", big.ExportCsv, smallMem.ExportCsv,
                big.ExportCsv / std::max(smallMem.ExportCsv, 1.0));
    std::printf("import-csv: %.1f MB, baseline %.1f MB, ratio %.2f\n", big.ImportCsv, smallMem.ImportCsv,
                big.ImportCsv / std::max(smallMem.ImportCsv, 1.0));
    std::printf("import-xml: %.1f MB, baseline %.1f MB, ratio %.2f\n", big.ImportXml, smallMem.ImportXml,
                big.ImportXml / std::max(smallMem.ImportXml, 1.0));

    // Register exchanges on loopback, in each processor set-up.
    regsim::TRegisterSimulator sim;
    const auto fullTable = [&] {
        sim.WithState([&](regsim::TSimState& s) {
            for (int code = 1; code <= articles; ++code)
                s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
        });
    };
    const auto emptyTable = [&] { sim.WithState([](regsim::TSimState& s) { s.Articles.Articles.clear(); }); };
    if (!sim.Start())
        return 1;
    const auto disconnected = [&] { sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000); };
    QList<QByteArray> readRequests, writeRequests;
    int stored = 0;
    for (const TProcessorSetup setup : TProcessors::All) {
        const TProcessors processors(setup, sim.AnsweringThread());
        // The operations and the replays of their very requests take turns, three rounds each, and
        // keep their best: whatever runs first after the database work meets its aftermath. Each
        // round reads into a fresh database, so every read stores its articles anew.
        TExchangeFigures read, write;
        for (int round = 0; round < 3; ++round) {
            TTvRROInit service(notes);
            service.SetIPAdress(QStringLiteral("127.0.0.1"));
            service.SetPort(QString::number(sim.Port()));
            service.SetDBName(
                FreshDatabaseFile(dir, QStringLiteral("register-%1-%2.fdb").arg(static_cast<int>(setup)).arg(round)));
            fullTable();
            if (!service.Connect())
                return 1;
            sim.ClearLog();
            read.Operation([&] { return static_cast<bool>(service.ReadArticles()); });
            if (readRequests.isEmpty())
                readRequests = sim.Requests();
            emptyTable();
            sim.ClearLog();
            write.Operation([&] { return static_cast<bool>(service.WriteArticles(false)); });
            if (writeRequests.isEmpty())
                writeRequests = sim.Requests();
            service.Disconnect();
            disconnected();
            sim.WithState([&](regsim::TSimState& s) { stored = static_cast<int>(s.Articles.Articles.size()); });
            sim.ClearLog();
            fullTable();
            read.Replays(sim.Port(), readRequests, round % 2 == 0, disconnected);
            emptyTable();
            write.Replays(sim.Port(), writeRequests, round % 2 == 1, disconnected);
            // A read stores each article into the table and into the register copy, into an
            // empty file here; a write reads the table and stores each accepted article into the
            // copy again.
            const QString floorPath =
                FreshDatabaseFile(dir, QStringLiteral("floor-%1-%2.fdb").arg(static_cast<int>(setup)).arg(round));
            read.Storing([&] {
                return BareUpsertSeconds(floorPath, ArticleUpsertStatement(false), articles, Row, ArticleCommitMs) +
                       BareUpsertSeconds(floorPath, TRegisterCopy::StoreStatement(), articles, CopyRow,
                                         ArticleCommitMs);
            });
            write.Storing([&] {
                return BareSelectSeconds(floorPath, QStringLiteral("SELECT * FROM ARTICLES")) +
                       BareUpsertSeconds(floorPath, TRegisterCopy::StoreStatement(), articles, CopyRow,
                                         ArticleCommitMs);
            });
        }
        std::printf("register articles: %d (written back: %d), %s\n", articles, stored, TProcessors::Name(setup));
        read.Print("read from the register", articles, readRequests.size());
        write.Print("write to the register ", articles, writeRequests.size());
    }

    ArtReportBench(dir, listSizes(argc > 4 ? argv[4] : "100000,1000000"));
}
catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
return 0;
}
