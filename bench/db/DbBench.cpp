// Storing articles through the database layer against a bare prepared Qt SQL loop, in the same run
// and on the embedded engine: prints the layer's time ratio and its rows per second with one commit
// per row and one commit per 1,000 rows. Usage: bench_db [rows] (100000 by default).
#include "BareUpsert.h"
#include "DatabaseFile.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

const QString kUpsert = QStringLiteral(
    "UPDATE OR INSERT INTO Articles (CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2,BARCODE3,"
    "BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (CODE)");

QVariantList Row(int i) {
    return {i,
            QStringLiteral("Товар № %1").arg(i),
            (i % 1000) + 0.25,
            static_cast<double>(i % 50),
            1 + i % 4,
            i % 10,
            1 + i % 7,
            i % 3,
            QString::number(4820000000000LL + i),
            QString(),
            QString(),
            QString()};
}

// Bare Qt SQL: one prepared statement, all rows in one transaction.
double Baseline(const QString& path, int rows) {
    return BareUpsertSeconds(path, kUpsert, rows, Row);
}

// The layer: a TMyQuery on a TMyDB, committing every CommitEvery rows (0: automatic commit per row).
double Layer(const QString& path, int rows, int commitEvery) {
    TMyDB db(QString(), path, QString(), QString());
    db.SetAutoCommit(commitEvery == 0);
    TMyQuery q(&db);
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= rows; ++i) {
        q.ExecuteSQL(kUpsert, Row(i));
        if (commitEvery > 0 && i % commitEvery == 0)
            q.Transaction()->Commit();
    }
    q.Transaction()->Commit();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    try {
        // Each measurement writes into a fresh file; the two take turns going first, and the best of
        // three rounds is kept, so a busy machine weighs on both alike.
        double base = 1e9, layer = 1e9;
        for (int round = 0; round < 3; ++round) {
            const QString basePath = FreshDatabaseFile(dir, QStringLiteral("base%1.fdb").arg(round));
            const QString layerPath = FreshDatabaseFile(dir, QStringLiteral("layer%1.fdb").arg(round));
            if (round % 2 == 0) {
                base = std::min(base, Baseline(basePath, rows));
                layer = std::min(layer, Layer(layerPath, rows, rows));
            } else {
                layer = std::min(layer, Layer(layerPath, rows, rows));
                base = std::min(base, Baseline(basePath, rows));
            }
        }
        std::printf("rows: %d\n", rows);
        std::printf("bare Qt SQL, one transaction:   %.3f s (%.0f rows/s)\n", base, rows / base);
        std::printf("layer, one transaction:         %.3f s (%.0f rows/s)\n", layer, rows / layer);
        std::printf("ratio layer / bare:             %.3f (target <= 1.2)\n", layer / base);
        const int perRowRows = std::min(rows, 5000);
        const double perRow = Layer(FreshDatabaseFile(dir, QStringLiteral("perrow.fdb")), perRowRows, 0);
        std::printf("layer, commit per row:          %.0f rows/s (%d rows)\n", perRowRows / perRow, perRowRows);
        const double perThousand = Layer(FreshDatabaseFile(dir, QStringLiteral("per1000.fdb")), rows, 1000);
        std::printf("layer, commit per 1,000 rows:   %.0f rows/s\n", rows / perThousand);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
