// The payments and exceptions the receipt rebuilding meets in the same pass as the sales: payment
// forms, change and split payments, returns, line and whole voids, discounts and markups of every
// kind, the void's look-ahead and totals that do not add up; on hand-written journals and on a
// seeded journal checked against its description.
#include "TillEvents.h"
#include "ExpectedSales.h"
#include "JournalGenerator.h"
#include "JournalStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every document and both ends of each rebuild use this one day, so the whole journal falls inside
// the range asked for.
const QDate Day(2024, 3, 5);

jw::TJournalDocument Doc(uint32_t number, char type = 'F', uint32_t zNum = 7) {
    return jw::TJournalDocument(number, QDateTime(Day, QTime(10, 0, number % 60)), type, zNum);
}

// Values are in hundredths, so 1000 is 10 % and 150 is 1.50, as the cases' comments show. The
// optional sSuma is passed through unchanged.
jw::TAdjustment Adj(jw::TAdjustKind kind, uint16_t value, bool subtotal = false, bool raising = false,
                    std::optional<int64_t> sSuma = std::nullopt) {
    return {kind, value, subtotal, raising, sSuma};
}

// Line builds the sell fields that a Void names to point at the sale it cancels.
jw::TSellFields Line(int64_t code, uint32_t qty, uint32_t price) {
    return jw::TJournalDocument::Line(code, qty, price);
}

// Records what the pass hands over, each event as one line of text.
class TRecorder : public ITillEvents {
public:
    void Payment(const TTillDocument& D, const QString& PayName, Currency Received, Currency Change) override {
        Payments << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(D.DocNum)
                        .arg(D.ZetNum)
                        .arg(PayName, Received.ToString(), Change.ToString());
    }
    void Exception(const TTillException& E) override {
        Exceptions << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                          .arg(E.Document.DocNum)
                          .arg(E.Document.ZetNum)
                          .arg(ExceptionKindName(E.Kind))
                          .arg(E.Code)
                          .arg(E.Name.isEmpty() ? QStringLiteral("-") : E.Name, E.Count.ToString(), E.Sum.ToString());
        Rows.push_back(E);
    }
    QStringList Payments;
    QStringList Exceptions;
    std::vector<TTillException> Rows;
};

// Each case pairs a journal builder with the payment and exception lines the pass must emit, in
// order.
struct TillCase {
    const char* name;
    std::function<QList<jw::TJournalDocument>()> journal;
    // "document shift form received change"
    QStringList payments;
    // "document shift kind code name count sum" ("-" for no name)
    QStringList exceptions;
};

