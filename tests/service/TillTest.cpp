// The till's figures from the stored journal through the service: payments per register, shift and
// form, the exceptions list and its totals as the files hold them, rows handed on one by one, the
// registers in the order of their serial numbers, and days a download left incomplete.
#include "JournalStore.h"
#include "RecordingNotifier.h"
#include "TMyQuery.h"
#include "TvRROInit.h"

#include <gtest/gtest.h>

namespace {

// Doc dates every document on this day at 18:02:11. Queries over Day find them all, and the
// exception lines show that time.
const QDate Day(2024, 3, 5);
// The serial numbers sort First before Second. That is the order every result below comes in,
// whatever order a query lists the registers in.
const TSalesRegister First{QStringLiteral("Касса 1"), QStringLiteral("ТВ00000001")};
const TSalesRegister Second{QStringLiteral("Касса 2"), QStringLiteral("ТВ00000002")};

// The type defaults to 'F' and the shift number to 7. Tests pass 'S' for a return, or another
// shift number.
jw::TJournalDocument Doc(uint32_t number, char type = 'F', uint32_t zNum = 7) {
    return jw::TJournalDocument(number, QDateTime(Day, QTime(18, 2, 11)), type, zNum);
}

// Each CSV line carries its own CRLF, as the expected texts show, so plain concatenation gives the
// whole file.
QString Joined(const std::vector<TPaymentRow>& Rows) {
    QString text;
    for (const TPaymentRow& r : Rows)
        text += PaymentCsvLine(r);
    return text;
}

QString Joined(const std::vector<TTillException>& Rows) {
    QString text;
    for (const TTillException& r : Rows)
        text += ExceptionCsvLine(r);
    return text;
}

// Builds one journal store holding five documents: two for Second in shift 3, three for First in
// shifts 7 and 8.
class Till : public ::testing::Test {
protected:
    void SetUp() override {
        // The second register: a cash receipt with change and a card receipt in shift 3.
        jw::TJournalDocument a = Doc(10, 'F', 3), b = Doc(11, 'F', 3);
        // Cash payment of 1000 with 5000 received. The payment row shows 50.00 received, 40.00
        // change and 10.00 kept.
        a.Sale(5, 1000, 1000, QStringLiteral("Сік; яблучний")).TotalCheck().Payment(1000, 1, 5000);
        // The voided line leaves 2.50 paid by card, and the void appears as the СТОРНО exception
        // for article 6.
        b.Sale(6, 2000, 250)
            .Void(jw::TJournalDocument::Line(6, 1000, 250))
            .TotalCheck()
            .Payment(250, 2, 0, jw::CardForm);
        Store.Add(a, Second.Serial);
        Store.Add(b, Second.Serial);
        // The first: a split receipt, a return, a discount and a total off in shifts 7 and 8.
        jw::TJournalDocument c = Doc(1), r = Doc(2, 'S'), d = Doc(3, 'F', 8);
        // The receipt is split into 5.00 by card and 15.00 cash, with 20.00 received. Together
        // with the 3.00 return, shift 7's cash row shows 17.00 received, 5.00 change and 12.00
        // kept.
        c.Sale(1, 1000, 2000).TotalCheck().Payment(500, 2, 0, jw::CardForm).Payment(1500, 1, 2000);
        r.Sale(2, 1000, 300).TotalCheck().Payment(300);
        // The declared total of 901 against a payment of 900 yields the НЕСОВПАДЕНИЕ exception of
        // 0.01. The percentage adjustment yields the СКИДКА row.
        d.Sale(3, 1000, 1000).Adjust({jw::akPercentDiscount, 1000}).TotalCheck(901).Payment(900);
        Store.Add(c, First.Serial);
        Store.Add(r, First.Serial);
        Store.Add(d, First.Serial);
        // The service opens the store's database only when a query runs, so pointing it there
        // after the documents are added is enough.
        Service.SetDBName(Store.Path());
    }

    TJournalStore Store;
    // Notifier is declared before Service. Members are built in declaration order, so the notifier
    // exists when Service is constructed with it.
    TRecordingNotifier Notifier;
    TTvRROInit Service{Notifier};
};

} // namespace

