// Cells, formats and the cutting of bands into pages.
#include "ReportLayout.h"
#include "ReportSamples.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One display case: the cell, the text it shows and whether IsNumber holds for it.
struct TFormatCase {
    const char* Name;
    TReportCell Cell;
    const char* Shown;
    bool Number;
};

TEST(ReportCell, NumbersAreFormattedWithAPointWhateverTheLocale) {
    // setDefault changes the locale for the whole process, so the old default is saved and set
    // back at the end.
    const QLocale saved;
    // German writes decimals with a comma, so a point in every result shows that formatting
    // ignores the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TCellStyle two = TCellStyle().WithFormat("%2.2f");
    const TCellStyle three = TCellStyle().WithFormat("%2.3f");
    // FromRaw scales by 10000 here: 26750 is 2.675 and rounds to even 2.68, 26650 is 2.665 and
    // rounds to 2.66. Text that parses with a point counts as a number under a numeric format,
    // while "3,5" stays text. NaN stays text as "nan". With no format or with "%s", a value shows
    // as 2.5 and is still a number.
    const TFormatCase cases[] = {
        {"double", TReportCell::Number(12.5, two), "12.50", true},
        {"thousandths", TReportCell::Number(1.0, three), "1.000", true},
        {"width pads", TReportCell::Number(1.0, TCellStyle().WithFormat("%6.2f")), "  1.00", true},
        {"amount ties to even", TReportCell::Number(Currency::FromRaw(26750), two), "2.68", true},
        {"amount ties to even down", TReportCell::Number(Currency::FromRaw(26650), two), "2.66", true},
        {"negative", TReportCell::Number(Currency::FromRaw(-15000), two), "-1.50", true},
        {"number text", TReportCell::Text("3.14159", two), "3.14", true},
        {"number text no zeros", TReportCell::Text("7", three), "7.000", true},
        {"comma text is text", TReportCell::Text("3,5", two), "3,5", false},
        {"plain text", TReportCell::Text("Итого:", two), "Итого:", false},
        {"no format", TReportCell::Number(2.5), "2.5", true},
        {"not a number stays text", TReportCell::Number(std::nan(""), two), "nan", false},
        {"text without format", TReportCell::Text("12.5"), "12.5", false},
        {"not a numeric format", TReportCell::Number(2.5, TCellStyle().WithFormat("%s")), "2.5", true},
    };
    for (const TFormatCase& c : cases) {
        EXPECT_EQ(c.Cell.DisplayText(), QString::fromUtf8(c.Shown)) << c.Name;
        EXPECT_EQ(c.Cell.IsNumber(), c.Number) << c.Name;
    }
    // NumberValue gives 3.1416, not the displayed 3.14, so the value keeps more decimals than the
    // format shows.
    EXPECT_DOUBLE_EQ(TReportCell::Text("3.14159", two).NumberValue(), 3.1416);
    // The spreadsheet format keeps the decimals and drops the width: %2.3f becomes "0.000".
    EXPECT_EQ(TNumberFormat::Parse("%2.3f")->SpreadsheetFormat(), "0.000");
    QLocale::setDefault(saved);
}

// Bands of one page in order, as kinds and first-cell texts.
QStringList PageTexts(const TReportLayout& layout, int page) {
    QStringList texts;
    for (const TPlacedBand& placed : layout.Page(page)) {
        const TReportBand& band = layout.Report().Bands()[placed.Band];
        // A band without cells gives an empty text, so indices stay aligned with Page(page).
        texts << (band.Cells.isEmpty() ? QString() : band.Cells[0].DisplayText());
    }
    return texts;
}

TEST(ReportLayout, LongTablePaginatesWithTheHeaderOnEveryPage) {
    const TReportLayout layout(samples::ArticleList(500));
    ASSERT_GE(layout.PageCount(), 8);
    const double pageHeight = layout.Report().PrintableHeight();
    int nextRow = 1;
    for (int p = 0; p < layout.PageCount(); ++p) {
        const QList<TPlacedBand>& bands = layout.Page(p);
        ASSERT_FALSE(bands.isEmpty()) << p;
        // Page 0 opens with the title, so the column header is the second band there. On every
        // later page it is the first band and is marked Repeated.
        const int headerAt = p == 0 ? 1 : 0; // the title comes first on page one
        EXPECT_EQ(layout.Report().Bands()[bands[headerAt].Band].Kind, TBandKind::bkColumnHeader) << p;
        EXPECT_EQ(bands[headerAt].Repeated, p > 0) << p;
        const TPlacedBand& last = bands.last();
        // The bottom of the last band stays within the printable height, with 1e-6 allowed for
        // rounding.
        EXPECT_LE(last.Top + last.Height, pageHeight + 1e-6) << p;
        const QStringList texts = PageTexts(layout, p);
        for (int k = 0; k < bands.size(); ++k) {
            // From 0 means each band starts at its top, so no row is split across pages.
            EXPECT_EQ(bands[k].From, 0) << "no row is cut";
            if (layout.Report().Bands()[bands[k].Band].Kind == TBandKind::bkData) {
                // The first cell of each data row is its number, so 1 to 500 must follow without
                // gaps or repeats.
                EXPECT_EQ(texts[k], QString::number(nextRow++));
            }
        }
    }
    EXPECT_EQ(nextRow, 501) << "every row once, in order";
    // A full page holds as many rows as fit: the next row would not have.
    const QList<TPlacedBand>& first = layout.Page(1);
    // One more row of the same height would pass the bottom, so the page holds as many rows as
    // fit.
    EXPECT_GT(first.last().Top + 2 * first.last().Height, pageHeight);
}