const TillCase kCases[] = {
    {"cash with change, card, and a receipt split between them",
     [] {
         // In a, 2 × 1.50 = 3.00 is paid from 5.00 with 2.00 change. In c, 10.00 is split into
         // 4.00 by card and 6.00 in cash from 10.00, giving 4.00 change.
         jw::TJournalDocument a = Doc(1), b = Doc(2), c = Doc(3);
         a.Sale(12, 2000, 150).TotalCheck().Payment(300, 1, 500);
         b.Sale(13, 1000, 1000).TotalCheck().Payment(1000, 2, 0, jw::CardForm);
         c.Sale(14, 1000, 1000).TotalCheck().Payment(400, 2, 0, jw::CardForm).Payment(600, 1, 1000);
         return QList{a, b, c};
     },
     {"1 7 ГОТІВКА 5 2", "2 7 КАРТКА 10 0", "3 7 КАРТКА 4 0", "3 7 ГОТІВКА 10 4"},
     {}},
    {"a return document: its own row first, its money negated",
     [] {
         // Sales of 10.00 and 1.50 less the voided 1.50 leave 10.00. The return row comes first,
         // and the payment of 20 with 10 change is reported negated.
         jw::TJournalDocument r = Doc(5, 'S', 8);
         r.Sale(21, 2000, 500).Sale(22, 1000, 150);
         r.Void(Line(22, 1000, 150));
         r.TotalCheck().Payment(1000, 1, 2000);
         return QList{r};
     },
     {"5 8 ГОТІВКА -20 -10"},
     {"5 8 ВОЗВРАТ 0 - 1 10", "5 8 СТОРНО 22 Товар 22 1 1.5"}},
    {"line voids with and without their sale, and a whole void",
     [] {
         // In d, one of the two units of article 6 is voided, leaving 3.00. In w, the whole void
         // clears 1.00 + 2.00, reported as a sum of 3, and only the later 3.00 sale is paid.
         jw::TJournalDocument d = Doc(1), w = Doc(2);
         d.Sale(5, 1000, 1000).Sale(6, 2000, 300);
         d.Void(Line(5, 1000, 1000)).Void(Line(6, 1000, 300)).Close();
         w.Sale(1, 1000, 100).Sale(2, 1000, 200).WholeVoid().Sale(3, 1000, 300).Close();
         return QList{d, w};
     },
     {"1 7 ГОТІВКА 3 0", "2 7 ГОТІВКА 3 0"},
     {"1 7 СТОРНО 5 Товар 5 1 10", "1 7 СТОРНО 6 Товар 6 1 3", "2 7 АННУЛИРОВАНИЕ 0 - 0 3"}},
    {"discounts and markups of every kind, by how much each changed the total",
     [] {
         // Running total: 9.00 + 21.50 gives 30.50, plus 50 % = 15.25, less 1.00, plus 4.50 =
         // 49.25. The record of no meaning still yields a zero-sum row on article 3.
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 1000).Adjust(Adj(jw::akPercentDiscount, 1000));          // 10.00 - 1.00
         d.Sale(2, 1000, 2000).Adjust(Adj(jw::akAmountMarkup, 150));              // 20.00 + 1.50
         d.Adjust(Adj(jw::akPercentMarkup, 5000, true, false, -1525));            // subtotal 30.50 + 15.25
         d.Adjust(Adj(jw::akAmountDiscount, 100, true));                          // subtotal - 1.00
         d.Sale(3, 1000, 400).Adjust(Adj(jw::akAmountDiscount, 50, false, true)); // raising type: 4.00 + 0.50
         d.Record(jw::PercRecord(40, {jw::rtPerc, 7, 0, 100, 0, 0}));             // a subtype of no meaning
         d.Payment(4925);
         return QList{d};
     },
     {"1 7 ГОТІВКА 49.25 0"},
     {"1 7 СКИДКА 1 Товар 1 0 1", "1 7 НАДБАВКА 2 Товар 2 0 1.5", "1 7 НАДБАВКА 0 - 0 15.25", "1 7 СКИДКА 0 - 0 1",
      "1 7 НАДБАВКА 3 Товар 3 0 0.5", "1 7 СКИДКА 3 Товар 3 0 0"}},
    {"a discount on an empty receipt and one in a return keep the article without the return sign",
     [] {
         // The empty receipt yields a zero-sum row. The return of 10.00 less 10 % is paid as -9,
         // and its row keeps the code -1 while the name shows the article as 4294967295.
         jw::TJournalDocument e = Doc(1), r = Doc(2, 'S');
         e.Adjust(Adj(jw::akAmountDiscount, 100)).Close();
         r.Sale(0xFFFFFFFFll, 1000, 1000).Adjust(Adj(jw::akPercentDiscount, 1000)).Close();
         return QList{e, r};
     },
     {"1 7 ГОТІВКА 0 0", "2 7 ГОТІВКА -9 0"},
     {"1 7 СКИДКА 0 - 0 0", "2 7 ВОЗВРАТ 0 - 1 9", "2 7 СКИДКА -1 Товар 4294967295 0 1"}},
    {"the void's look-ahead: the void first, then the adjustment it took on the line before",
     [] {
         // The void's adjustment lands on the line before it: 5 % of 20.00 is 1.00, so 21.00 is
         // paid. The void row is emitted before that adjustment's row.
         jw::TJournalDocument d = Doc(1);
         d.Sale(1, 1000, 1000).Sale(2, 1000, 2000);
         d.Void(Line(1, 1000, 1000), Adj(jw::akPercentDiscount, 500, false, true));
         d.Payment(2100);
         return QList{d};
     },
     {"1 7 ГОТІВКА 21 0"},
     {"1 7 СТОРНО 1 Товар 1 1 10", "1 7 НАДБАВКА 2 Товар 2 0 1"}},
    {"totals a kopeck or more off are named with the register's total minus the rebuilt one",
     [] {
         // In a, 3.00 less 0.30 rebuilds to 2.70 against 2.71, a 0.01 mismatch. In b, shares of
         // 0.3333 take off 0.9999, and 2.0001 against 2.00 is under a kopeck. In c, 4.50 against
         // 5.00 gives -0.50.
         jw::TJournalDocument a = Doc(1), b = Doc(2), c = Doc(3);
         a.Sale(12, 2000, 150).Adjust(Adj(jw::akPercentDiscount, 1000)).TotalCheck(271).Payment(270);
         b.Sale(1, 1000, 100).Sale(2, 1000, 100).Sale(3, 1000, 100);
         b.Adjust(Adj(jw::akAmountDiscount, 100, true)).TotalCheck(200).Payment(200); // 2.0001: agrees
         c.Sale(1, 1000, 500).TotalCheck(450).Payment(500);
         return QList{a, b, c};
     },
     {"1 7 ГОТІВКА 2.7 0", "2 7 ГОТІВКА 2 0", "3 7 ГОТІВКА 5 0"},
     {"1 7 СКИДКА 12 Товар 12 0 0.3", "1 7 НЕСОВПАДЕНИЕ 0 - 0 0.01", "2 7 СКИДКА 0 - 0 0.9999",
      "3 7 НЕСОВПАДЕНИЕ 0 - 0 -0.5"}},
    {"a return the rebuilding never merged has 0 lines and 0",
     [] {
         // The return is never closed or paid, so it emits no payment and its return row shows 0
         // and 0. The adjustment takes 10 % of the 2.00 line, 0.20.
         jw::TJournalDocument r = Doc(4, 'S'), f = Doc(5);
         r.Sale(1, 1000, 100).Sale(2, 1000, 200);
         r.Void(Line(1, 1000, 100), Adj(jw::akPercentDiscount, 1000)); // the look-ahead takes the last row
         f.Sale(3, 1000, 300).Close();
         return QList{r, f};
     },
     {"5 7 ГОТІВКА 3 0"},
     {"4 7 ВОЗВРАТ 0 - 0 0", "4 7 СТОРНО 1 Товар 1 1 1", "4 7 СКИДКА 2 Товар 2 0 0.2"}},
};

} // namespace

