// Receipts rebuilt from stored journal rows: sales, returns, voids and their look-ahead, discounts and
// markups of every kind, whole voids, total checks, document boundaries, progress and bad rows.
#include "JournalErrors.h"
#include "JournalStore.h"
#include "TMyQuery.h"

#include <QLocale>
#include <QSqlDatabase>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Register of the fixture tests. Cases that need a register of their own make their own serials.
const QString Serial = QStringLiteral("ТВ00000001");
const QDate Day(2024, 3, 5);

// Parses expected text such as "0.6667" into a Currency to compare with rebuilt values.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// Every document is timed 10:00 on its day. Shift 7 is the default, and type 'S' makes the
// document a return.
jw::TJournalDocument Doc(uint32_t number, char type = 'F', uint32_t zNum = 7, const QDate& day = Day) {
    return jw::TJournalDocument(number, QDateTime(day, QTime(10, 0, 0)), type, zNum);
}

// Arguments follow the adjustment's fields: kind, value in hundredths of a percent or of money, on
// the subtotal, raising, and an optional resulting amount.
jw::TAdjustment Adj(jw::TAdjustKind kind, uint16_t value, bool subtotal = false, bool raising = false,
                    std::optional<int64_t> sSuma = std::nullopt) {
    return {kind, value, subtotal, raising, sSuma};
}

// A receipt of bread: code 12, 2 x 1.50, 10 % off the line, total 2.70, a payment.
jw::TJournalDocument BreadReceipt(char type) {
    jw::TJournalDocument d = Doc(41, type, 7);
    d.Sale(jw::TJournalDocument::Line(12, 2000, 150, "Хліб"));
    d.Adjust(Adj(jw::akPercentDiscount, 1000));
    // 2 × 1.50 less 10 % is 2.70, so the total check agrees.
    d.TotalCheck(270);
    d.Payment(270);
    return d;
}

// Count and sum are decimal text, parsed with C.
struct Line {
    int32_t code;
    int32_t zet;
    const char* count;
    const char* sum;
};

// journal builds the documents when called. sumErrors is how many total checks the rebuild must
// count as mismatched.
struct RebuildCase {
    const char* name;
    std::function<QList<jw::TJournalDocument>()> journal;
    std::vector<Line> expected;
    int sumErrors = 0;
};

