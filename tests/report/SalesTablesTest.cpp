// The sales tables and the sales report built from a merged sales list: which lines become rows,
// where returns go, prices, shift totals, removing a shift, sorting, the report's sections and its
// PDF and XLSX files.
#include "SalesTables.h"
#include "ChecksCreate.h"
#include "ExpectedSales.h"
#include "JournalGenerator.h"
#include "JournalRowSource.h"
#include "ReceiptDescription.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportSamples.h"
#include "SalesList.h"
#include "SalesReport.h"
#include "SalesService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Parses a literal through Currency::FromString and dereferences the result unchecked, so every
// literal given to it in these tests must be a valid amount.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// One sales line as AddSale takes it. A negative Code is a return of the article with the positive
// code: -30 shows up as a row for article 30 with only return figures. Count and Sum are text for
// C. Serial defaults to "S1", so every line belongs to one register unless a case sets another.
struct TLine {
    int32_t Code, Zet;
    const char *Count, *Sum;
    const char* Name = "";
    const char* Serial = "S1";
};

// Adds the lines in the order given, with a default Currency as the price argument. The order
// matters: a return goes on the first row added for its article.
std::unique_ptr<TSalesList> List(const std::vector<TLine>& Lines) {
    auto list = std::make_unique<TSalesList>();
    for (const TLine& l : Lines)
        list->AddSale(l.Code, l.Zet, C(l.Count), C(l.Sum), Currency(), QString::fromUtf8(l.Name),
                      QString::fromUtf8(l.Serial));
    return list;
}

// A row as "zet code count/sum/price ret count/sum/price".
std::string Shown(const TSalesRow& r) {
    // ZetNum and Code fill %1 and %2 through separate arg calls. The six amounts go through one
    // multi-argument arg so they fill %3 to %8 in order, giving e.g. "7 12 2/6/3 ret 1/3/3".
    return QStringLiteral("%1 %2 %3/%4/%5 ret %6/%7/%8")
        .arg(r.ZetNum)
        .arg(r.Code)
        .arg(r.Count.ToString(), r.Sum.ToString(), r.Price.ToString(), r.RetCount.ToString(), r.RetSum.ToString(),
             r.RetPrice.ToString())
        .toStdString();
}

// Flattens the article rows in the tables' current order, so the expectations also check that
// order.
std::vector<std::string> Rows(const TSalesTables& T) {
    std::vector<std::string> rows;
    for (const TSalesRow& r : T.Rows())
        rows.push_back(Shown(r));
    return rows;
}

// Each shift row as "zet sales returns". Shifts filled in between others appear with "0 0".
std::vector<std::string> ZetRows(const TSalesTables& T) {
    std::vector<std::string> rows;
    for (const TZSumRow& r : T.ZetRows())
        rows.push_back(
            QStringLiteral("%1 %2 %3").arg(r.ZetNum).arg(r.Sum.ToString(), r.RetSum.ToString()).toStdString());
    return rows;
}

// Shifts 7 and 9: bread sold in both and returned in 9, milk only returned, a line whose sales
// and voids cancel out.
std::vector<TLine> TwoShifts() {
    // Traced: shift 7 sells bread 2/6 and sugar 3/10 and takes a milk return of 25, giving the
    // panel row "7 16 25". Shift 9 sells and returns bread for 3, giving "9 3 3". The salt line
    // has count 0 and yields no row. Shift 8 has no lines but is listed because it lies between 7
    // and 9.
    return {{12, 9, "1", "3", "Хліб"},     {12, 7, "2", "6", "Хліб"}, {-12, 9, "1", "3", "Хліб"},
            {-30, 7, "1", "25", "Молоко"}, {40, 7, "0", "0", "Сіль"}, {5, 7, "3", "10", "Цукор"}};
}

} // namespace