// The store accumulates every case, so each case gets its own serial and each rebuild is limited
// to that serial. Each case is rebuilt once with the recorder and once without, and the two sets
// of sales must match item by item.
TEST(TillEvents, CasesOfTheJournal) {
    TJournalStore store;
    int register_ = 0;
    for (const TillCase& c : kCases) {
        // The serial is numbered by case with nine zero-padded digits.
        const QString serial = QStringLiteral("Т%1").arg(++register_, 9, 10, QLatin1Char('0'));
        QList<jw::TJournalRow> rows;
        for (const jw::TJournalDocument& d : c.journal())
            rows += d.Rows(serial);
        store.Add(rows);
        TRecorder recorder;
        TChecksCreate checks;
        checks.TillEvents = &recorder;
        const auto all = store.Rebuild(checks, serial, Day, Day);
        EXPECT_EQ(recorder.Payments, c.payments) << c.name;
        EXPECT_EQ(recorder.Exceptions, c.exceptions) << c.name;
        for (const TTillException& e : recorder.Rows) {
            EXPECT_EQ(e.Document.Serial, serial) << c.name;
            EXPECT_EQ(e.Document.Date, Day) << c.name;
            EXPECT_EQ(e.Document.Time, QTime(10, 0, static_cast<int>(e.Document.DocNum % 60))) << c.name;
        }
        // The sales are those of a pass without them.
        TChecksCreate plain;
        const auto alone = store.Rebuild(plain, serial, Day, Day);
        ASSERT_EQ(all->Count(), alone->Count()) << c.name;
        for (int i = 0; i < all->Count(); ++i)
            EXPECT_EQ(all->Item(i), alone->Item(i)) << c.name;
    }
}

// Dropping record 0 of document 2 removes its header. The rows left report shift 0 and no date,
// and the payment is 0.
TEST(TillEvents, RowsWithoutTheirHeaderHaveNoShiftOrTime) {
    TJournalStore store;
    const QString serial = QStringLiteral("ТВ00000001");
    jw::TJournalDocument a = Doc(1), b = Doc(2);
    a.Sale(1, 1000, 100).Close();
    b.Sale(2, 1000, 200).Void(Line(2, 1000, 200)).Close();
    QList<jw::TJournalRow> rows = a.Rows(serial) + b.Rows(serial);
    // This predicate picks out only document 2's header record.
    rows.removeIf([](const jw::TJournalRow& r) { return r.DocNum == 2 && r.RecNum == 0; });
    store.Add(rows);
    TRecorder recorder;
    TChecksCreate checks;
    checks.TillEvents = &recorder;
    store.Rebuild(checks, serial, Day, Day);
    EXPECT_EQ(recorder.Payments, (QStringList{"1 7 ГОТІВКА 1 0", "2 0 ГОТІВКА 0 0"}));
    // Without a header the working list keeps the first receipt's line: the total is off by it.
    EXPECT_EQ(recorder.Exceptions, (QStringList{"2 0 СТОРНО 2 Товар 2 1 2", "2 0 НЕСОВПАДЕНИЕ 0 - 0 -1"}));
    ASSERT_EQ(recorder.Rows.size(), 2u);
    EXPECT_FALSE(recorder.Rows[0].Document.Date.isValid());
}

