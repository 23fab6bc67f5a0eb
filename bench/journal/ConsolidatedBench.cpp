// The consolidated sales of many registers over many days: the journals of every register stored
// in one embedded database, then the time of putting their sales together (the rebuild of each
// register, the merged table, the per-register shift table and the sums of every view) against a
// bare scan of the same rows with the same select, one register after another.
// Usage: bench_consolidated [registers] [days] [receipts per day] (default 32 30 60).
#include "DatabaseFile.h"
#include "JournalRowsQuery.h"
#include "Notifier.h"
#include "SalesService.h"
#include "ShopJournal.h"
#include "TMyDB.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using benchshop::SerialOf;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int registers = argc > 1 ? QByteArray(argv[1]).toInt() : 32;
    const int days = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    const int perDay = argc > 3 ? QByteArray(argv[3]).toInt() : 60;
    if (registers <= 0 || days <= 0 || perDay <= 0) {
        std::fprintf(stderr, "usage: bench_consolidated [registers] [days] [receipts per day]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(path);
    const QDate first(2024, 3, 1);
    const QDate last = first.addDays(days - 1);
    qint64 stored = 0;
    {
        TMyDB db(QString(), path, QString(), QString());
        QElapsedTimer t;
        t.start();
        stored = benchshop::StoreJournals(db, registers, days, perDay, first);
        std::printf("stored %lld rows of %d registers x %d days in %.1f s\n", static_cast<long long>(stored), registers,
                    days, t.nsecsElapsed() / 1e9);
    }

    QList<TSalesRegister> chosen;
    for (int r = 0; r < registers; ++r)
        chosen.append({QStringLiteral("Касса %1").arg(r + 1), SerialOf(r)});

    // The bare scan: the same select per register, every row read, nothing done with it.
    qint64 scanned = 0, digits = 0;
    auto scan = [&] {
        TMyDB db(QString(), path, QString(), QString());
        scanned = digits = 0;
        for (const TSalesRegister& reg : chosen) {
            TJournalRowsQuery rows(db, reg.Serial, first, last);
            TJournalRowData row;
            while (rows.Next(row)) {
                ++scanned;
                digits += row.TransString.size() + row.DocNum + row.RecNum;
            }
            rows.Close();
        }
    };
    // The sales of all registers put together, as "sales --all" and the sales page compute them,
    // and one view of their sums.
    TSilentNotifier notifier;
    TTvRROInit service(notifier);
    service.SetDBName(path);
    size_t tableRows = 0, shiftRows = 0, dayRows = 0;
    Currency total;
    auto consolidate = [&] {
        const TSalesResult sales = ComputeSales(service, {first, last, chosen});
        tableRows = sales.Tables.Rows().size();
        shiftRows = sales.Tables.ZetRows().size();
        dayRows = sales.Sums.Rows(TSalesBy::sbDay, first, last).size();
        total = sales.List->GetTotalSum(-1, false);
    };

    // Alternated, the best of each kept, so caches favour neither.
    double bestScan = 0, bestSales = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        scan();
        const double s = t.nsecsElapsed() / 1e9;
        t.restart();
        consolidate();
        const double c = t.nsecsElapsed() / 1e9;
        bestScan = round == 0 ? s : std::min(bestScan, s);
        bestSales = round == 0 ? c : std::min(bestSales, c);
    }
    std::printf("bare scan of %d registers: %.3f s, %lld rows\n", registers, bestScan, static_cast<long long>(scanned));
    std::printf("consolidated sales: %.3f s, %zu table rows, %zu register shifts, %zu days, total %s\n", bestSales,
                tableRows, shiftRows, dayRows, qPrintable(total.ToFixed(2)));
    std::printf("ratio consolidated sales / bare scan: %.2f (target at most 1.5)\n", bestSales / bestScan);
    return digits >= 0 && scanned == stored ? 0 : 1;
}

// The Firebird client keeps some allocations until the process ends; a sanitizer build of the
// benchmark should not report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\n"
           "leak:__gconv_open\n";
}