// Each case fills fresh tables from its own list and compares the article rows, the shift rows and
// the two cached totals.
TEST(SalesTables, LinesBecomeRowsAndReturnsFindTheirArticle) {
    const struct {
        const char* name;
        std::vector<TLine> lines;
        std::vector<std::string> rows;
        std::vector<std::string> zetRows;
    } cases[] = {
        {"nothing sold", {}, {}, {}},
        {"one shift: a row per article, average prices in hundredths (ties to even)",
         {{5, 3, "3", "10"}, {6, 3, "2", "0.05"}},
         {"3 5 3/10/3.33 ret 0/0/0", "3 6 2/0.05/0.02 ret 0/0/0"},
         {"3 10.05 0"}},
        {"sold and returned in the same shift: one row",
         {{12, 7, "2", "6"}, {-12, 7, "1", "3"}},
         {"7 12 2/6/3 ret 1/3/3"},
         {"7 6 3"}},
        {"only returned: a row with the positive code and nothing sold",
         {{-30, 7, "1", "25"}},
         {"7 30 0/0/0 ret 1/25/25"},
         {"7 0 25"}},
        {"a count of 0 gives no row", {{40, 7, "0", "0"}, {41, 7, "1", "1"}}, {"7 41 1/1/1 ret 0/0/0"}, {"7 1 0"}},
        {"shifts 7 and 9: a return goes on the first row added for its article (here shift 9's), whatever the shift",
         TwoShifts(),
         {"7 5 3/10/3.33 ret 0/0/0", "7 12 2/6/3 ret 0/0/0", "7 30 0/0/0 ret 1/25/25", "9 12 1/3/3 ret 1/3/3"},
         {"7 16 25", "8 0 0", "9 3 3"}},
        {"sold in shift 7 and returned in shift 9: the return on a row of shift 9 with nothing sold",
         {{12, 7, "2", "6"}, {-12, 9, "1", "3"}},
         {"7 12 2/6/3 ret 0/0/0", "9 12 0/0/0 ret 1/3/3"},
         {"7 6 0", "8 0 0", "9 0 3"}},
        {"returned in two shifts: each return on its own shift's row",
         {{12, 7, "2", "6"}, {12, 9, "1", "3"}, {-12, 7, "1", "3"}, {-12, 9, "2", "5"}},
         {"7 12 2/6/3 ret 1/3/3", "9 12 1/3/3 ret 2/5/2.5"},
         {"7 6 3", "8 0 0", "9 3 5"}},
        {"article 0 is an article: its shift is listed like any other",
         {{0, 5, "1", "2"}, {3, 6, "1", "1"}},
         {"5 0 1/2/2 ret 0/0/0", "6 3 1/1/1 ret 0/0/0"},
         {"5 2 0", "6 1 0"}},
        {"shift numbers 99 apart: every number between is listed",
         {{1, 1, "1", "1"}, {1, 100, "1", "2"}},
         {"1 1 1/1/1 ret 0/0/0", "100 1 1/2/2 ret 0/0/0"},
         [] {
             // With shifts 1 and 100, all 100 numbers are listed: the two ends carry their sums
             // and the 98 between read "0 0".
             std::vector<std::string> all;
             for (int z = 1; z <= 100; ++z)
                 all.push_back(z == 1 ? "1 1 0" : z == 100 ? "100 2 0" : std::to_string(z) + " 0 0");
             return all;
         }()},
        {"shift numbers 100 apart or more: only the shifts there are",
         {{1, 1, "1", "1"}, {1, 101, "1", "2"}},
         {"1 1 1/1/1 ret 0/0/0", "101 1 1/2/2 ret 0/0/0"},
         {"1 1 0", "101 2 0"}},
        {"a corrupt shift number near the top of the range",
         {{1, 0, "1", "1"}, {-1, 2147483647, "1", "1"}},
         {"0 1 1/1/1 ret 0/0/0", "2147483647 1 0/0/0 ret 1/1/1"},
         {"0 1 0", "2147483647 0 1"}},
        {"a return of another register is not put on this register's row",
         {{12, 7, "1", "3", "", "S1"}, {-12, 7, "1", "3", "", "S2"}},
         {"7 12 1/3/3 ret 0/0/0", "7 12 0/0/0 ret 1/3/3"},
         {"7 3 3"}},
    };
    // GetTotalSum(-1, ...) is used here as the total over every shift. The tables' cached
    // LastTotalSum and LastRetTotalSum must equal it for sales and for returns.
    for (const auto& c : cases) {
        auto list = List(c.lines);
        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        EXPECT_EQ(Rows(t), c.rows) << c.name;
        EXPECT_EQ(ZetRows(t), c.zetRows) << c.name;
        EXPECT_EQ(t.LastTotalSum, list->GetTotalSum(-1, false)) << c.name;
        EXPECT_EQ(t.LastRetTotalSum, list->GetTotalSum(-1, true)) << c.name;
    }
}