const RebuildCase kCases[] = {
    {"a receipt of bread with 10 % off", [] { return QList{BreadReceipt('F')}; }, {{12, 7, "2", "2.7"}}},
    {"return receipt", [] { return QList{BreadReceipt('S')}; }, {{-12, 7, "2", "2.7"}}},
    {"nothing stored", [] { return QList<jw::TJournalDocument>{}; }, {}},
    {"two receipts of a shift merge per article",
     [] {
         // Code 5 adds 1 + 3 units and 10.00 + 30.00 on shift 7. The same code on shift 8 stays a
         // line of its own, and lines come in order of first appearance.
         jw::TJournalDocument a = Doc(1), b = Doc(2), c = Doc(3, 'F', 8);
         a.Sale(5, 1000, 1000).Sale(6, 1000, 100).Close();
         b.Sale(5, 3000, 1000).Close();
         c.Sale(5, 1000, 1000).Close(); // another shift
         return QList{a, b, c};
     },
     {{5, 7, "4", "40"}, {6, 7, "1", "1"}, {5, 8, "1", "10"}}},
    {"void of the same line removes it, of another count books the negative",
     [] {
         // The void of 5 matches its sale and removes it. The void of 6 at one unit matches
         // nothing, so −1 and −3.00 are booked against 2 and 6.00, leaving 1 and 3.00.
         jw::TJournalDocument d = Doc(1);
         d.Sale(5, 1000, 1000).Sale(6, 2000, 300);
         d.Void(jw::TJournalDocument::Line(5, 1000, 1000));
         d.Void(jw::TJournalDocument::Line(6, 1000, 300));
         d.Close();
         return QList{d};
     },
     {{6, 7, "1", "3"}}},
    {"void followed by a raising line adjustment: raised, then the void, the adjustment not again",
     [] {
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 1000).Sale(2, 1000, 2000);
         d.Void(jw::TJournalDocument::Line(1, 1000, 1000), Adj(jw::akPercentDiscount, 500, false, true));
         d.Payment(2100);
         return QList{d};
     },
     {{2, 7, "1", "21"}}},
    {"void followed by a subtotal adjustment: it is applied after the void",
     [] {
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 1000).Sale(2, 1000, 2000);
         d.Void(jw::TJournalDocument::Line(1, 1000, 1000), Adj(jw::akAmountDiscount, 100, true));
         d.Payment(1900);
         return QList{d};
     },
     {{2, 7, "1", "19"}}},
    {"percentage markup on the subtotal spreads the absolute amount by share",
     [] {
         // Only the absolute 1.50 of sSuma counts. It goes as 0.50 and 1.00 to 1.00 and 2.00, by
         // their shares of a third and two thirds.
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 100).Sale(2, 1000, 200);
         d.Adjust(Adj(jw::akPercentMarkup, 5000, true, false, -150));
         d.Payment(450);
         return QList{d};
     },
     {{1, 7, "1", "1.5"}, {2, 7, "1", "3"}}},
    {"whole void drops the lines so far, later sales stay",
     [] {
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 100).Sale(2, 1000, 200).WholeVoid().Sale(3, 1000, 300).Close();
         return QList{d};
     },
     {{3, 7, "1", "3"}}},
    {"a total check off by 0.01 is counted, the receipt still counts",
     [] {
         // The register's 2.71 against the rebuilt 2.70 is a kopeck apart, so one mismatch is
         // counted while the line is booked as usual.
         jw::TJournalDocument off = Doc(41, 'F', 7);
         off.Sale(jw::TJournalDocument::Line(12, 2000, 150, "Хліб")).Adjust(Adj(jw::akPercentDiscount, 1000));
         off.TotalCheck(271).Payment(270);
         return QList{off};
     },
     {{12, 7, "2", "2.7"}},
     1},
    {"a subtotal amount spread by shares leaves 2.0001 against the register's 2.00: they agree",
     [] {
         // Shares of a third leave 0.6667 per line and 2.0001 in all, under a kopeck from 2.00.
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 100).Sale(2, 1000, 100).Sale(3, 1000, 100);
         d.Adjust(Adj(jw::akAmountDiscount, 100, true)).TotalCheck(200).Payment(200);
         return QList{d};
     },
     {{1, 7, "1", "0.6667"}, {2, 7, "1", "0.6667"}, {3, 7, "1", "0.6667"}}},
    {"the same receipt against 1.99 is off by 0.0101 and counted",
     [] {
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 100).Sale(2, 1000, 100).Sale(3, 1000, 100);
         d.Adjust(Adj(jw::akAmountDiscount, 100, true)).TotalCheck(199).Payment(199);
         return QList{d};
     },
     {{1, 7, "1", "0.6667"}, {2, 7, "1", "0.6667"}, {3, 7, "1", "0.6667"}},
     1},
    {"a sale, void or discount in the last row of a document is left out",
     [] {
         jw::TJournalDocument a = Doc(1), b = Doc(2), c = Doc(3);
         a.Sale(1, 1000, 100).Sale(2, 1000, 200);
         b.Sale(3, 1000, 300).Void(jw::TJournalDocument::Line(3, 1000, 300));
         c.Sale(4, 1000, 400).Adjust(Adj(jw::akAmountDiscount, 100));
         return QList{a, b, c};
     },
     {{1, 7, "1", "1"}, {3, 7, "1", "3"}, {4, 7, "1", "4"}}},
    {"a look-ahead that takes the last row of a document leaves the document out",
     [] {
         // The void looks ahead to the discount, which is document 1's last row, so all of
         // document 1 is left out.
         jw::TJournalDocument a = Doc(1), b = Doc(2);
         a.Sale(1, 1000, 100).Sale(2, 1000, 200);
         a.Void(jw::TJournalDocument::Line(1, 1000, 100), Adj(jw::akPercentDiscount, 1000));
         b.Sale(3, 1000, 300).Close();
         return QList{a, b};
     },
     {{3, 7, "1", "3"}}},
    {"documents without a header or numbered 0 are never merged",
     [] {
         // The sale of document 0 is not booked, while document 5's is.
         jw::TJournalDocument zero = Doc(0), next = Doc(5);
         zero.Sale(1, 1000, 100).Close();
         next.Sale(2, 1000, 200).Close();
         return QList{zero, next};
     },
     {{2, 7, "1", "2"}}},
    {"records that are not interpreted change nothing",
     [] {
         // A Z report, records the rebuild does not book, a record of one unknown byte and a
         // payment record surround one sale. Only the sale, 1.5 units at 10.00, counts.
         jw::TJournalDocument z = Doc(10, 'Z'), n = Doc(11, 'N'), f = Doc(12, 'P');
         z.ZReport();
         n.Record(jw::RapoRecord(1, 1, 5000, "UAH")).Record(jw::ClientRecord(2, "050", "4000"));
         f.Sale(9, 1500, 1000).Record(QByteArray(1, char(77))).Record(jw::ZReportRecord(200, 3, 7));
         f.Total().Payment(1500, 2).Record(jw::PayRecord(9, 1, 0, 0, {})).Close();
         return QList{z, n, f};
     },
     {{9, 7, "1.5", "15"}}},
    {"only the low 32 bits of an article code count",
     [] {
         jw::TJournalDocument d = Doc(1), r = Doc(2, 'S', 8);
         // Code 2^32 + 1 keeps only its low bits, 1, and merges with the plain code 1.
         d.Sale((int64_t(1) << 32) + 1, 1000, 100).Sale(1, 1000, 100).Close();
         r.Sale(0xFFFFFFFFll, 1000, 100).Close();
         return QList{d, r};
     },
     {{1, 7, "2", "2"}, {1, 8, "1", "1"}}}, // code -1 negated by the return is 1
};

} // namespace