// A seeded generator writes 2000 receipts while TExpectedSales records what each one should
// produce. The test first checks that every listed case and every exception kind occurred, then
// compares the rebuilt sales, exception rows and per-shift payment totals with that description.
TEST(TillEvents, SeededJournalMatchesItsDescription) {
    jw::TGeneratorOptions options;
    options.Seed = 38;
    options.Receipts = 2000;
    options.ReceiptsPerShift = 120;
    options.Articles = 50;
    options.PaymentForms = true;
    options.MismatchPercent = 3;
    jw::TJournalGenerator generator(options);
    const QString serial = QStringLiteral("ТВ00000038");
    TJournalStore store;
    QList<jw::TJournalRow> rows;
    TExpectedSales expected;
    uint16_t operation = 1;
    while (auto d = generator.Next()) {
        const jw::TJournalDocument doc = jw::WriteDocument(*d, operation);
        // The operation number advances by the records each document wrote, so numbers run on
        // across documents.
        operation += static_cast<uint16_t>(doc.Records().size());
        rows += doc.Rows(serial);
        expected.AddDocument(*d, doc);
    }
    store.Add(rows);
    for (const char* kind : {"return receipt", "whole void", "void", "void with its adjustment", "void without a match",
                             "percent discount on subtotal", "amount markup on line"})
        EXPECT_GT(expected.Counts[kind], 0) << kind;
    std::map<QString, int> kinds;
    for (const TExpectedSales::Exception& e : expected.Exceptions)
        ++kinds[e.Kind];
    for (int k = 0; k < ExceptionKindCount; ++k)
        EXPECT_GT(kinds[ExceptionKindName(static_cast<TExceptionKind>(k))], 0) << k;
    // Change given, cash and card, and receipts paid in both.
    ASSERT_GE(expected.Payments.size(), 2u);

    TRecorder recorder;
    TChecksCreate checks;
    checks.TillEvents = &recorder;
    // The range runs a year from the first day so that it covers every generated shift.
    const auto all = store.Rebuild(checks, serial, options.FirstDay, options.FirstDay.addDays(365));
    ExpectSales(*all, expected, "with payments and exceptions");

    std::vector<TExpectedSales::Exception> got;
    for (const TTillException& e : recorder.Rows)
        got.push_back({e.Document.DocNum, e.Document.ZetNum, ExceptionKindName(e.Kind), e.Code, e.Name, e.Count.Raw(),
                       e.Sum.Raw()});
    ASSERT_EQ(got.size(), expected.Exceptions.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected.Exceptions[i])
            << "row " << i << ": document " << got[i].DocNum << " " << got[i].Kind.toStdString() << " against "
            << expected.Exceptions[i].DocNum << " " << expected.Exceptions[i].Kind.toStdString();

    // Totals are kept per shift and payment form. The counted map stores the last document number
    // plus one, so repeated payments of one document, as in a split, count it once, and document 0
    // is not mistaken for the zero of a new entry.
    std::map<std::pair<int32_t, QString>, TExpectedSales::Paid> paid;
    std::map<std::pair<int32_t, QString>, uint32_t> counted;
    for (const QString& line : recorder.Payments) {
        const QStringList f = line.split(u' ');
        TExpectedSales::Paid& p = paid[{f[1].toInt(), f[2]}];
        if (std::exchange(counted[{f[1].toInt(), f[2]}], f[0].toUInt() + 1) != f[0].toUInt() + 1)
            ++p.Documents;
        // The parsed amounts are divided by 100 to match the units held in TExpectedSales::Paid.
        p.Received += Currency::FromString(f[3])->Raw() / 100;
        p.Change += Currency::FromString(f[4])->Raw() / 100;
    }
    EXPECT_TRUE(paid == expected.Payments);
    // At least one shift and form must have given change.
    int withChange = 0;
    for (const auto& [key, p] : paid)
        withChange += p.Change != 0;
    EXPECT_GT(withChange, 0);
}