// With grouping off, the two returns stay separate lines in the list but land on one row. Counts
// add to 3 and sums to 8, and the return price is 8/3 = 2.666…, shown as 2.67.
TEST(SalesTables, ReturnsOfOneArticleInOneShiftAddUp) {
    // Lines the list did not merge: the rebuild of one receipt keeps each line apart.
    TSalesList list;
    list.SetGroupMode(false);
    list.AddSale(12, 7, C("3"), C("9"), C("3"), QStringLiteral("Хліб"), QStringLiteral("S1"));
    list.AddSale(-12, 7, C("1"), C("3"), C("3"), QStringLiteral("Хліб"), QStringLiteral("S1"));
    list.AddSale(-12, 7, C("2"), C("5"), C("2.5"), QStringLiteral("Хліб"), QStringLiteral("S1"));
    TSalesTables t;
    t.FillMemDSFFromSalesList(list);
    EXPECT_EQ(Rows(t), std::vector<std::string>{"7 12 3/9/3 ret 3/8/2.67"});
}

// The name holds a semicolon and quotes, then a NUL followed by "x". Only the text before the NUL
// is kept.
TEST(SalesTables, NamesAreCutAtTheirFirstNulAndCsvFollowsTheRows) {
    TSalesList list;
    list.AddSale(7, 1, C("1.5"), C("4.5"), {}, QStringLiteral("Чай; \"Зелений\"") + QChar(u'\0') + "x",
                 QStringLiteral("ТВ00000001"));
    TSalesTables t;
    t.FillMemDSFFromSalesList(list);
    ASSERT_EQ(t.Rows().size(), 1u);
    EXPECT_EQ(t.Rows()[0].Name, QStringLiteral("Чай; \"Зелений\""));
    // The CSV wraps the name in quotes and doubles its inner quotes. Counts get three decimals and
    // amounts two; the price 4.5/1.5 shows as 3.00. The line ends in CRLF.
    EXPECT_EQ(SalesCsvText(t.Rows()),
              QStringLiteral("ТВ00000001;1;7;\"Чай; \"\"Зелений\"\"\";1.500;3.00;4.50;0.000;0.00\r\n"));
}

// Each case rebuilds TwoShifts and removes one shift: 7, the empty 8, or 9. The shift panel loses
// that shift, and the list's range shrinks to the shifts with lines. Removing 8 leaves the range
// 7..9. Removing 7 still leaves shift 8 listed in the panel.
TEST(SalesTables, RemovingAShiftLeavesBothTablesAndTheTotals) {
    const struct {
        int32_t removed;
        std::vector<std::string> zetRows;
        int32_t minZ, maxZ;
    } cases[] = {
        {7, {"8 0 0", "9 3 3"}, 9, 9},
        {8, {"7 16 25", "9 3 3"}, 7, 9},
        {9, {"7 16 25", "8 0 0"}, 7, 7},
    };
    for (const auto& c : cases) {
        auto list = List(TwoShifts());
        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        t.DeleteZetNumFromSalesDS(c.removed, *list);
        for (const TSalesRow& r : t.Rows())
            EXPECT_NE(r.ZetNum, c.removed);
        EXPECT_EQ(ZetRows(t), c.zetRows) << c.removed;
        int32_t minZ = 0, maxZ = 0;
        list->GetMinMaxZetNum(minZ, maxZ);
        EXPECT_EQ(minZ, c.minZ) << c.removed;
        EXPECT_EQ(maxZ, c.maxZ) << c.removed;
        // After removal the list holds no sales for that shift.
        EXPECT_EQ(list->GetTotalSum(c.removed, false), Currency()) << c.removed;
        Currency shown;
        for (const TSalesRow& r : t.Rows())
            shown += r.Sum;
        // TotalSum must be the sum of the remaining rows' Sum, not a figure left over from before
        // the removal.
        EXPECT_EQ(t.TotalSum(), shown);
    }
}