TEST(ReportLayout, RowsGrowWithTheirText) {
    const QString barcodes =
        QStringLiteral("4820000012345, 4820000012352, 4820000012369, 4820000012376, 4820000012383");
    const TReportLayout layout(samples::ArticleList(2, barcodes));
    const TReportLayout plain(samples::ArticleList(2));
    // Band 2 is the first data row, after the title and the column header. Box 3 is the barcode
    // column and box 1 the name.
    const TMeasuredBand& grown = layout.Measured(2);
    const TMeasuredBand& single = plain.Measured(2);
    EXPECT_GT(grown.Height, 2.5 * single.Height);
    const TCellBox& box = grown.Boxes[3];
    EXPECT_GE(box.Lines.size(), 3);
    EXPECT_EQ(box.Lines.join(' '), barcodes) << "breaks between words, nothing lost";
    EXPECT_EQ(grown.Boxes[1].Lines.size(), 1);
    // The next row starts below the grown one.
    const QList<TPlacedBand>& page = layout.Page(0);
    // The second data row is placed right below the grown first one.
    EXPECT_DOUBLE_EQ(page[3].Top, page[2].Top + grown.Height);
}

TEST(ReportLayout, ABandTallerThanAPageIsSlicedBetweenLines) {
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("штрихкод%1").arg(i);
    const TReportLayout layout(samples::ArticleList(1, words.join(", ")));
    const double full = layout.Measured(2).Height;
    const double pageHeight = layout.Report().PrintableHeight();
    // 400 words make the row taller than two pages, so it must be cut at least twice.
    ASSERT_GT(full, 2 * pageHeight);
    double covered = 0;
    int slices = 0;
    for (int p = 0; p < layout.PageCount(); ++p) {
        for (const TPlacedBand& b : layout.Page(p)) {
            if (b.Band != 2)
                continue;
            // Each slice starts where the previous one ended, so together the slices cover the row
            // without gaps or overlap.
            EXPECT_DOUBLE_EQ(b.From, covered) << "slices follow each other";
            EXPECT_LE(b.Top + b.Height, pageHeight + 1e-6);
            const TCellBox& box = layout.Measured(2).Boxes[3];
            // Below the top padding PadY, a cut must fall on a multiple of LineHeight. A remainder
            // near 0 or near LineHeight both count, since rounding can land on either side.
            const double lineOffset = std::fmod(b.From - TReportLayout::PadY, box.LineHeight);
            if (b.From > 0) {
                EXPECT_NEAR(std::min(lineOffset, box.LineHeight - lineOffset), 0, 1e-6) << "cut between lines";
            }
            covered += b.Height;
            ++slices;
        }
    }
    // The slice heights add up to the measured height of the whole row.
    EXPECT_NEAR(covered, full, 1e-6);
    EXPECT_GE(slices, 3);
}

TEST(ReportLayout, SectionsRepeatTheirOwnHeaderAndKeepHeadersWithRows) {
    const TReportLayout layout(samples::ShiftSections(4, 45));
    const QList<TReportBand>& bands = layout.Report().Bands();
    // section counts the group headers placed on earlier pages, which is the number of the section
    // still running.
    int section = 0; // section of the last group header seen
    for (int p = 0; p < layout.PageCount(); ++p) {
        const QList<TPlacedBand>& page = layout.Page(p);
        const TBandKind lastKind = bands[page.last().Band].Kind;
        // No page ends with a group or column header, so no header is left without what follows it
        // on its page.
        EXPECT_NE(lastKind, TBandKind::bkGroupHeader) << p;
        EXPECT_NE(lastKind, TBandKind::bkColumnHeader) << p;
        if (p > 0) {
            const TBandKind firstKind = bands[page.first().Band].Kind;
            // A repeated band is the column header that follows its section's group header in the
            // band list. The group header itself is not repeated.
            if (page.first().Repeated) {
                // The repeated header is the one of the section that goes on.
                EXPECT_GT(page.first().Band, 0);
                EXPECT_EQ(bands[page.first().Band - 1].Kind, TBandKind::bkGroupHeader);
                EXPECT_EQ(bands[page.first().Band - 1].Cells[0].DisplayText(),
                          QStringLiteral("Номер смены: %1").arg(section));
                EXPECT_NE(bands[page[1].Band].Kind, TBandKind::bkGroupHeader);
            } else {
                // A page that repeats no header starts at a section boundary.
                EXPECT_TRUE(firstKind == TBandKind::bkGroupHeader || firstKind == TBandKind::bkGroupFooter) << p;
            }
        }
        for (const TPlacedBand& b : page) {
            if (bands[b.Band].Kind == TBandKind::bkGroupHeader)
                ++section;
        }
    }
    // All four group headers are placed, each once.
    EXPECT_EQ(section, 4);
}

TEST(ReportLayout, FindReportsThePagesOfMatchingCells) {
    const TReportLayout layout(samples::ArticleList(500));
    // The search ignores case: lowercase "товар 250" finds "Товар 250", and only that one row.
    const QList<TFindHit> hits = layout.Find(QStringLiteral("товар 250"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_GT(hits[0].Page, 0);
    EXPECT_TRUE(PageTexts(layout, hits[0].Page).contains("250"));
    // The column header text appears on every page but is found once, because repeated copies are
    // not hits.
    EXPECT_EQ(layout.Find(QStringLiteral("Наименование")).size(), 1) << "repeated headers are not hits";
    EXPECT_TRUE(layout.Find(QStringLiteral("нет такого")).isEmpty());
}

} // namespace