class ReceiptRebuild : public ::testing::Test {
protected:
    // Stores each document under Serial and rebuilds the period, by default Day alone.
    std::unique_ptr<TSalesList> Run(const QList<jw::TJournalDocument>& docs, const QDate& first = Day,
                                    const QDate& last = Day) {
        for (const jw::TJournalDocument& d : docs)
            Store.Add(d, Serial);
        return Store.Rebuild(Checks, Serial, first, last);
    }
    static void ExpectLines(const TSalesList& all, const std::vector<Line>& expected, const std::string& what) {
        // The count is asserted first so the loop never reads past expected.
        ASSERT_EQ(all.Count(), static_cast<int>(expected.size())) << what;
        for (int i = 0; i < all.Count(); ++i) {
            const TSaleItemRec& got = all.Item(i);
            const Line& want = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(got.Code, want.code) << what << " line " << i;
            EXPECT_EQ(got.ZetNum, want.zet) << what << " line " << i;
            EXPECT_EQ(got.Count, C(want.count)) << what << " line " << i << ": " << got.Count.ToString().toStdString();
            EXPECT_EQ(got.Sum, C(want.sum)) << what << " line " << i << ": " << got.Sum.ToString().toStdString();
        }
    }

    TJournalStore Store;
    TChecksCreate Checks;
};

TEST_F(ReceiptRebuild, CasesOfTheJournal) {
    // Each case is the journal of a register of its own.
    int register_ = 0;
    // A fresh TChecksCreate per case keeps SumErrors to that case. Rows of earlier cases stay in
    // the store under other serials and are not read.
    for (const RebuildCase& c : kCases) {
        const QString serial = QStringLiteral("К%1").arg(++register_);
        QList<jw::TJournalRow> rows;
        for (const jw::TJournalDocument& d : c.journal())
            rows += d.Rows(serial);
        Store.Add(rows);
        TChecksCreate checks;
        auto all = Store.Rebuild(checks, serial, Day, Day);
        ASSERT_TRUE(all) << c.name;
        EXPECT_TRUE(all->GroupMode());
        ExpectLines(*all, c.expected, c.name);
        EXPECT_EQ(checks.SumErrors(), c.sumErrors) << c.name;
    }
}

TEST_F(ReceiptRebuild, BreadReceiptKeepsNameSerialAndNoPrice) {
    auto all = Run({BreadReceipt('F')});
    ASSERT_EQ(all->Count(), 1);
    const TSaleItemRec line = all->GetItems(0);
    EXPECT_EQ(line.Name, "Хліб");
    EXPECT_EQ(line.Serial, Serial);
    // Price stays an empty Currency while Name and Serial are carried over.
    EXPECT_EQ(line.OrigSum, C("2.7")); // merged with the sum after the discount
    EXPECT_EQ(line.Price, Currency());
    EXPECT_EQ(Checks.SumErrors(), 0);
}