// Shift 6 holds a sale and a return of article 3. After it is removed the returns total drops to 0
// and the sales total to 2+1 = 3.
TEST(SalesTables, ARemovedShiftGoesAndAShiftOfArticleZeroStays) {
    // Shift 5 sold article 0 only; removing shift 6 leaves it in the panel, the range and the report.
    auto list = List({{0, 5, "1", "2"}, {3, 6, "1", "1"}, {-3, 6, "1", "1"}, {3, 7, "1", "1"}});
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    t.DeleteZetNumFromSalesDS(6, *list);
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"5 0 1/2/2 ret 0/0/0", "7 3 1/1/1 ret 0/0/0"}));
    EXPECT_EQ(ZetRows(t), (std::vector<std::string>{"5 2 0", "7 1 0"}));
    int32_t minZ = 0, maxZ = 0;
    list->GetMinMaxZetNum(minZ, maxZ);
    EXPECT_EQ(minZ, 5);
    EXPECT_EQ(maxZ, 7);
    QStringList sections;
    // The report is built from the tables and the list after the removal.
    const TReport report = TSalesReport::Build(t, *list, QStringLiteral("05/03/2024"));
    for (const TReportBand& b : report.Bands())
        if (b.Kind == TBandKind::bkGroupHeader)
            sections << b.Cells[0].DisplayText();
    // The report still makes a header for each number from 5 to 7, including the removed 6.
    EXPECT_EQ(sections, (QStringList{"Номер смены: 5", "Номер смены: 6", "Номер смены: 7"}));
    EXPECT_EQ(list->GetTotalSum(-1, false), C("3"));
    EXPECT_EQ(list->GetTotalSum(-1, true), C("0"));
}

// The cases share one table and sort it in sequence, so each sort starts from the order left by
// the previous one. Keys are comma-separated field names with an optional DESC. "Sum DESC" orders
// 10, 6, 3, 0 as 5, 12, 12, 30.
TEST(SalesTables, SortingIsStableAndByField) {
    auto list = List(TwoShifts());
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    const struct {
        const char* order;
        std::vector<int32_t> codes;
    } cases[] = {
        {"Code DESC", {30, 12, 12, 5}},         {"Code", {5, 12, 12, 30}}, {"Sum DESC", {5, 12, 12, 30}},
        {"ZetNum DESC, Code", {12, 5, 12, 30}}, {"Name", {30, 12, 12, 5}}, // Молоко, Хліб, Хліб, Цукор
    };
    for (const auto& c : cases) {
        // Sort rearranges the table's rows in place; the check reads only the codes afterwards.
        t.Sort(QString::fromLatin1(c.order));
        std::vector<int32_t> codes;
        for (const TSalesRow& r : t.Rows())
            codes.push_back(r.Code);
        EXPECT_EQ(codes, c.codes) << c.order;
    }
}

// Each band is reduced to a kind letter and its trimmed first cell. With one shift there are no
// shift headers. With several, each shift gets a header, a column header, its rows, a footer and a
// closing band, then a footer for the whole period.
TEST(SalesReport, SectionsPerShiftInTheTablesOrder) {
    const struct {
        const char* name;
        std::vector<TLine> lines;
        std::vector<std::string> bands; // kind letter and first cell
    } cases[] = {
        {"one shift: no shift headers",
         {{5, 3, "3", "10"}, {-6, 3, "1", "2"}},
         {"T Отчет по продажам за 05/03/2024", "H Код", "D 5", "D 6", "F Итого:"}},
        {"shifts 7 and 9: three sections, shift 8 empty",
         TwoShifts(),
         {"T Отчет по продажам за 05/03/2024", "G Номер смены: 7", "H Код", "D 5", "D 12", "D 30", "F Итого:", "g ",
          "G Номер смены: 8", "H Код", "F Итого:", "g ", "G Номер смены: 9", "H Код", "D 12", "F Итого:", "g ",
          "F Итого за период:"}},
        {"a Z counter reset in the range: a section per shift there is, none between",
         {{5, 4000, "1", "1"}, {6, 1, "1", "1"}, {-6, 2, "1", "1"}},
         {"T Отчет по продажам за 05/03/2024", "G Номер смены: 1", "H Код", "D 6", "F Итого:", "g ", "G Номер смены: 2",
          "H Код", "D 6", "F Итого:", "g ", "G Номер смены: 4000", "H Код", "D 5", "F Итого:", "g ",
          "F Итого за период:"}},
    };
    for (const auto& c : cases) {
        auto list = List(c.lines);
        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        const TReport r = TSalesReport::Build(t, *list, QStringLiteral("05/03/2024"));
        std::vector<std::string> bands;
        for (const TReportBand& b : r.Bands()) {
            // The letter is picked by the band kind's integer value. The string's letters must
            // stay in the same order as the values used in the expectations, where "G" is a shift
            // header and "g" the band after each section.
            static const char kinds[] = "THDFGg";
            bands.push_back(std::string(1, kinds[static_cast<int>(b.Kind)]) + " " +
                            (b.Cells.isEmpty() ? std::string() : b.Cells[0].DisplayText().trimmed().toStdString()));
        }
        EXPECT_EQ(bands, c.bands) << c.name;
        // Every built report carries the fixed column widths, whatever its content.
        EXPECT_EQ(r.Columns(), TSalesReport::ColumnWidths);
    }
}

