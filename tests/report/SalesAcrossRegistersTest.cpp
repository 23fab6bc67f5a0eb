// Sales of several registers put together from their stored journals, and the sums per day, week,
// month, hour and department, against what each register's own sales and the journal writer's
// descriptions add up to.
#include "ExpectedSales.h"
#include "FormatSettings.h"
#include "JournalStore.h"
#include "RecordingNotifier.h"
#include "SalesReport.h"
#include "SalesService.h"
#include "SalesSums.h"
#include "TvRROInit.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

const QString SerialA = QStringLiteral("ТЗ00000001");
const QString SerialB = QStringLiteral("ТЗ00000002");
const QDate First(2024, 3, 1);

// The department an article is sold in: one per article, several in a journal.
uint8_t DepartmentOf(int64_t Code) {
    return static_cast<uint8_t>(static_cast<uint32_t>(Code) % 4 + 1);
}

// A generated journal whose articles sit in departments, stored under Serial; its descriptions
// are kept for working out what it adds up to.
struct TGenerated {
    std::vector<jw::TDocumentDescription> Documents;
    std::vector<jw::TJournalDocument> Written;
};

TGenerated Generate(TJournalStore& Store, const QString& Serial, uint32_t Seed, int Receipts) {
    jw::TGeneratorOptions o;
    o.Seed = Seed;
    o.Receipts = Receipts;
    o.ReceiptsPerShift = 190; // a shift runs from 8:00 past 9:00: receipts of two hours
    o.FirstDay = First;
    o.Articles = 40;
    jw::TJournalGenerator generator(o);
    TGenerated g;
    uint16_t operation = 1;
    while (std::optional<jw::TDocumentDescription> d = generator.Next()) {
        for (jw::TReceiptStep& s : d->Steps)
            s.Line.Dep = DepartmentOf(s.Line.Code);
        g.Written.push_back(jw::WriteDocument(*d, operation));
        operation += static_cast<uint16_t>(g.Written.back().Records().size());
        Store.Add(g.Written.back(), Serial);
        g.Documents.push_back(*d);
    }
    return g;
}

class SalesAcrossRegisters : public ::testing::Test {
protected:
    void SetUp() override { Service.SetDBName(Store.Path()); }
    TSalesResult Compute(const QList<TSalesRegister>& Registers, const QDate& Last) {
        return Service.ComputeSales({First, Last, Registers});
    }

    TJournalStore Store;
    TRecordingNotifier Notifier;
    TTvRROInit Service{Notifier};
};

struct TTotals {
    Currency Sum, RetSum;
    bool operator==(const TTotals&) const = default;
};

TTotals Of(const TSalesList& List) {
    return {List.GetTotalSum(-1, false), List.GetTotalSum(-1, true)};
}

// The footers of a report by their caption: "Итого по ЭККА ...:", "Итого за период:".
std::map<QString, Currency> Footers(const TReport& Report, int SumCell) {
    std::map<QString, Currency> footers;
    for (const TReportBand& b : Report.Bands())
        if (b.Kind == TBandKind::bkFooter && b.Cells[0].DisplayText().startsWith(QStringLiteral("Итого ")))
            footers[b.Cells[0].DisplayText()] = *Currency::FromString(b.Cells[SumCell].DisplayText().trimmed());
    return footers;
}

} // namespace