TEST_F(ReceiptRebuild, EveryDiscountAndMarkupKind) {
    // Lines of 2.00 and 6.00; percentages of 10 %, amounts of 1.00, a resulting amount of 0.80.
    struct Case {
        // Each row is the record's type, subtype and flagSTL, its resulting amount sSuma in
        // hundredths, and the two lines expected. Subtypes 1 to 4 are percent markup, percent
        // discount, amount markup and amount discount, and flagSTL 1 puts them on the subtotal. On
        // the subtotal a percentage spreads |sSuma|: 0.80 goes as 0.20 and 0.60 by shares of a
        // quarter and three quarters. Type 10 always raises, whatever the subtype or the sign of
        // sSuma.
        uint8_t type, subtype, flagSTL;
        int64_t sSuma;
        const char *first, *last;
    } cases[] = {
        {4, 1, 0, 60, "2", "6.6"},       {4, 2, 0, -60, "2", "5.4"},      {4, 3, 0, 100, "2", "7"},
        {4, 4, 0, -100, "2", "5"},       {4, 1, 1, -80, "2.2", "6.6"},    {4, 2, 1, 80, "1.8", "5.4"},
        {4, 3, 1, 100, "2.25", "6.75"},  {4, 4, 1, -100, "1.75", "5.25"}, {10, 1, 0, 60, "2", "6.6"},
        {10, 2, 0, 60, "2", "6.6"},      {10, 3, 0, 100, "2", "7"},       {10, 4, 0, 100, "2", "7"},
        {10, 1, 1, 80, "2.2", "6.6"},    {10, 2, 1, -80, "2.2", "6.6"},   {10, 3, 1, 100, "2.25", "6.75"},
        {10, 4, 1, 100, "2.25", "6.75"}, {4, 2, 2, 0, "2", "5.4"}, // flagSTL other than 1: the last line
        {4, 0, 0, 0, "2", "6"},          {4, 5, 1, 80, "2", "6"},  // unknown subtypes: nothing
    };
    for (const Case& c : cases) {
        // Subtypes 1 and 2 carry 10.00 %, the others 1.00.
        const bool percent = c.subtype == 1 || c.subtype == 2;
        jw::TJournalDocument d = Doc(1);
        d.Sale(1, 1000, 200).Sale(2, 1000, 600);
        d.Record(jw::PercRecord(3, {c.type, c.subtype, c.flagSTL, uint16_t(percent ? 1000 : 100), c.sSuma, 800}));
        d.Payment(800);
        // Each case gets its own register so its rows are read alone.
        const QString serial = QStringLiteral("К%1-%2-%3").arg(c.type).arg(c.subtype).arg(c.flagSTL);
        Store.Add(d, serial);
        TChecksCreate checks;
        auto all = Store.Rebuild(checks, serial, Day, Day);
        const std::string what = "type " + std::to_string(c.type) + " subtype " + std::to_string(c.subtype) +
                                 " flagSTL " + std::to_string(c.flagSTL);
        ExpectLines(*all, {{1, 7, "1", c.first}, {2, 7, "1", c.last}}, what);
    }
}

TEST_F(ReceiptRebuild, SumMismatchIsReportedOnTheConsole) {
    // The C locale gives the first message a decimal point.
    QLocale::setDefault(QLocale::c());
    QStringList console;
    Checks.AddConsoleProc = [&](const QString& s) { console << s; };
    jw::TJournalDocument off = Doc(42);
    off.Sale(12, 2000, 150).Adjust(Adj(jw::akPercentDiscount, 1000)).TotalCheck(271).Payment(270);
    auto all = Run({off, BreadReceipt('F')});
    EXPECT_EQ(Checks.SumErrors(), 1);
    // The message gives the rebuilt sum first and the register's second.
    EXPECT_EQ(console, QStringList{QStringLiteral("Несовпадение суммы в чеке 42: 2.70 <> 2.71")});

    // A second pass starts counting again; the decimal separator is the user's.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    console.clear();
    all = Store.Rebuild(Checks, Serial, Day, Day);
    // Restored before the checks, so a failure leaves no German locale to later tests.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Checks.SumErrors(), 1);
    EXPECT_EQ(console, QStringList{QStringLiteral("Несовпадение суммы в чеке 42: 2,70 <> 2,71")});
}

