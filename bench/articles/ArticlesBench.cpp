// Articles in bulk, in one run on the embedded engine: importing a CSV file of 100,000 lines and
// exporting it back, each as a ratio to a bare prepared insert loop over the same rows in one
// transaction; then reading and writing 10,000 articles against the register simulator on
// loopback, in articles per second. Usage: bench_articles [lines] [articles].
#include "BareUpsert.h"
#include "CsvParser.h"
#include "DatabaseFile.h"
#include "Notifier.h"
#include "RegisterSimulator.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString Upsert = QStringLiteral(
    "UPDATE OR INSERT INTO Articles (CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2,BARCODE3,"
    "BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (CODE)");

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

// Bare Qt SQL: one prepared statement, all rows in one transaction.
double Baseline(const QString& path, int rows) {
    return BareUpsertSeconds(path, Upsert, rows, Row);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int articles = argc > 2 ? std::atoi(argv[2]) : 10000;
    QTemporaryDir dir;
    TSilentNotifier notes;
    try {
        const QString csvIn = dir.filePath(QStringLiteral("in.csv")), csvOut = dir.filePath(QStringLiteral("out.csv"));
        WriteCsv(csvIn, lines);

        // Each measurement writes into a fresh file; they take turns going first and the best of
        // three rounds is kept, so a busy machine weighs on all alike.
        double base = 1e9, import = 1e9, exportTime = 1e9;
        for (int round = 0; round < 3; ++round) {
            const QString basePath = FreshDatabaseFile(dir, QStringLiteral("base%1.fdb").arg(round));
            const QString importPath = FreshDatabaseFile(dir, QStringLiteral("import%1.fdb").arg(round));
            TTvRROInit service(notes);
            service.SetDBName(importPath);
            const auto runImport = [&] {
                import = std::min(import, Timed([&] { return service.ReadArticlesFromCSV(csvIn); }));
        };
        if (round % 2 == 0) {
            base = std::min(base, Baseline(basePath, lines));
            runImport();
        } else {
            runImport();
            base = std::min(base, Baseline(basePath, lines));
        }
        exportTime = std::min(exportTime, Timed([&] { return service.WriteArticlesToCSV(csvOut); }));
    }
    if (QFile(csvOut).size() != QFile(csvIn).size())
        std::fprintf(stderr, "warning: the exported file differs in size from the imported one\n");
    std::printf("CSV lines: %d\n", lines);
    std::printf("bare prepared insert loop, one transaction: %.3f s (%.0f rows/s)\n", base, lines / base);
    std::printf("CSV import:  %.3f s, ratio %.3f (target <= 2.0)\n", import, import / base);
    std::printf("CSV export:  %.3f s, ratio %.3f (target <= 1.5)\n", exportTime, exportTime / base);

    // Register exchanges on loopback.
    regsim::TRegisterSimulator sim;
    sim.WithState([&](regsim::TSimState& s) {
        for (int code = 1; code <= articles; ++code)
            s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    if (!sim.Start())
        return 1;
    TTvRROInit service(notes);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(QString::number(sim.Port()));
    service.SetDBName(FreshDatabaseFile(dir, QStringLiteral("register.fdb")));
    if (!service.Connect())
        return 1;
    const double read = Timed([&] { return service.ReadArticles(); });
    sim.WithState([](regsim::TSimState& s) { s.Articles.Articles.clear(); });
    sim.ClearLog();
    const double write = Timed([&] { return service.WriteArticles(false); });
    service.Disconnect();
    int stored = 0;
    sim.WithState([&](regsim::TSimState& s) { stored = static_cast<int>(s.Articles.Articles.size()); });
    std::printf("register articles: %d (written back: %d)\n", articles, stored);
    std::printf("read from the register:  %.3f s (%.0f articles/s)\n", read, articles / read);
    std::printf("write to the register:   %.3f s (%.0f articles/s)\n", write, articles / write);
}
catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
return 0;
}
