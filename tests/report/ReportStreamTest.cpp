// Reports laid out band by band: the same pages as a report laid out whole, the same files, and
// only about a page of bands held at any time.
#include "ReportStream.h"
#include "ReportExport.h"
#include "ReportSamples.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A page as the bands on it: number, top, height, slice offset, repeated; and the first cell's text.
QStringList Describe(const QList<TPlacedBand>& page, const reportpainter::TBandAt& bandAt) {
    // Positions are written with six decimals, so two layouts match only when their placements
    // agree to that precision.
    QStringList lines;
    for (const TPlacedBand& p : page) {
        const TReportBand& band = *bandAt(p.Band).first;
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(p.Band)
                     .arg(p.Top, 0, 'f', 6)
                     .arg(p.Height, 0, 'f', 6)
                     .arg(p.From, 0, 'f', 6)
                     .arg(p.Repeated)
                     .arg(band.Cells.isEmpty() ? QString() : band.Cells[0].DisplayText());
    }
    return lines;
}

// 400 words joined into one barcode cell make rows taller than a page, so their bands are split
// across pages and the From offset is exercised.
QString TallBarcodes() {
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("штрихкод%1").arg(i);
    return words.join(", ");
}

struct TStreamCase {
    const char* Name;
    TReport Report;
};

TEST(ReportStream, GivesTheSamePagesAsTheWholeLayoutWhileHoldingAboutAPage) {
    TReport empty = samples::ArticleList(0);
    const TStreamCase cases[] = {
        {"one row", samples::ArticleList(1)},
        {"no rows", empty},
        {"long list", samples::ArticleList(700)},
        {"rows taller than a page", samples::ArticleList(3, TallBarcodes())},
        {"shift sections", samples::ShiftSections(5, 45)},
        {"many short sections", samples::ShiftSections(40, 2)},
    };
    // For each case, the pages of the whole layout are the expected ones. The same bands are then
    // fed one at a time and every page the stream hands over is described the same way.
    for (const TStreamCase& c : cases) {
        const TReportLayout whole(c.Report);
        QList<QStringList> expected;
        // Pairs each band with its measured data, which is the same shape the stream passes to its
        // callback.
        const reportpainter::TBandAt wholeAt = [&](int band) {
            return std::make_pair(&whole.Report().Bands()[band], &whole.Measured(band));
        };
        for (int p = 0; p < whole.PageCount(); ++p)
            expected << Describe(whole.Page(p), wholeAt);

        QList<QStringList> streamed;
        int mostHeld = 0;
        TPageStream stream(c.Report, [&](const QList<TPlacedBand>& page, const reportpainter::TBandAt& bandAt) {
            streamed << Describe(page, bandAt);
            // Returning true lets the stream go on to the next page.
            return true;
        });
        TBandListSource source(c.Report.Bands());
        TReportBand band;
        while (source.Next(band)) {
            ASSERT_TRUE(stream.Add(band)) << c.Name;
            // Held is sampled after every Add, and the largest value seen is checked against the
            // bound below.
            mostHeld = std::max(mostHeld, stream.Held());
        }
        ASSERT_TRUE(stream.Finish()) << c.Name;
        EXPECT_EQ(streamed, expected) << c.Name;
        EXPECT_EQ(stream.Pages(), whole.PageCount()) << c.Name;

        int mostOnAPage = 0;
        for (int p = 0; p < whole.PageCount(); ++p)
            mostOnAPage = std::max(mostOnAPage, int(whole.Page(p).size()));
        // The open page, the band that starts the next one, the running header and the title.
        EXPECT_LE(mostHeld, mostOnAPage + 3) << c.Name;
    }
}

TEST(ReportStream, AFailedPageStopsTheStream) {
    const TReport report = samples::ArticleList(300);
    int given = 0;
    // ++given < 2 is true for the first page and false for the second. Add must then fail, and no
    // third page may be requested.
    TPageStream stream(report, [&](const QList<TPlacedBand>&, const reportpainter::TBandAt&) { return ++given < 2; });
    TBandListSource source(report.Bands());
    TReportBand band;
    bool added = true;
    // The loop stops at the first failed Add, with added false.
    while (added && source.Next(band))
        added = stream.Add(band);
    EXPECT_FALSE(added);
    EXPECT_FALSE(stream.Finish());
    EXPECT_EQ(given, 2) << "no page is given away after the one that failed";
}

