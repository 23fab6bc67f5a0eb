// The sales tables and the sales report built from a merged sales list: which lines become rows,
// where returns go, prices, shift totals, removing a shift, sorting, the report's sections and its
// PDF and XLSX files.
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportSamples.h"
#include "SalesList.h"
#include "SalesReport.h"
#include "SalesTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses a test amount and dereferences the result unchecked, so every literal passed here must be
// a valid amount.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// One line of a sales list as the tests write it: a negative Code marks a return of that article,
// Zet is the shift, and Serial defaults to "S1" so that lines share one register unless a case
// says otherwise.
struct TLine {
    int32_t Code, Zet;
    const char *Count, *Sum;
    const char* Name = "";
    const char* Serial = "S1";
};

// Adds the lines in the order given, which matters because a return is matched to the first row
// added for its article; a default Currency goes in the argument between the sum and the name.
std::unique_ptr<TSalesList> List(const std::vector<TLine>& Lines) {
    auto list = std::make_unique<TSalesList>();
    for (const TLine& l : Lines)
        list->AddSale(l.Code, l.Zet, C(l.Count), C(l.Sum), Currency(), QString::fromUtf8(l.Name),
                      QString::fromUtf8(l.Serial));
    return list;
}

// A row as "zet code count/sum/price ret count/sum/price".
std::string Shown(const TSalesRow& r) {
    // The price columns hold what the tables derived, not input: count 3 and sum 10 show as price
    // 3.33.
    return QStringLiteral("%1 %2 %3/%4/%5 ret %6/%7/%8")
        .arg(r.ZetNum)
        .arg(r.Code)
        .arg(r.Count.ToString(), r.Sum.ToString(), r.Price.ToString(), r.RetCount.ToString(), r.RetSum.ToString(),
             r.RetPrice.ToString())
        .toStdString();
}

std::vector<std::string> Rows(const TSalesTables& T) {
    std::vector<std::string> rows;
    for (const TSalesRow& r : T.Rows())
        rows.push_back(Shown(r));
    return rows;
}

std::vector<std::string> ZetRows(const TSalesTables& T) {
    std::vector<std::string> rows;
    // Each zet row reads "zet sum retsum"; for TwoShifts, shift 7 sums 6 + 0 + 10 = 16 sold and 25
    // returned.
    for (const TZSumRow& r : T.ZetRows())
        rows.push_back(QStringLiteral("%1 %2 %3").arg(r.ZetNum).arg(r.Sum.ToString(), r.RetSum.ToString()).toStdString());
    return rows;
}

// Shifts 7 and 9: bread sold in both and returned in 9, milk only returned, a line whose sales
// and voids cancel out.
std::vector<TLine> TwoShifts() {
    // Code 40 has count 0, so it yields no row; the first line is shift 9's bread, so shift 9's
    // row is the one shift 9's return is matched to.
    return {{12, 9, "1", "3", "Хліб"},   {12, 7, "2", "6", "Хліб"}, {-12, 9, "1", "3", "Хліб"},
            {-30, 7, "1", "25", "Молоко"}, {40, 7, "0", "0", "Сіль"},  {5, 7, "3", "10", "Цукор"}};
}

} // namespace

// Prices are sum over count in hundredths: 10 / 3 gives 3.33, and 0.05 / 2 = 0.025 rounds to the
// even 0.02. The zet table has a row for every shift from the lowest to the highest, so in the
// two-shift case shift 8 shows "0 0" although no line names it.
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
        {"a return of another register is not put on this register's row",
         {{12, 7, "1", "3", "", "S1"}, {-12, 7, "1", "3", "", "S2"}},
         {"7 12 1/3/3 ret 0/0/0", "7 12 0/0/0 ret 1/3/3"},
         {"7 3 3"}},
    };
    // Each case fills fresh tables from a fresh list, so no case sees another's rows.
    for (const auto& c : cases) {
        auto list = List(c.lines);
        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        EXPECT_EQ(Rows(t), c.rows) << c.name;
        EXPECT_EQ(ZetRows(t), c.zetRows) << c.name;
        // The -1 asks the list for all shifts and the second argument picks returns, so the
        // tables' last totals must match the list's sold and returned totals.
        EXPECT_EQ(t.LastTotalSum, list->GetTotalSum(-1, false)) << c.name;
        EXPECT_EQ(t.LastRetTotalSum, list->GetTotalSum(-1, true)) << c.name;
    }
}

// The NUL and everything after it are dropped from the name, while the quotes and semicolon stay
// and are escaped only when the CSV is written.
TEST(SalesTables, NamesAreCutAtTheirFirstNulAndCsvFollowsTheRows) {
    TSalesList list;
    list.AddSale(7, 1, C("1.5"), C("4.5"), {}, QStringLiteral("Чай; \"Зелений\"") + QChar(u'\0') + "x",
                 QStringLiteral("ТВ00000001"));
    TSalesTables t;
    t.FillMemDSFFromSalesList(list);
    ASSERT_EQ(t.Rows().size(), 1u);
    EXPECT_EQ(t.Rows()[0].Name, QStringLiteral("Чай; \"Зелений\""));
    // The fields run serial, shift, code, the quoted name with doubled inner quotes, count with
    // three decimals, price 4.5 / 1.5 = 3.00, sum, returned count and returned sum, ending in
    // CRLF.
    EXPECT_EQ(SalesCsvText(t.Rows()),
              QStringLiteral("ТВ00000001;1;7;\"Чай; \"\"Зелений\"\"\";1.500;3.00;4.50;0.000;0.00\r\n"));
}