// The empty shift 8 is removed and the rows are sorted by code descending before the report is
// built over a date range.
TEST(SalesReport, TotalsFollowTheSectionAndARemovedShiftLeavesAnEmptyOne) {
    auto list = List(TwoShifts());
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    t.DeleteZetNumFromSalesDS(8, *list);
    t.Sort(QStringLiteral("Code DESC"));
    const TReport r = TSalesReport::Build(t, *list, QStringLiteral("01/03/2024 - 05/03/2024"));
    QStringList footers, codes;
    for (const TReportBand& b : r.Bands()) {
        if (b.Kind == TBandKind::bkFooter)
            footers << b.Cells[1].DisplayText().trimmed() + "/" + b.Cells[3].DisplayText().trimmed();
        if (b.Kind == TBandKind::bkData)
            codes << b.Cells[0].DisplayText();
    }
    EXPECT_EQ(r.Bands()[0].Cells[0].DisplayText(), "Отчет по продажам за 01/03/2024 - 05/03/2024");
    // Each shift's total, then the period's.
    EXPECT_EQ(footers, (QStringList{"16.00/25.00", "0.00/0.00", "3.00/3.00", "19.00/28.00"}));
    EXPECT_EQ(codes, (QStringList{"30", "12", "5", "12"})); // the table's order within each shift
    // The report only reads: the tables keep their rows, order and totals.
    const TSalesTables before = t;
    TSalesReport::Build(t, *list, QStringLiteral("05/03/2024"));
    EXPECT_EQ(t.Rows(), before.Rows());
    EXPECT_EQ(t.ZetRows(), before.ZetRows());
    EXPECT_EQ(t.LastTotalSum, before.LastTotalSum);
    EXPECT_EQ(t.LastRetTotalSum, before.LastRetTotalSum);
}

