#include "ArtReportBench.h"

#include "ArtReport.h"
#include "ArticleList.h"
#include "BareUpsert.h"
#include "ProcessMemory.h"
#include "ReportExport.h"
#include "TDBConnectionSettings.h"
#include "TMyDB.h"
#include "TMyTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

const QString Insert = QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, "
                                      "BARCODE, BARCODE2, BARCODE3, BARCODE4) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Names of the longest kind and two barcodes, so that a part of the rows wraps.
QVariantList Article(int i) {
    return {static_cast<qlonglong>(i),
            QStringLiteral("Товар номер %1 сорт высший %2").arg(i).arg(i % 7).left(30),
            (i % 1000) + 0.25,
            static_cast<double>(i % 50),
            1,
            0,
            1,
            0,
            QString::number(4820000000000LL + i),
            i % 3 == 0 ? QString::number(4830000000000LL + i) : QStringLiteral("0"),
            QStringLiteral("0"),
            QStringLiteral("0")};
}

struct TRun {
    double PeakMb = 0;
    double Seconds = 0;
};

// How far the resident memory rose above its level before F, and how long F took.
template <typename F> TRun Measure(F&& f) {
    // Memory freed by an earlier measurement goes back to the system first, or it would be
    // counted as already resident and hide this one's growth; then the peak is reset, so that the
    // earlier measurement's peak is not taken for this one's.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const long before = StatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!f(error)) {
        std::fprintf(stderr, "article list: %s\n", qPrintable(error));
        std::exit(1);
    }
    return {(StatusKb("VmHWM:") - before) / 1024.0, timer.nsecsElapsed() / 1e9};
}

} // namespace

void ArtReportBench(QTemporaryDir& dir, const QList<int>& sizes) {
    for (int size : sizes) {
        const QString path = FreshDatabaseFile(dir, QStringLiteral("list%1.fdb").arg(size));
        BareUpsertSeconds(path, Insert, size, Article);
        const TDatabaseAddress address = TDatabaseAddress::Of(TDBConnectionSettings{}, path);
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));

        // Page by page and row by row, both files from one forward-only read, as print-articles does.
        const TRun streamed = Measure([&](QString& error) {
            TArticleListRows rows(address, std::nullopt);
            QList<TReportExport::TTarget> targets{{pdf, TReportExport::TTarget::tkPdf},
                                                  {xlsx, TReportExport::TTarget::tkXlsx}};
            TReportExport::Write(TArtReport::Setup(), *TArtReport::Stream(rows), targets);
            for (const TReportExport::TTarget& t : targets)
                if (!t.Written)
                    error = t.Error;
            return error.isEmpty();
        });
        const qint64 streamedPdf = QFileInfo(pdf).size();
        // As it was: the whole table read into the view, every band built and laid out, then written.
        const TRun whole = Measure([&](QString& error) {
            const std::unique_ptr<TMyDB> db = OpenConnection(address);
            TMyTable articles(db.get(), QStringLiteral("ARTICLES"));
            articles.SelectSQL() << QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE");
            articles.Open();
            const TReportLayout layout(TArtReport::Build(articles));
            return TReportExport::ToPdf(layout, pdf, &error) && TReportExport::ToXlsx(layout, xlsx, &error);
        });
        if (std::abs(QFileInfo(pdf).size() - streamedPdf) > streamedPdf / 100)
            std::fprintf(stderr, "warning: the PDF written page by page differs in size from the one laid out whole\n");
        std::printf("article list, %d articles (PDF %.1f MB, XLSX %.1f MB), PDF and XLSX together:\n", size,
                    QFileInfo(pdf).size() / 1048576.0, QFileInfo(xlsx).size() / 1048576.0);
        std::printf("  laid out whole first (baseline): peak %.1f MB, %.1f s\n", whole.PeakMb, whole.Seconds);
        std::printf("  page by page, row by row:        peak %.1f MB, %.1f s\n", streamed.PeakMb, streamed.Seconds);
        std::printf("  peak ratio %.3f (target: under 100 MB at 1,000,000), time ratio %.3f (target <= 1.2)\n",
                    streamed.PeakMb / std::max(whole.PeakMb, 1.0), streamed.Seconds / whole.Seconds);
        std::fflush(stdout);
        QFile::remove(pdf);
        QFile::remove(xlsx);
        QFile::remove(path);
    }
}