TEST_F(ReceiptRebuild, ProgressIsReportedOnEveryTenthDocument) {
    QStringList progress;
    Checks.StatusUpdateFunc = [&](const QString& s) {
        progress << s;
        return false;
    };
    QList<jw::TJournalDocument> docs;
    // Documents 9 to 31 pass 10, 20 and 30, so three messages are expected. Each of the 23
    // documents sells one unit.
    for (uint32_t n = 9; n <= 31; ++n)
        docs.append(Doc(n).Sale(1, 1000, 100).Close());
    const QString date = QStringLiteral("05/03/2024");
    // The date has the program's form whatever the user's locale.
    bool first = true;
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        progress.clear();
        // Only the first pass stores the documents. Storing them again would double the count of
        // 23.
        auto all = first ? Run(docs) : Store.Rebuild(Checks, Serial, Day, Day);
        first = false;
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(progress, (QStringList{QStringLiteral("Формирование чеков: № 10 (%1)").arg(date),
                                         QStringLiteral("Формирование чеков: № 20 (%1)").arg(date),
                                         QStringLiteral("Формирование чеков: № 30 (%1)").arg(date)}))
            << locale.name().toStdString();
        EXPECT_EQ(all->GetItems(0).Count, C("23"));
    }
}

TEST_F(ReceiptRebuild, OnlyTheRegisterAndPeriodAskedFor) {
    // Both ends of the period are included, and the same document number under another register is
    // never read.
    const QDate before = Day.addDays(-1), after = Day.addDays(1);
    Store.Add(Doc(1, 'F', 7, before).Sale(1, 1000, 100).Close(), Serial);
    Store.Add(Doc(2, 'F', 7, Day).Sale(2, 1000, 100).Close(), Serial);
    Store.Add(Doc(3, 'F', 7, after).Sale(3, 1000, 100).Close(), Serial);
    Store.Add(Doc(2, 'F', 7, Day).Sale(4, 1000, 100).Close(), QStringLiteral("ТВ00000002"));
    ExpectLines(*Store.Rebuild(Checks, Serial, Day, Day), {{2, 7, "1", "1"}}, "one day");
    ExpectLines(*Store.Rebuild(Checks, Serial, before, Day), {{1, 7, "1", "1"}, {2, 7, "1", "1"}}, "two days");
    ExpectLines(*Store.Rebuild(Checks, Serial, after, after.addDays(5)), {{3, 7, "1", "1"}}, "last day");
    // A period after every document gives an empty list, not a null one.
    EXPECT_EQ(Store.Rebuild(Checks, Serial, after.addDays(1), after.addDays(5))->Count(), 0);

    // The period is given to the database as dates, whatever the user's date format.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        ExpectLines(*Store.Rebuild(Checks, Serial, before, Day), {{1, 7, "1", "1"}, {2, 7, "1", "1"}},
                    locale.name().toStdString());
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(ReceiptRebuild, ADocumentWithoutItsHeaderRowIsNeverMerged) {
    QList<jw::TJournalRow> rows = Doc(4).Sale(1, 1000, 100).Close().Rows(Serial);
    // mid(1) drops document 5's header row, so its rows are read as part of document 4 and its
    // sale of 2.00 is not booked.
    rows += Doc(5).Sale(2, 1000, 200).Close().Rows(Serial).mid(1);
    rows += Doc(6).Sale(3, 1000, 300).Close().Rows(Serial);
    Store.Add(rows);
    ExpectLines(*Store.Rebuild(Checks, Serial, Day, Day), {{1, 7, "1", "1"}, {3, 7, "1", "3"}}, "no header");
    EXPECT_EQ(Checks.SumErrors(), 1); // document 5 is checked against the lines of document 4 still held
}

