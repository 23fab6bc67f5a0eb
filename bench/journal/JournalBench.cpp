// Stores a large generated journal in an embedded database, then times the rebuilding of all its
// receipts against a bare scan of the same select reading the same columns, and reports the peak
// memory of each: the sales alone, the sales with the tables of the sales page, and the sales with
// the payments and the exceptions of the same pass (the exception rows handed on as the command
// line writes them, and kept as the page keeps them). Usage: bench_journal [rows] (default 1000000).
#include "ChecksCreate.h"
#include "DatabaseFile.h"
#include "JournalGenerator.h"
#include "JournalRowsQuery.h"
#include "SalesTables.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Till.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>

namespace {

const QString Serial = QStringLiteral("ТВ00000001");

// Resident memory figures of this process in KiB: "VmRSS" now, "VmHWM" the peak.
long StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Bytes the heap holds in use now.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Starts a new peak: the kernel sets the peak back to the present resident size.
void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Processor time of the process in seconds, all its threads together.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct TMeasure {
    double Seconds = 0;
    double Cpu = 0;   // processor seconds
    long PeakKb = 0;  // peak resident size during the run
    long StartKb = 0; // resident size at its start
};

template <typename F> TMeasure Measure(F&& run) {
    ResetPeak();
    TMeasure m;
    m.StartKb = StatusKb("VmRSS:");
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    run();
    m.Seconds = t.nsecsElapsed() / 1e9;
    m.Cpu = CpuSeconds() - cpu;
    m.PeakKb = StatusKb("VmHWM:");
    return m;
}

struct TStored {
    qint64 Rows = 0;
    int Documents = 0;
    QDate First, Last;
};

TStored Store(TMyDB& db, qint64 wantedRows) {
    jw::TGeneratorOptions o;
    o.Seed = 1;
    o.Receipts = 1 << 30; // stopped by the row count
    o.ReceiptsPerShift = 120;
    o.Articles = 800;
    o.PaymentForms = true;
    o.MismatchPercent = 1;
    jw::TJournalGenerator generator(o);
    TStored s;
    s.First = o.FirstDay;
    TMyQuery q(&db);
    q.SetAutoCommit(false);
    const QString insert = QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) "
                                          "VALUES (?, ?, ?, ?, ?, ?)");
    uint16_t operation = 1;
    qint64 sinceCommit = 0;
    while (s.Rows < wantedRows) {
        const jw::TDocumentDescription d = *generator.Next();
        const jw::TJournalDocument doc = jw::WriteDocument(d, operation);
        operation += static_cast<uint16_t>(doc.Records().size());
        for (const jw::TJournalRow& r : doc.Rows(Serial))
            q.ExecuteSQL(insert, {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
        s.Rows += doc.Records().size() + 1;
        sinceCommit += doc.Records().size() + 1;
        ++s.Documents;
        s.Last = d.When.date();
        if (sinceCommit >= 50000) {
            q.Close();
            sinceCommit = 0;
            std::fprintf(stderr, "%lld rows stored\n", static_cast<long long>(s.Rows));
        }
    }
    q.Close();
    std::fprintf(stderr, "%lld rows stored\n", static_cast<long long>(s.Rows));
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 wanted = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (wanted <= 0) {
        std::fprintf(stderr, "usage: bench_journal [rows]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(path);
    TMyDB db(QString(), path, QString(), QString());

    QElapsedTimer t;
    t.start();
    const TStored stored = Store(db, wanted);
    std::printf("stored %lld rows of %d documents (%s to %s) in %.1f s\n", static_cast<long long>(stored.Rows),
                stored.Documents, qPrintable(stored.First.toString(Qt::ISODate)),
                qPrintable(stored.Last.toString(Qt::ISODate)), t.nsecsElapsed() / 1e9);

    qint64 scanned = 0, digits = 0;
    auto scan = [&] {
        TJournalRowsQuery rows(db, Serial, stored.First, stored.Last);
        TJournalRowData row;
        scanned = digits = 0;
        while (rows.Next(row)) {
            ++scanned;
            digits += row.TransString.size() + row.DocNum + row.RecNum;
        }
        rows.Close();
    };
    int lines = 0, sumErrors = 0;
    auto rebuild = [&] {
        TChecksCreate checks;
        std::unique_ptr<TSalesList> all;
        checks.CreateChecks(db, Serial, stored.First, stored.Last, all);
        lines = all->Count();
        sumErrors = checks.SumErrors();
    };

    // The rebuild and the sales page's tables filled from its result, as "Прочитать продажи" does.
    size_t salesRows = 0, shiftRows = 0;
    auto show = [&] {
        TChecksCreate checks;
        std::unique_ptr<TSalesList> all;
        checks.CreateChecks(db, Serial, stored.First, stored.Last, all);
        TSalesTables tables;
        tables.FillMemDSFFromSalesList(*all);
        salesRows = tables.Rows().size();
        shiftRows = tables.ZetRows().size();
    };

    // The sales, payments and exceptions in one pass: the exception rows handed on one by one (as
    // the command line writes them to its file) or kept, as the page keeps them. Sample, when set,
    // is called every so many receipts or rows (the heap's measure).
    qint64 exceptions = 0, kept = 0;
    size_t paymentRows = 0;
    std::function<void()> sample;
    auto till = [&](bool Keep) {
        TChecksCreate checks;
        exceptions = 0;
        TTillCollector collector(
            [&](const TTillException&) {
                if (++exceptions % 256 == 0 && sample)
                    sample();
            },
            Keep);
        checks.TillEvents = &collector;
        std::unique_ptr<TSalesList> all;
        checks.CreateChecks(db, Serial, stored.First, stored.Last, all);
        lines = all->Count();
        paymentRows = collector.PaymentRows().size();
        kept = static_cast<qint64>(collector.ExceptionRows().size());
        if (sample)
            sample();
    };
    auto streamed = [&] { till(false); };
    auto keeping = [&] { till(true); };
    // The sales alone, with the heap sampled every so many receipts.
    auto salesSampled = [&] {
        TChecksCreate checks;
        int receipts = 0;
        checks.ReceiptProc = [&](const TCheckHeaderRec&, const TSalesList&) {
            if (++receipts % 256 == 0)
                sample();
        };
        std::unique_ptr<TSalesList> all;
        checks.CreateChecks(db, Serial, stored.First, stored.Last, all);
        sample();
    };
    // The most the heap held above its start while Run ran.
    auto heapGrowth = [&](const std::function<void()>& Run) {
        const size_t start = HeapInUse();
        size_t most = start;
        sample = [&] { most = std::max(most, HeapInUse()); };
        Run();
        sample = nullptr;
        return static_cast<double>(most - start);
    };

    // Alternate them and keep the best of each, so caches favour none.
    TMeasure bestScan, bestRebuild, bestShow, bestTill, bestKept;
    double cpuScan = 0, cpuRebuild = 0, cpuShow = 0, cpuTill = 0; // the least processor time of each
    for (int round = 0; round < 3; ++round) {
        const TMeasure s = Measure(scan);
        const TMeasure r = Measure(rebuild);
        const TMeasure w = Measure(show);
        const TMeasure m = Measure(streamed);
        const TMeasure k = Measure(keeping);
        if (round == 0 || s.Seconds < bestScan.Seconds)
            bestScan = s;
        if (round == 0 || r.Seconds < bestRebuild.Seconds)
            bestRebuild = r;
        if (round == 0 || w.Seconds < bestShow.Seconds)
            bestShow = w;
        if (round == 0 || m.Seconds < bestTill.Seconds)
            bestTill = m;
        if (round == 0 || k.Seconds < bestKept.Seconds)
            bestKept = k;
        cpuScan = round == 0 ? s.Cpu : std::min(cpuScan, s.Cpu);
        cpuRebuild = round == 0 ? r.Cpu : std::min(cpuRebuild, r.Cpu);
        cpuShow = round == 0 ? w.Cpu : std::min(cpuShow, w.Cpu);
        cpuTill = round == 0 ? m.Cpu : std::min(cpuTill, m.Cpu);
    }
    std::printf("bare scan:      %.3f s, %lld rows, peak resident %ld KiB (%+ld KiB over its start)\n",
                bestScan.Seconds, static_cast<long long>(scanned), bestScan.PeakKb, bestScan.PeakKb - bestScan.StartKb);
    std::printf("reconstruction: %.3f s, %d result lines, %d receipts off total, peak resident %ld KiB "
                "(%+ld KiB over its start)\n",
                bestRebuild.Seconds, lines, sumErrors, bestRebuild.PeakKb, bestRebuild.PeakKb - bestRebuild.StartKb);
    std::printf("ratio reconstruction / bare scan: %.2f (target at most 1.1)\n",
                bestRebuild.Seconds / bestScan.Seconds);
    std::printf("processor time: bare scan %.3f s, reconstruction %.3f s (ratio %.2f), with the sales tables %.3f s "
                "(ratio %.2f)\n",
                cpuScan, cpuRebuild, cpuRebuild / cpuScan, cpuShow, cpuShow / cpuScan);
    // The memory the result costs, per line of it: what the rebuild's resident memory rose by, in
    // all and beyond what the bare scan's own reading rose by (the engine sorts the rows for both,
    // and that sort is most of the scan's growth). The second is what the result lines cost.
    const double growthBytes = std::max<long>(0, bestRebuild.PeakKb - bestRebuild.StartKb) * 1024.0;
    const double scanBytes = std::max<long>(0, bestScan.PeakKb - bestScan.StartKb) * 1024.0;
    std::printf("reconstruction memory: %.0f bytes per result line in all, %.0f beyond the bare scan's own "
                "growth (target at most 250)\n",
                lines > 0 ? growthBytes / lines : 0.0,
                lines > 0 ? std::max(0.0, growthBytes - scanBytes) / lines : 0.0);
    std::printf(
        "with the sales tables: %.3f s, %zu rows, %zu shifts, peak resident %ld KiB (%+ld KiB over its start)\n",
        bestShow.Seconds, salesRows, shiftRows, bestShow.PeakKb, bestShow.PeakKb - bestShow.StartKb);
    std::printf("ratio reconstruction and sales tables / bare scan: %.2f\n", bestShow.Seconds / bestScan.Seconds);
    std::printf("sales, payments and exceptions in one pass: %.3f s, %zu payment rows, %lld exception rows, peak "
                "resident %ld KiB (%+ld KiB over its start)\n",
                bestTill.Seconds, paymentRows, static_cast<long long>(exceptions), bestTill.PeakKb,
                bestTill.PeakKb - bestTill.StartKb);
    std::printf("ratio sales, payments and exceptions / bare scan: %.2f (target at most 1.15); processor time "
                "%.3f s (ratio %.2f)\n",
                bestTill.Seconds / bestScan.Seconds, cpuTill, cpuTill / cpuScan);
    // Rows handed on cost nothing kept: the heap grows by what the sales alone grow by. Kept rows
    // (the page's) cost their own memory. The heap in use is sampled during each pass.
    const double salesHeap = heapGrowth(salesSampled);
    const double streamedHeap = heapGrowth(streamed);
    const double keptHeap = heapGrowth(keeping);
    std::printf("heap at its most over its start: sales alone %.0f KiB; with payments and exceptions handed on "
                "%.0f KiB; kept for the page %.0f KiB (%lld rows kept, %.3f s)\n",
                salesHeap / 1024, streamedHeap / 1024, keptHeap / 1024, static_cast<long long>(kept), bestKept.Seconds);
    std::printf("memory of the exceptions handed on: %.1f bytes per exception row beyond the sales alone "
                "(target about 0: it does not grow with them); kept for the page: %.0f bytes per row kept\n",
                exceptions > 0 ? (streamedHeap - salesHeap) / static_cast<double>(exceptions) : 0.0,
                kept > 0 ? (keptHeap - salesHeap) / static_cast<double>(kept) : 0.0);
    return digits >= 0 ? 0 : 1;
}

// The Firebird client keeps some allocations until the process ends; a sanitizer build of the
// benchmark should not report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\n"
           "leak:__gconv_open\n";
}