TEST_F(Till, PaymentsAndExceptionsAsTheFilesHoldThem) {
    // Second is listed before First, yet the payment and exception rows start with First's serial.
    const TTillResult r = Service.Till({Day, Day, {Second, First}});
    ASSERT_TRUE(r) << r.Error.toStdString();
    EXPECT_EQ(Joined(r.Payments), QStringLiteral("ТВ00000001;7;ГОТІВКА;2;17.00;5.00;12.00\r\n"
                                                 "ТВ00000001;7;КАРТКА;1;5.00;0.00;5.00\r\n"
                                                 "ТВ00000001;8;ГОТІВКА;1;9.00;0.00;9.00\r\n"
                                                 "ТВ00000002;3;ГОТІВКА;1;50.00;40.00;10.00\r\n"
                                                 "ТВ00000002;3;КАРТКА;1;2.50;0.00;2.50\r\n"));
    // The return's 3.00 went out of the drawer: received 20.00 - 3.00.
    EXPECT_EQ(Joined(r.Exceptions),
              QStringLiteral("ТВ00000001;7;2;\"05.03.2024 18:02:11\";ВОЗВРАТ;0;;1.000;3.00\r\n"
                             "ТВ00000001;8;3;\"05.03.2024 18:02:11\";СКИДКА;3;\"Товар 3\";0.000;"
                             "1.0000\r\n"
                             "ТВ00000001;8;3;\"05.03.2024 18:02:11\";НЕСОВПАДЕНИЕ;0;;0.000;0.01\r\n"
                             "ТВ00000002;3;11;\"05.03.2024 18:02:11\";СТОРНО;6;\"Товар 6\";1.000;"
                             "2.50\r\n"));
    // A journal with no JOURNAL_DAYS rows names no incomplete day, and nothing is shown to the
    // user.
    EXPECT_TRUE(r.Incomplete.empty());
    EXPECT_TRUE(Notifier.Messages.isEmpty());

    struct View {
        TExceptionsBy By;
        const char* Csv;
    } views[] = {
        {TExceptionsBy::ebKind, "СТОРНО;1;1.000;2.50\r\nВОЗВРАТ;1;1.000;3.00\r\nСКИДКА;1;0.000;1.0000\r\n"
                                "НЕСОВПАДЕНИЕ;1;0.000;0.01\r\n"},
        {TExceptionsBy::ebShift, "ТВ00000001;7;ВОЗВРАТ;1;1.000;3.00\r\nТВ00000001;8;СКИДКА;1;0.000;1.0000\r\n"
                                 "ТВ00000001;8;НЕСОВПАДЕНИЕ;1;0.000;0.01\r\nТВ00000002;3;СТОРНО;1;1.000;2.50\r\n"},
        {TExceptionsBy::ebHour, "18;СТОРНО;1;1.000;2.50\r\n18;ВОЗВРАТ;1;1.000;3.00\r\n18;СКИДКА;1;0.000;1.0000\r\n"
                                "18;НЕСОВПАДЕНИЕ;1;0.000;0.01\r\n"},
        {TExceptionsBy::ebArticle, "0;;ВОЗВРАТ;1;1.000;3.00\r\n0;;НЕСОВПАДЕНИЕ;1;0.000;0.01\r\n"
                                   "3;\"Товар 3\";СКИДКА;1;0.000;1.0000\r\n6;\"Товар 6\";СТОРНО;1;1.000;2.50\r\n"},
    };
    // ebKind lists СТОРНО, ВОЗВРАТ, СКИДКА, НЕСОВПАДЕНИЕ, which is not the order of the exception
    // rows. ebArticle puts article 0 first, holding the return and the mismatch with an empty
    // name.
    for (const View& v : views) {
        QString text;
        for (const TExceptionSumRow& row : r.Sums.Rows(v.By))
            text += ExceptionSumCsvLine(row, v.By);
        EXPECT_EQ(text, QString::fromUtf8(v.Csv)) << static_cast<int>(v.By);
    }
    // Four exceptions were summed, each into its own group in every view.
    EXPECT_EQ(r.Sums.RowCount(), 4);
}

// With a callback, each exception goes to it and not into the result. Payments and sums stay as
// they are without one.
TEST_F(Till, RowsHandedOnAreNotKept) {
    const TTillResult kept = Service.Till({Day, Day, {First, Second}});
    std::vector<TTillException> handed;
    const TTillResult streamed =
        Service.Till({Day, Day, {First, Second}}, [&](const TTillException& e) { handed.push_back(e); });
    EXPECT_TRUE(streamed.Exceptions.empty());
    // The callback sees the same exceptions, in the same order, as the collected list.
    EXPECT_EQ(handed, kept.Exceptions);
    EXPECT_EQ(streamed.Payments, kept.Payments);
    EXPECT_EQ(streamed.Sums.Rows(TExceptionsBy::ebShift), kept.Sums.Rows(TExceptionsBy::ebShift));
}

TEST_F(Till, QueriesThatFindNothingOrCannotBeAnswered) {
    struct Case {
        const char* Name;
        TTillQuery Query;
        bool Ok;
    } cases[] = {
        {"another day", {Day.addDays(1), Day.addDays(2), {First}}, true},
        {"no register", {Day, Day, {}}, true},
        {"a blank serial number adds nothing", {Day, Day, {{QStringLiteral("Касса 3"), QStringLiteral(" ")}}}, true},
        {"a serial number of the wrong form",
         {Day, Day, {First, {QStringLiteral("Касса 3"), QStringLiteral("#ERROR#")}}},
         false},
    };
    for (const Case& c : cases) {
        const TTillResult r = Service.Till(c.Query);
        EXPECT_EQ(bool(r), c.Ok) << c.Name;
        EXPECT_TRUE(r.Payments.empty()) << c.Name;
        EXPECT_TRUE(r.Exceptions.empty()) << c.Name;
        if (!c.Ok) {
            EXPECT_TRUE(r.Error.contains("#ERROR#")) << c.Name;
        }
    }
}