TEST_F(ReceiptRebuild, ARowThatCannotBeReadStopsThePassAndNamesIt) {
    const QString sale = jw::ToHex(jw::SellRecord(jw::rtSell, 1, jw::TJournalDocument::Line(1, 1000, 100)));
    const QString voidSale = jw::ToHex(jw::SellRecord(jw::rtVoidSell, 2, jw::TJournalDocument::Line(1, 1000, 100)));
    const QString perc = jw::ToHex(jw::PercRecord(2, {jw::rtPerc, 2, 0, 1000, 0, 0}));
    struct Case {
        const char* name;
        QString recordText;
        bool afterVoid; // the bad row is the one the void looks ahead to
    } cases[] = {
        {"no text", QString(), false},
        {"empty", QStringLiteral(""), false},
        {"not hexadecimal", "01GG", false},
        {"a sale cut short", sale.left(174), false},
        {"a discount in its compact form", perc.left(176), false},
        {"a total check cut short", jw::ToHex(jw::TotalCheckRecord(100)).left(94), false},
        {"a whole void cut short", jw::ToHex(jw::AllVoidRecord(100)).left(20), false},
        {"a header cut short", jw::ToHex(Doc(77).HeaderBytes()).left(114), false},
        {"a bad row after a void", "0x", true},
        {"a discount after a void cut short", perc.left(200), true},
    };
    int register_ = 0;
    for (const Case& c : cases) {
        const QString serial = QStringLiteral("Б%1").arg(++register_);
        // A good receipt first, so that a partial result would have lines.
        QList<jw::TJournalRow> rows = Doc(76).Sale(1, 1000, 100).Close().Rows(serial);
        // Document 77 gets one bad row at RecNum badRow. That is 2 after its sale, 3 when a void
        // at 2 looks ahead to it, or 0 when the header row itself is replaced.
        const qsizetype headerRow = rows.size();
        rows += Doc(77).Sale(1, 1000, 100).Rows(serial);
        if (c.afterVoid)
            rows.append({serial, Day, 2, voidSale, 2, 77});
        const bool header = QString::fromLatin1(c.name).contains(QStringLiteral("header"));
        const int badRow = header ? 0 : c.afterVoid ? 3 : 2;
        if (header)
            rows[headerRow].TransString = c.recordText;
        else
            rows.append({serial, Day, badRow, c.recordText, 3, 77});
        // The payment continues document 77's record numbering after the bad row.
        rows.append({serial, Day, static_cast<int>(rows.size() - headerRow), jw::ToHex(jw::PayRecord(4, 1, 100, 0, {})),
                     4, 77});
        Store.Add(rows);

        // all starts non-null, so the check after the throw shows that the failed pass cleared it.
        std::unique_ptr<TSalesList> all = std::make_unique<TSalesList>();
        try {
            Checks.CreateChecks(*Store.DB(), serial, Day, Day, all);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EJournalRowError& e) {
            EXPECT_EQ(e.Serial, serial) << c.name;
            EXPECT_EQ(e.DocNum, 77) << c.name;
            EXPECT_EQ(e.RecNum, badRow) << c.name;
            EXPECT_TRUE(e.Message().contains(serial)) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("документ 77, запись %1").arg(badRow))) << e.what();
        }
        EXPECT_EQ(all, nullptr) << c.name;
    }
}

// The rebuild reads through the connection it is handed and opens none of its own.
TEST_F(ReceiptRebuild, TheRebuildReadsThroughTheConnectionItIsHanded) {
    Store.Add(BreadReceipt('F'), Serial);
    TMyDB db(QString(), Store.Path(), QString(), QString());
    // The names must be the same after the pass.
    const QStringList before = QSqlDatabase::connectionNames();
    std::unique_ptr<TSalesList> all;
    EXPECT_EQ(Checks.CreateChecks(db, Serial, Day, Day, all), 0);
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    ASSERT_TRUE(all);
    ExpectLines(*all, {{12, 7, "2", "2.7"}}, "through the connection handed");
}

// A pass that fails early in a long period stops the reading, leaves no attachment behind, and a
// later pass reads every row.
TEST_F(ReceiptRebuild, AFailingRowEarlyInALongPeriodStopsTheReadingAhead) {
    QList<jw::TJournalRow> rows;
    // 600 documents of one sale give over 2000 rows, and row 8 near the start is made unreadable.
    for (uint32_t number = 1; number <= 600; ++number)
        rows += Doc(number).Sale(1, 1000, 100).Close().Rows(Serial);
    ASSERT_GT(rows.size(), 2000);
    const QString good = rows[8].TransString;
    rows[8].TransString = QStringLiteral("01GG");
    Store.Add(rows);
    const QStringList before = QSqlDatabase::connectionNames();
    std::unique_ptr<TSalesList> all;
    EXPECT_THROW(Checks.CreateChecks(*Store.DB(), Serial, Day, Day, all), EJournalRowError);
    EXPECT_EQ(all, nullptr);
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);

    {
        // The bad row is put back, found by its document and record number.
        TMyQuery fix(Store.DB());
        fix.ExecuteSQL(QStringLiteral("update journal set transstring = ? where docnum = ? and recnum = ?"),
                       {good, rows[8].DocNum, rows[8].RecNum});
    }
    // Every one of the 600 documents sells one unit.
    ExpectLines(*Store.Rebuild(Checks, Serial, Day, Day), {{1, 7, "600", "600"}}, "every row read");
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}