// Removing a shift drops its rows and its zet row but keeps the other zet rows, shift 8 included;
// the list's range covers only shifts that have lines, so removing 7 leaves 9 to 9 because shift 8
// has none.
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
    // Each case rebuilds the list and the tables, since a removal changes both.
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
        EXPECT_EQ(list->GetTotalSum(c.removed, false), Currency()) << c.removed;
        Currency shown;
        for (const TSalesRow& r : t.Rows())
            shown += r.Sum;
        // TotalSum must agree with the sum of the remaining rows' Sum fields.
        EXPECT_EQ(t.TotalSum(), shown);
    }
}

TEST(SalesTables, SortingIsStableAndByField) {
    auto list = List(TwoShifts());
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    // The same tables are sorted case after case, so each sort starts from the previous order and
    // equal keys keep it; "Sum DESC" sees sums 10, 6, 3, 0, that is code 5, shift 7's 12, shift
    // 9's 12 and 30, and "ZetNum DESC, Code" puts shift 9's 12 first, then shift 7 by code.
    const struct {
        const char* order;
        std::vector<int32_t> codes;
    } cases[] = {
        {"Code DESC", {30, 12, 12, 5}},
        {"Code", {5, 12, 12, 30}},
        {"Sum DESC", {5, 12, 12, 30}},
        {"ZetNum DESC, Code", {12, 5, 12, 30}},
        {"Name", {30, 12, 12, 5}}, // Молоко, Хліб, Хліб, Цукор
    };
    for (const auto& c : cases) {
        t.Sort(QString::fromLatin1(c.order));
        std::vector<int32_t> codes;
        for (const TSalesRow& r : t.Rows())
            codes.push_back(r.Code);
        EXPECT_EQ(codes, c.codes) << c.order;
    }
}

// With one shift the report has a title, a column header, data and a footer only; with several
// shifts, each shift from the lowest to the highest gets a group header and a group footer, and
// shift 8 gets an empty section.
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
          "G Номер смены: 8", "H Код", "F Итого:", "g ", "G Номер смены: 9", "H Код", "D 12", "F Итого:", "g "}},
    };
    for (const auto& c : cases) {
        auto list = List(c.lines);
        TSalesTables t;
        t.FillMemDSFFromSalesList(*list);
        const TReport r = TSalesReport::Build(t, *list, QStringLiteral("05/03/2024"));
        std::vector<std::string> bands;
        for (const TReportBand& b : r.Bands()) {
            // Maps a band kind's integer value to a letter in the order T, H, D, F, G, g that the
            // expected lists use, followed by the first cell's trimmed text.
            static const char kinds[] = "THDFGg";
            bands.push_back(std::string(1, kinds[static_cast<int>(b.Kind)]) + " " +
                            (b.Cells.isEmpty() ? std::string() : b.Cells[0].DisplayText().trimmed().toStdString()));
        }
        EXPECT_EQ(bands, c.bands) << c.name;
        // Both cases must give the report's fixed column widths.
        EXPECT_EQ(r.Columns(), TSalesReport::ColumnWidths);
    }
}

// Although shift 8's zet row was removed, the report still has a section for it with totals
// 0.00/0.00, and the data rows follow the tables' Code DESC order within each shift.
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
    EXPECT_EQ(footers, (QStringList{"16.00/25.00", "0.00/0.00", "3.00/3.00"}));
    EXPECT_EQ(codes, (QStringList{"30", "12", "5", "12"})); // the table's order within each shift
    // The report leaves the totals of its last section behind.
    EXPECT_EQ(t.LastTotalSum, C("3"));
}

TEST(SalesReport, PdfAndXlsxHoldTheRowsAndTotals) {
    auto list = List(TwoShifts());
    TSalesTables t;
    t.FillMemDSFFromSalesList(*list);
    const TReportLayout layout(TSalesReport::Build(t, *list, QStringLiteral("05/03/2024")));
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(layout, dir.filePath("s.pdf"), &error)) << error.toStdString();
    const QString pdf = samples::PdfText(dir.filePath("s.pdf"));
    // The PDF must show shift 8's empty section, sugar's price 10 / 3 = 3.33 and shift 7's totals.
    for (const char* expected : {"Отчет по продажам за 05/03/2024", "Номер смены: 8", "Цукор", "3.33", "Итого:",
                                 "16.00", "25.00", "Возвраты"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
    ASSERT_TRUE(TReportExport::ToXlsx(layout, dir.filePath("s.xlsx"), &error)) << error.toStdString();
    const QString strings = samples::ZipMember(dir.filePath("s.xlsx"), "xl/worksheets/sheet1.xml");
    const QString sheet = samples::ZipMember(dir.filePath("s.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(strings.contains("Номер смены: 9"));
    EXPECT_TRUE(strings.contains("Молоко"));
    EXPECT_TRUE(sheet.contains("<v>16</v>")); // shift 7's total as a number
    // A price can be written as the nearest double's full decimal form, so both spellings are
    // accepted.
    EXPECT_TRUE(sheet.contains("<v>3.33</v>") || sheet.contains("<v>3.3300000000000001</v>"));
}