TEST_F(Till, DaysADownloadLeftIncompleteAreNamed) {
    TMyQuery q(Store.DB());
    const QString insert = QStringLiteral("INSERT INTO JOURNAL_DAYS (SERIAL, SDATE, TEXTS, COMPLETE, LASTDOC, "
                                          "BROKENDOC, CHECKED) VALUES (?, ?, ?, ?, ?, ?, 0)");
    // A null int value, used for LASTDOC or BROKENDOC when a day has none.
    const QVariant none(QMetaType::fromType<int>());
    q.ExecuteSQL(insert, {First.Serial, Day, 0, 0, 1203, none});
    // This day is marked complete but has broken document 9, so it is still named, with the
    // skipped document.
    q.ExecuteSQL(insert, {Second.Serial, Day, 0, 1, 11, 9});
    // No LASTDOC: the text says that not a single document was saved.
    q.ExecuteSQL(insert, {Second.Serial, Day.addDays(1), 0, 0, none, none});
    q.ExecuteSQL(insert, {First.Serial, Day.addDays(-1), 0, 1, 1, none}); // complete: not named
    q.ExecuteSQL(insert, {First.Serial, Day, 1, 0, 1, none});             // receipt texts: not the journal's
    q.Close();
    // The range covers all three days. The output comes by serial number, then by date.
    const TTillResult r = Service.Till({Day.addDays(-1), Day.addDays(1), {Second, First}});
    QStringList texts;
    for (const TJournalDay& d : r.Incomplete)
        texts << IncompleteDayText(RegisterOf({First, Second}, d.Serial), d);
    EXPECT_EQ(texts, (QStringList{
                         "ЭККА «Касса 1», 05.03.2024: день загружен не полностью (до документа 1203)",
                         "ЭККА «Касса 2», 05.03.2024: день загружен не полностью (документ 9 пропущен: его "
                         "чтение прервалось)",
                         "ЭККА «Касса 2», 06.03.2024: день загружен не полностью (не сохранено ни одного документа)",
                     }));
    // An empty register name falls back to the serial number in the text.
    EXPECT_EQ(IncompleteDayText({QString(), First.Serial}, r.Incomplete[0]),
              "ЭККА ТВ00000001, 05.03.2024: день загружен не полностью (до документа 1203)");
}

// Registers whose shifts bear the same numbers and whose receipts pay in the same forms: each
// register's money and exceptions stay its own, whichever order the registers are asked in.
TEST(TillRegisters, TheSameShiftOfTwoRegistersIsSummedApart) {
    TJournalStore store;
    // Both registers get identical documents with the same numbers, all in shift 7.
    for (const TSalesRegister& reg : {First, Second}) {
        jw::TJournalDocument a = Doc(1), b = Doc(2), c = Doc(3);
        a.Sale(1, 1000, 1000).TotalCheck().Payment(1000, 1, 2000);
        b.Sale(2, 2000, 500)
            .Void(jw::TJournalDocument::Line(2, 1000, 500))
            .TotalCheck()
            .Payment(500, 2, 0, jw::CardForm);
        c.Sale(3, 1000, 700).TotalCheck().Payment(200, 2, 0, jw::CardForm).Payment(500, 1, 500);
        store.Add(a, reg.Serial);
        store.Add(b, reg.Serial);
        store.Add(c, reg.Serial);
    }
    TRecordingNotifier notifier;
    TTvRROInit service(notifier);
    service.SetDBName(store.Path());
    // Per register: cash 10.00 with 20.00 received, plus 5.00 with 5.00 received, gives 25.00,
    // 10.00 change and 15.00 kept. Card 5.00 plus 2.00 gives 7.00.
    const QString payments = QStringLiteral("%1;7;ГОТІВКА;2;25.00;10.00;15.00\r\n%1;7;КАРТКА;2;7.00;0.00;7.00\r\n");
    const QString shifts = QStringLiteral("%1;7;СТОРНО;1;1.000;5.00\r\n");
    // Both orders must give the same rows, First's before Second's.
    for (const QList<TSalesRegister>& order : {QList<TSalesRegister>{First, Second}, {Second, First}}) {
        const TTillResult r = service.Till({Day, Day, order});
        ASSERT_TRUE(r) << r.Error.toStdString();
        EXPECT_EQ(Joined(r.Payments), payments.arg(First.Serial) + payments.arg(Second.Serial));
        QString text;
        for (const TExceptionSumRow& row : r.Sums.Rows(TExceptionsBy::ebShift))
            text += ExceptionSumCsvLine(row, TExceptionsBy::ebShift);
        EXPECT_EQ(text, shifts.arg(First.Serial) + shifts.arg(Second.Serial));
        EXPECT_EQ(r.Sums.RowCount(), 2);
    }
}