// Exports one built layout to both formats and checks that shift headers, names, a derived price
// (10/3 = 3.33), totals and the returns column text reach the files.
TEST(SalesReport, PdfAndXlsxHoldTheRowsAndTotals) {
    auto list = List(TwoShifts());
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    const TReportLayout layout(TSalesReport::Build(t, *list, QStringLiteral("05/03/2024")));
    // The temporary directory and both files are removed when it goes out of scope.
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(layout, dir.filePath("s.pdf"), &error)) << error.toStdString();
    const QString pdf = samples::PdfText(dir.filePath("s.pdf"));
    for (const char* expected :
         {"Отчет по продажам за 05/03/2024", "Номер смены: 8", "Цукор", "3.33", "Итого:", "16.00", "25.00", "Возвраты"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
    ASSERT_TRUE(TReportExport::ToXlsx(layout, dir.filePath("s.xlsx"), &error)) << error.toStdString();
    const QString strings = samples::ZipMember(dir.filePath("s.xlsx"), "xl/worksheets/sheet1.xml");
    const QString sheet = samples::ZipMember(dir.filePath("s.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(strings.contains("Номер смены: 9"));
    EXPECT_TRUE(strings.contains("Молоко"));
    // Shift 7's sales total 16 is written as a numeric cell. 3.33 may be written as the shortest
    // form or with full double precision.
    EXPECT_TRUE(sheet.contains("<v>16</v>")); // shift 7's total as a number
    EXPECT_TRUE(sheet.contains("<v>3.33</v>") || sheet.contains("<v>3.3300000000000001</v>"));
}

namespace {

// The rows the journal writer wrote, handed to the rebuild as the database would hand them.
class TWrittenRows : public IJournalRowSource {
public:
    // Hands out the written rows one at a time in their order, copying only DocNum, RecNum and
    // TransString. Next returns false once FNext reaches the end and keeps returning false after
    // that.
    explicit TWrittenRows(QList<jw::TJournalRow> Rows) : FRows(std::move(Rows)) {}
    bool Next(TJournalRowData& Row) override {
        if (FNext >= FRows.size())
            return false;
        const jw::TJournalRow& r = FRows[FNext++];
        Row.DocNum = r.DocNum;
        Row.RecNum = r.RecNum;
        Row.TransString = r.TransString;
        return true;
    }

private:
    QList<jw::TJournalRow> FRows;
    qsizetype FNext = 0;
};

using TPerShift = std::map<int32_t, int64_t>; // shift -> ten-thousandths

// Zero values are skipped, so a shift with no returns never becomes a key. These maps can then be
// compared directly with the expected map, which also leaves out zero sums.
void AddTo(TPerShift& M, int32_t Zet, Currency Value) {
    if (!Value.IsZero())
        M[Zet] += Value.Raw();
}

// Each view's returns per shift, rows of shifts without returns left out.
struct TViews {
    // Returns per shift as each view sees them. Grid comes from the article rows and Panel from
    // the shift rows. Csv reads field 8 keyed by field 1. ReportRows reads data cell 6, and
    // ReportFooters reads each shift footer's cell 3.
    TPerShift Grid, Panel, Csv, ReportRows, ReportFooters;
    Currency Footer;
    Currency ReportPeriod; // the report's total of the period
};

// Gathers the returns from the grid, panel, footer, CSV and report, so one test can compare all
// views against the journal.
TViews ReturnsInEveryView(TSalesTables& T, const TSalesList& List) {
    TViews v;
    for (const TSalesRow& r : T.Rows())
        AddTo(v.Grid, r.ZetNum, r.RetSum);
    for (const TZSumRow& r : T.ZetRows())
        AddTo(v.Panel, r.ZetNum, r.RetSum);
    v.Footer = T.TotalRetSum();
    // Empty parts are dropped, so the trailing CRLF adds no line.
    for (const QString& line : SalesCsvText(T.Rows()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u';');
        AddTo(v.Csv, f[1].toInt(), *Currency::FromString(f[8]));
    }
    const std::vector<TSalesRow> rows = T.Rows();
    // A report of one shift has no shift headers, so data rows are credited to the first row's
    // shift until a header says otherwise.
    int32_t section = rows.empty() ? 0 : rows.front().ZetNum;
    const TReport report = TSalesReport::Build(T, List, QStringLiteral("05/03/2024"));
    for (const TReportBand& b : report.Bands()) {
        if (b.Kind == TBandKind::bkGroupHeader)
            section = b.Cells[0].DisplayText().section(u' ', -1).toInt();
        if (b.Kind == TBandKind::bkData)
            AddTo(v.ReportRows, section, *Currency::FromString(b.Cells[6].DisplayText().trimmed()));
        // The period footer is recognised by its first cell's text. Every other footer is a shift
        // total credited to the current section.
        if (b.Kind == TBandKind::bkFooter && b.Cells[0].DisplayText() == QStringLiteral("Итого за период:"))
            v.ReportPeriod = *Currency::FromString(b.Cells[3].DisplayText().trimmed());
        else if (b.Kind == TBandKind::bkFooter)
            AddTo(v.ReportFooters, section, *Currency::FromString(b.Cells[3].DisplayText().trimmed()));
    }
    return v;
}

// Rounded to hundredths as the CSV and the report show amounts.
TPerShift Hundredths(const TPerShift& M) {
    // Rounds each shift's sum to two decimals; a shift whose sum rounds to zero is dropped by
    // AddTo.
    TPerShift out;
    for (const auto& [z, v] : M)
        AddTo(out, z, Currency::FromRaw(v).Rounded(2));
    return out;
}

} // namespace

// Journals from seeded generators are written out, rebuilt into a sales list, and the returns are
// checked in every view against totals kept while writing. Then one shift is removed and the
// remaining views are checked again.
TEST(SalesViews, ReturnsAgreeInEveryViewWithTheJournalAndRemovingAShiftTakesOnlyItsOwn) {
    const struct {
        uint32_t seed;
        int receiptsPerShift;
        int shiftsPerDay;
    } cases[] = {{11, 12, 3}, {12, 30, 2}, {13, 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        jw::TGeneratorOptions o;
        o.Seed = c.seed;
        o.Receipts = 240;
        o.ReceiptsPerShift = c.receiptsPerShift;
        o.ShiftsPerDay = c.shiftsPerDay;
        o.Articles = 12; // few articles: many are sold in one shift and returned in another
        jw::TJournalGenerator generator(o);
        QList<jw::TJournalRow> written;
        TExpectedSales expected;
        // Operation numbers continue across documents: each document advances the counter by the
        // number of records it wrote.
        uint16_t operation = 1;
        while (auto d = generator.Next()) {
            const jw::TJournalDocument doc = jw::WriteDocument(*d, operation);
            operation += static_cast<uint16_t>(doc.Records().size());
            written += doc.Rows(QStringLiteral("S1"));
            expected.AddDocument(*d, doc);
        }
        TChecksCreate checks;
        TWrittenRows source(written);
        // Rebuilds the sales list from the written rows for register S1, as it would be from
        // stored journal rows.
        const std::unique_ptr<TSalesList> list = checks.Rebuild(source, QStringLiteral("S1"));
        TPerShift want;
        int64_t wantTotal = 0;
        // Only entries whose key has second set and a nonzero sum are kept. These are compared
        // with the return sums of the views, in raw units.
        for (const auto& [key, sum] : expected.ShiftTotals)
            if (key.second && sum != 0) {
                want[key.first] += sum;
                wantTotal += sum;
            }
        // Fewer than four shifts with returns would make the removal and cross-shift checks weak,
        // so the case stops.
        ASSERT_GT(want.size(), 3u);

        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        // Articles returned in a shift after the first one they have a row in.
        std::map<int32_t, int32_t> firstShift;
        // Finds each article's lowest shift among its rows.
        for (const TSalesRow& r : t.Rows())
            if (!firstShift.count(r.Code) || r.ZetNum < firstShift[r.Code])
                firstShift[r.Code] = r.ZetNum;
        int later = 0;
        for (const TSalesRow& r : t.Rows())
            later += !r.RetSum.IsZero() && r.ZetNum != firstShift[r.Code];
        // At least one return must sit on a row of a later shift than the article's first, so the
        // cross-shift placement is exercised.
        EXPECT_GT(later, 0);

        const TViews v = ReturnsInEveryView(t, *list);
        EXPECT_EQ(v.Grid, want);
        EXPECT_EQ(v.Panel, want);
        EXPECT_EQ(v.Footer.Raw(), wantTotal);
        EXPECT_EQ(list->GetTotalSum(-1, true).Raw(), wantTotal);
        EXPECT_EQ(v.ReportFooters, Hundredths(want));
        EXPECT_EQ(v.ReportPeriod, Currency::FromRaw(wantTotal).Rounded(2));
        // Rows are shown in hundredths each; their sums stay within half a kopeck a row of the shift's.
        for (const TPerShift* shown : {&v.Csv, &v.ReportRows}) {
            EXPECT_EQ(shown->size(), want.size());
            for (const auto& [z, sum] : want)
                EXPECT_LE(std::abs(shown->count(z) ? shown->at(z) - sum : sum), 50 * 40) << z;
        }

        // Removing a shift takes its own sales and returns and nothing of the others.
        const int32_t removed = std::next(want.begin(), static_cast<long>(want.size() / 2))->first;
        // The rows of every other shift in their current order; the removal must leave exactly
        // these, unchanged and in order.
        std::vector<TSalesRow> others;
        for (const TSalesRow& r : t.Rows())
            if (r.ZetNum != removed)
                others.push_back(r);
        t.DeleteZetNumFromSalesDS(removed, *list);
        EXPECT_EQ(t.Rows(), others);
        TPerShift left = want;
        left.erase(removed);
        const TViews after = ReturnsInEveryView(t, *list);
        EXPECT_EQ(after.Grid, left);
        EXPECT_EQ(after.Panel, left);
        EXPECT_EQ(after.ReportFooters, Hundredths(left));
        int64_t leftTotal = 0;
        for (const auto& [z, sum] : left)
            leftTotal += sum;
        EXPECT_EQ(after.ReportPeriod, Currency::FromRaw(leftTotal).Rounded(2));
        // Both totals of the removed shift must be zero in the list, not only in the tables.
        EXPECT_EQ(list->GetTotalSum(removed, true), Currency());
        EXPECT_EQ(list->GetTotalSum(removed, false), Currency());
    }
}

// Checks the warning's first line, its last line and its line count as the number of receipts and
// the listing limit vary. Receipt i has number i*10, and its line sum 3.00 differs from its
// receipt total 3.01.
TEST(SalesMessages, TheMismatchWarningNamesTheFirstTenReceiptsAndCountsTheRest) {
    auto receipts = [](int n) {
        std::vector<TReceiptMismatch> m;
        for (int i = 1; i <= n; ++i)
            m.push_back({QStringLiteral("ТВ00000077"), static_cast<uint32_t>(i * 10), C("3"), C("3.01")});
        return m;
    };
    // The text's first line must always be this heading.
    const QString warning = salesmessages::SumMismatch;
    const struct {
        int receipts;
        int listed;
        QString last; // the text's last line
        int lines;
    } cases[] = {
        {1, 10, QStringLiteral("Чек № 10: по строкам 3.00, итог чека 3.01"), 2},
        {10, 10, QStringLiteral("Чек № 100: по строкам 3.00, итог чека 3.01"), 11},
        {12, 10, QStringLiteral("и ещё 2"), 12},
        {12, std::numeric_limits<int>::max(), QStringLiteral("Чек № 120: по строкам 3.00, итог чека 3.01"), 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receipts);
        // Traced: 12 receipts with a limit of 10 give the heading, 10 receipt lines and one "and 2
        // more" line, 12 lines in all. With no effective limit all 12 are named, giving 13 lines.
        const QStringList lines = salesmessages::SumMismatchText(receipts(c.receipts), c.listed).split(u'\n');
        EXPECT_EQ(lines.first(), warning);
        EXPECT_EQ(lines.last(), c.last);
        EXPECT_EQ(lines.size(), c.lines);
    }
    // A total below zero and kopecks keep their sign and two decimals.
    EXPECT_EQ(salesmessages::MismatchLine({QString(), 7, C("-1.5"), C("0")}),
              QStringLiteral("Чек № 7: по строкам -1.50, итог чека 0.00"));
    // The sales of several registers name each receipt's register: by the name the owner gave it,
    // by its serial number without one; the sales of one register need no name.
    const QList<TSalesRegister> one{{QStringLiteral("Касса 1"), QStringLiteral("ТВ00000077")}};
    // The second register has no name, so its lines fall back to its serial number.
    const QList<TSalesRegister> two{one.front(), {QString(), QStringLiteral("ТВ00000078")}};
    const struct {
        const char* serial;
        QList<TSalesRegister> registers;
        const char* line;
    } named[] = {
        {"ТВ00000077", two, "ЭККА \"Касса 1\", чек № 6: по строкам 3.00, итог чека 3.01"},
        {"ТВ00000078", two, "ЭККА ТВ00000078, чек № 6: по строкам 3.00, итог чека 3.01"},
        {"ТВ00000077", one, "Чек № 6: по строкам 3.00, итог чека 3.01"},
    };
    // Each receipt builds one line on its own. The same line must also end the full warning text
    // built from that receipt and the register list.
    for (const auto& n : named) {
        const TReceiptMismatch m{QString::fromUtf8(n.serial), 6, C("3"), C("3.01")};
        EXPECT_EQ(salesmessages::MismatchLine(m, n.registers), QString::fromUtf8(n.line));
        EXPECT_EQ(salesmessages::SumMismatchText({m}, 10, n.registers).split(u'\n').last(), QString::fromUtf8(n.line));
    }
}