TEST_F(SalesAcrossRegisters, SubtotalsAndTotalAreTheSumsOfEachRegistersOwnSales) {
    Generate(Store, SerialA, 11, 300);
    Generate(Store, SerialB, 12, 200);
    const QDate last = First.addDays(3);
    const TSalesRegister a{QStringLiteral("Касса 1"), SerialA}, b{QStringLiteral("Касса 2"), SerialB};
    const TSalesResult onlyA = Compute({a}, last), onlyB = Compute({b}, last), both = Compute({a, b}, last);
    ASSERT_EQ(both.Code, TSalesCode::scSales);
    ASSERT_TRUE(Of(*onlyA.List).Sum.Raw() > 0 && Of(*onlyB.List).Sum.Raw() > 0);

    // The table: each register's rows, its name beside its serial; the totals add up.
    EXPECT_TRUE(both.Tables.SeveralRegisters());
    EXPECT_EQ(both.Tables.Rows().size(), onlyA.Tables.Rows().size() + onlyB.Tables.Rows().size());
    EXPECT_EQ(Of(*both.List),
              (TTotals{Of(*onlyA.List).Sum + Of(*onlyB.List).Sum, Of(*onlyA.List).RetSum + Of(*onlyB.List).RetSum}));
    for (const TSalesRow& r : both.Tables.Rows())
        EXPECT_EQ(r.Register, r.Serial == SerialA ? a.Name : b.Name) << r.Serial.toStdString();
    EXPECT_EQ(both.Tables.TotalSum(), onlyA.Tables.TotalSum() + onlyB.Tables.TotalSum());
    // The totals the service adds up: each register's, in the order asked, are its own sales'
    // total; one register alone has only the total of all.
    ASSERT_EQ(both.RegisterTotals.size(), 2u);
    for (const auto& [total, own, reg] :
         {std::tuple{both.RegisterTotals[0], &onlyA, a}, std::tuple{both.RegisterTotals[1], &onlyB, b}}) {
        EXPECT_EQ(total.Register, reg);
        EXPECT_EQ((std::vector{total.Count, total.Sum, total.RetCount, total.RetSum}),
                  (std::vector{own->Total.Count, own->Total.Sum, own->Total.RetCount, own->Total.RetSum}));
        EXPECT_TRUE(own->RegisterTotals.empty());
    }
    EXPECT_EQ(onlyA.Total.Sum, onlyA.Tables.TotalSum());
    EXPECT_EQ(both.Total.Sum, onlyA.Total.Sum + onlyB.Total.Sum);
    EXPECT_EQ(both.Total.RetCount, onlyA.Total.RetCount + onlyB.Total.RetCount);

    // The shift table: each register's own shifts, numbers alike in both kept apart.
    std::vector<TZSumRow> expectedShifts;
    for (const auto& [reg, own] : {std::pair{a, &onlyA}, std::pair{b, &onlyB}})
        for (TZSumRow r : own->Tables.ZetRows()) {
            r.Serial = reg.Serial;
            r.Register = reg.Name;
            expectedShifts.push_back(r);
        }
    EXPECT_EQ(both.Tables.ZetRows(), expectedShifts);

    // The report: a subtotal per register equal to its own report's total, then the period's.
    const std::map<QString, Currency> footers = Footers(TSalesReport::Build(both.Tables, *both.List, "x"), 1);
    const auto ownTotal = [](const TSalesResult& R) {
        return Footers(TSalesReport::Build(R.Tables, *R.List, "x"), 1).at(QStringLiteral("Итого за период:"));
    };
    EXPECT_EQ(footers.at(QStringLiteral("Итого по ЭККА Касса 1:")), ownTotal(onlyA));
    EXPECT_EQ(footers.at(QStringLiteral("Итого по ЭККА Касса 2:")), ownTotal(onlyB));
    EXPECT_EQ(footers.at(QStringLiteral("Итого за период:")), ownTotal(onlyA) + ownTotal(onlyB));

    // The view of the days: subtotals per register and all of them, the same sums.
    const std::map<QString, Currency> days =
        Footers(TSalesReport::BuildSums(both.Sums, both.Tables.Registers(), TSalesBy::sbDay, First, last, "x"), 3);
    // (the report shows amounts in hundredths)
    EXPECT_EQ(days.at(QStringLiteral("Итого по ЭККА Касса 1:")), Of(*onlyA.List).Sum.Rounded(2));
    EXPECT_EQ(days.at(QStringLiteral("Итого за период:")), Of(*both.List).Sum.Rounded(2));

    // The CSV names the register of every row.
    for (const QString& line :
         SalesCsvText(both.Tables.Rows(), true).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u';');
        ASSERT_EQ(f.size(), 10);
        EXPECT_EQ(f[9], f[0] == SerialA ? QStringLiteral("\"Касса 1\"") : QStringLiteral("\"Касса 2\""));
    }

    // Removing shift 1 of one register leaves shift 1 of the other.
    TSalesResult removed = Compute({a, b}, last);
    removed.Tables.DeleteZetNumFromSalesDS(1, *removed.List, SerialA);
    Currency bShift1;
    for (const TZSumRow& r : onlyB.Tables.ZetRows())
        if (r.ZetNum == 1)
            bShift1 = r.Sum;
    EXPECT_EQ(removed.List->GetTotalSum(1, false), bShift1);
    for (const TSalesRow& r : removed.Tables.Rows())
        EXPECT_FALSE(r.Serial == SerialA && r.ZetNum == 1);
}