// The whole and streamed files are compared page by page as PDF text, and byte for byte for the
// sheet and styles members of the XLSX.
TEST(ReportStream, FilesWrittenBandByBandMatchTheWholeLayout) {
    const TReport report = samples::ArticleList(400);
    const TReportLayout whole(report);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(whole, dir.filePath("whole.pdf"), &error)) << error.toStdString();
    ASSERT_TRUE(TReportExport::ToXlsx(whole, dir.filePath("whole.xlsx"), &error)) << error.toStdString();
    TBandListSource pdfBands(report.Bands());
    ASSERT_TRUE(TReportExport::ToPdf(report, pdfBands, dir.filePath("streamed.pdf"), &error)) << error.toStdString();
    TBandListSource xlsxBands(report.Bands());
    ASSERT_TRUE(TReportExport::ToXlsx(report, xlsxBands, dir.filePath("streamed.xlsx"), &error)) << error.toStdString();

    const int pages = samples::PdfPageCount(dir.filePath("whole.pdf"));
    ASSERT_EQ(samples::PdfPageCount(dir.filePath("streamed.pdf")), pages);
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(samples::PdfText(dir.filePath("streamed.pdf"), p, p),
                  samples::PdfText(dir.filePath("whole.pdf"), p, p))
            << "page " << p;
    for (const char* member : {"xl/worksheets/sheet1.xml", "xl/styles.xml"})
        EXPECT_EQ(samples::ZipMember(dir.filePath("streamed.xlsx"), member),
                  samples::ZipMember(dir.filePath("whole.xlsx"), member))
            << member;
    const QString sheet = samples::ZipMember(dir.filePath("streamed.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("Товар 400")) << "the last row is there";
    EXPECT_TRUE(sheet.contains("<v>500</v>")) << "its price is a number";
    // The four files are the two PDFs and the two XLSX files. Hidden files are counted too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary file left";
}

// A source that counts how often it was read.
class TCountingSource : public TBandListSource {
public:
    using TBandListSource::TBandListSource;
    // A bool adds 1 or 0, so the final call that finds no band is not counted.
    bool Next(TReportBand& band) override {
        const bool more = TBandListSource::Next(band);
        Reads += more;
        return more;
    }
    int Reads = 0;
};

TEST(ReportStream, OneReadWritesEveryFileAndAFailedOneLeavesTheOthers) {
    const TReport report = samples::ArticleList(300);
    QTemporaryDir dir;
    // A directory named taken.pdf makes writing a file at that path fail.
    QDir(dir.path()).mkdir("taken.pdf");
    QList<TReportExport::TTarget> targets{{dir.filePath("list.pdf"), TReportExport::TTarget::tkPdf},
                                          {dir.filePath("taken.pdf"), TReportExport::TTarget::tkPdf},
                                          {dir.filePath("list.xlsx"), TReportExport::TTarget::tkXlsx}};
    // /dev/full accepts the open but refuses writes; it is added only where it exists.
    if (QFileInfo::exists("/dev/full"))
        targets.append({QStringLiteral("/dev/full"), TReportExport::TTarget::tkXlsx});
    TCountingSource source(report.Bands());
    // One pass over the source writes every target, recording Written and Error on each target
    // separately.
    TReportExport::Write(report, source, targets);
    EXPECT_EQ(source.Reads, report.Bands().size()) << "each band is read once for all files";
    EXPECT_TRUE(targets[0].Written) << targets[0].Error.toStdString();
    EXPECT_FALSE(targets[1].Written);
    EXPECT_TRUE(targets[1].Error.contains("Не удалось записать файл")) << targets[1].Error.toStdString();
    EXPECT_TRUE(targets[2].Written) << targets[2].Error.toStdString();
    if (targets.size() > 3) {
        EXPECT_FALSE(targets[3].Written) << "a device that refuses the bytes";
        EXPECT_TRUE(targets[3].Error.contains("Не удалось записать файл")) << targets[3].Error.toStdString();
    }
    // The good targets are complete even though others failed.
    EXPECT_EQ(samples::PdfPageCount(dir.filePath("list.pdf")), TReportLayout(report).PageCount());
    EXPECT_TRUE(samples::ZipMember(dir.filePath("list.xlsx"), "xl/worksheets/sheet1.xml").contains("Товар 300"));
}

} // namespace