// Every view of a generated journal against the journal writer's own descriptions: each receipt's
// lines worked out from what the cashier did, put on its day, hour and departments.
TEST_F(SalesAcrossRegisters, ViewsMatchTheJournalWritersTotals) {
    const TGenerated g = Generate(Store, SerialA, 5, 600);
    const QDate last = First.addDays(5); // a range longer than the journal: days without sales too
    const TSalesResult sales = Compute({{QStringLiteral("Касса 1"), SerialA}}, last);
    ASSERT_EQ(sales.Code, TSalesCode::scSales);

    struct TExpectedRow {
        int64_t Count = 0, Sum = 0, RetCount = 0, RetSum = 0;
        int Receipts = 0;
    };
    const struct {
        TSalesBy By;
        const char* Name;
        // The row a line of a receipt goes to, by the receipt's time and the line's article code.
        std::function<int64_t(const QDateTime&, int32_t)> Row;
    } cases[] = {
        {TSalesBy::sbDay, "day", [](const QDateTime& t, int32_t) { return t.date().toJulianDay(); }},
        {TSalesBy::sbWeek, "week",
         [](const QDateTime& t, int32_t) { return t.date().toJulianDay() - t.date().dayOfWeek() + 1; }},
        {TSalesBy::sbMonth, "month",
         [](const QDateTime& t, int32_t) { return int64_t(t.date().year()) * 12 + t.date().month() - 1; }},
        {TSalesBy::sbHour, "hour", [](const QDateTime& t, int32_t) { return int64_t(t.time().hour()); }},
        {TSalesBy::sbDepartment, "department",
         [](const QDateTime&, int32_t code) { return int64_t(DepartmentOf(code < 0 ? -int64_t(code) : code)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<int64_t, TExpectedRow> expected;
        for (size_t i = 0; i < g.Documents.size(); ++i) {
            TExpectedSales receipt;
            receipt.AddDocument(g.Documents[i], g.Written[i]);
            std::set<int64_t> rowsOfReceipt;
            for (const TExpectedSales::Total& line : receipt.Lines) {
                const int64_t row = c.Row(g.Documents[i].When, line.Code);
                TExpectedRow& e = expected[row];
                (line.Code < 0 ? e.RetCount : e.Count) += line.Count;
                (line.Code < 0 ? e.RetSum : e.Sum) += line.Sum;
                if (rowsOfReceipt.insert(row).second)
                    ++e.Receipts;
            }
        }
        std::map<int64_t, TExpectedRow> shown;
        for (const TSalesSumRow& r : sales.Sums.Rows(c.By, First, last)) {
            ASSERT_FALSE(shown.contains(r.Order));
            shown[r.Order] = {r.Count.Raw(), r.Sum.Raw(), r.RetCount.Raw(), r.RetSum.Raw(), r.Receipts};
        }
        for (const auto& [row, e] : expected) {
            SCOPED_TRACE(row);
            ASSERT_TRUE(shown.contains(row));
            const TExpectedRow& s = shown[row];
            EXPECT_EQ(s.Count, e.Count);
            EXPECT_EQ(s.Sum, e.Sum);
            EXPECT_EQ(s.RetCount, e.RetCount);
            EXPECT_EQ(s.RetSum, e.RetSum);
            EXPECT_EQ(s.Receipts, e.Receipts);
        }
        // Rows beyond the journal's are empty: days of the range without sales, hours between.
        for (const auto& [row, s] : shown) {
            if (!expected.contains(row)) {
                EXPECT_TRUE(s.Sum == 0 && s.Count == 0 && s.Receipts == 0 && s.RetSum == 0) << row;
            }
        }
        // The days are every day of the range.
        if (c.By == TSalesBy::sbDay) {
            EXPECT_EQ(shown.size(), size_t(First.daysTo(last) + 1));
        }
        // Every view adds up to the period's total.
        EXPECT_EQ(SalesSumTotal(sales.Sums.Rows(c.By, First, last)).Sum, sales.List->GetTotalSum(-1, false));
    }
    // The journal has what the views split: several hours and departments, returns.
    EXPECT_GE(sales.Sums.Rows(TSalesBy::sbHour, First, last).size(), 2u);
    EXPECT_EQ(sales.Sums.Rows(TSalesBy::sbDepartment, First, last).size(), 4u);
    EXPECT_GT(sales.List->GetTotalSum(-1, true).Raw(), 0);
}

TEST(SalesSums, ViewNamesAndRowTexts) {
    const struct {
        const char* Word;
        std::optional<TSalesBy> By;
    } names[] = {{"day", TSalesBy::sbDay},
                 {"Week", TSalesBy::sbWeek},
                 {"month", TSalesBy::sbMonth},
                 {"hour", TSalesBy::sbHour},
                 {"department", TSalesBy::sbDepartment},
                 {"dept", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& n : names)
        EXPECT_EQ(SalesByFromName(QString::fromUtf8(n.Word)), n.By) << n.Word;
    // A week is shown within the range; hours as a span.
    TSalesSums empty;
    const std::vector<TSalesSumRow> weeks = empty.Rows(TSalesBy::sbWeek, QDate(2024, 3, 1), QDate(2024, 3, 12));
    ASSERT_EQ(weeks.size(), 3u);
    auto day = [](int d) { return FormatShortDate(QDate(2024, 3, d)); };
    EXPECT_EQ(weeks[0].Key, day(1) + " - " + day(3));
    EXPECT_EQ(weeks[1].Key, day(4) + " - " + day(10));
    EXPECT_EQ(weeks[2].Key, day(11) + " - " + day(12));
    const std::vector<TSalesSumRow> months = empty.Rows(TSalesBy::sbMonth, QDate(2024, 2, 20), QDate(2024, 3, 2));
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].Key, QStringLiteral("Февраль 2024"));
    EXPECT_TRUE(empty.Rows(TSalesBy::sbHour, QDate(2024, 3, 1), QDate(2024, 3, 1)).empty());
}
