// The journal writer used by the tests and the register simulator: stored rows, register totals,
// text forms and the seeded generator.
#include "JournalGenerator.h"
#include "TransString.h"

#include <gtest/gtest.h>

namespace {

// A fixed moment, so the rows' date and the printed "05-03-24 14:07:09" are known in advance.
const QDateTime When(QDate(2024, 3, 5), QTime(14, 7, 9));

} // namespace

// A header, two sales and a payment give four rows numbered 0 to 3. TransSq holds the operation
// number as a signed 16-bit value, so 39999 is stored as 39999 − 65536 = −25537 and the next,
// 40000, as −25536. The header row carries −1.
TEST(JournalWriter, RowsAreStoredAsTheDownloadStoresThem) {
    jw::TJournalDocument doc(118, When, 'F', 7);
    doc.SetNextOperation(39999);
    doc.Sale(1, 1000, 100).Sale(2, 1000, 200).Payment(300);
    const QList<jw::TJournalRow> rows = doc.Rows(QStringLiteral("ТВ1"));
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].RecNum, i);
        EXPECT_EQ(rows[i].DocNum, 118);
        EXPECT_EQ(rows[i].SDate, When.date());
        EXPECT_EQ(rows[i].Serial, "ТВ1");
    }
    EXPECT_EQ(rows[0].TransString.size(), 116);
    EXPECT_EQ(rows[0].TransSq, -1);
    EXPECT_EQ(rows[1].TransSq, 39999 - 65536);
    EXPECT_EQ(rows[2].TransSq, -25536); // 40000
    EXPECT_EQ(rows[1].TransString.size(), 176);
}

// Each record's base64 form, decoded by the reader's Base64ToHexString, must equal its hex form.
TEST(JournalWriter, TextFormsAgreeWithTheReaders) {
    jw::TJournalDocument doc(1, When, 'F', 1);
    doc.Sale(5, 2500, 1999, "Сир").Adjust({jw::akPercentDiscount, 1000, true, false, std::nullopt}).Close();
    const QStringList base64 = doc.Base64Records();
    const QStringList hex = doc.HexRecords();
    ASSERT_EQ(base64.size(), doc.Records().size());
    for (qsizetype i = 0; i < base64.size(); ++i)
        EXPECT_EQ(Base64ToHexString(base64[i]), hex[i]) << i;
}

// Totals are in hundredths: 10.00 less 10 % is 9.00, and half of 3.33 is 1.665, rounded to 1.66.
// The adjustment sums are signed, with a discount negative. The checked total keeps 9.55 after the
// whole void clears the register.
TEST(JournalWriter, RegisterTotalsFollowTheReceipt) {
    jw::TJournalDocument doc(1, When, 'F', 1);
    doc.Sale(1, 1000, 1000).Adjust({jw::akPercentDiscount, 1000, false, false, std::nullopt}); // 9.00
    EXPECT_EQ(doc.RegisterTotal(), 900);
    doc.Sale(2, 500, 333); // 1.665 -> 1.66 (tie to even)
    EXPECT_EQ(doc.RegisterTotal(), 1066);
    doc.Adjust({jw::akAmountMarkup, 34, false, true, std::nullopt}); // type 10 always raises
    EXPECT_EQ(doc.RegisterTotal(), 1100);
    doc.Adjust({jw::akPercentMarkup, 500, true, false, std::nullopt}); // 5 % of 11.00 on the subtotal
    EXPECT_EQ(doc.RegisterTotal(), 1155);
    EXPECT_EQ(doc.AdjustmentSums(), (std::vector<int64_t>{-100, 34, 55}));
    doc.Void(jw::TJournalDocument::Line(2, 500, 333));
    EXPECT_EQ(doc.RegisterTotal(), 955);
    doc.TotalCheck();
    doc.WholeVoid();
    EXPECT_EQ(doc.RegisterTotal(), 0);
    EXPECT_EQ(doc.CheckedTotals(), std::vector<int64_t>{955});
}

TEST(JournalWriter, PrintedLinesFollowTheReceipt) {
    jw::TJournalDocument doc(41, When, 'F', 7);
    doc.Sale(12, 2000, 150, "Хліб 'Дарницький'").Adjust({jw::akPercentDiscount, 1000, false, false, std::nullopt});
    // Quantities print with three decimals and prices with two, so 2000 and 150 become 2.000 x
    // 1.50. The 5.00 paid against 2.70 leaves 2.30 change.
    doc.Total().Payment(270, 1, 500);
    EXPECT_EQ(doc.PrintedLines(),
              (QStringList{"ЧЕК № 41", "05-03-24 14:07:09", "Хліб 'Дарницький' 2.000 x 1.50", "    = 3.00",
                           "ЗНИЖКА 10.00% = -0.30", "СУМА 2.70", "ГОТІВКА 5.00", "РЕШТА 2.30"}));
    // Money takes a value and the number of decimals it carries.
    EXPECT_EQ(jw::Money(-305, 2), "-3.05");
    EXPECT_EQ(jw::Money(7, 3), "0.007");
}

TEST(JournalWriter, HeaderAnswerHoldsTheFieldsTheRegisterSends) {
    // The last argument comes back as field 10, after the number, date and time, type and shift.
    const QStringList f = jw::TJournalDocument(41, When, 'S', 7, "ZN77").HeaderAnswer();
    ASSERT_EQ(f.size(), 11);
    EXPECT_EQ(f[0], "41");
    EXPECT_EQ(f[1], "05-03-24 14:07:09");
    EXPECT_EQ(f[2], "S");
    EXPECT_EQ(f[3], "7");
    EXPECT_EQ(f[10], "ZN77");
}

// The same seed gives the same records, and another seed gives others. 250 receipts at 100 per
// shift close shifts after 100, 200 and 250, so three Z reports are added. The 253 documents are
// numbered without gaps from 500, the first Z sits at index 100, and the next shift starts a day
// later.
TEST(JournalWriter, GeneratorIsSeededAndClosesEveryShift) {
    jw::TGeneratorOptions o;
    o.Seed = 7;
    o.Receipts = 250;
    o.ReceiptsPerShift = 100;
    o.FirstDocNumber = 500;
    auto all = [&](uint32_t seed) {
        o.Seed = seed;
        jw::TJournalGenerator g(o);
        QStringList hex;
        std::vector<jw::TDocumentDescription> docs;
        while (auto d = g.Next()) {
            hex += jw::WriteDocument(*d).HexRecords();
            docs.push_back(*d);
        }
        return std::pair(hex, docs);
    };
    const auto [hexA, docs] = all(7);
    EXPECT_EQ(hexA, all(7).first);
    EXPECT_NE(hexA, all(8).first);

    ASSERT_EQ(docs.size(), 253u); // 250 receipts and three Z reports
    for (std::size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(docs[i].DocNumber, 500 + i);
    EXPECT_EQ(docs[100].CheckType, 'Z');
    EXPECT_EQ(docs[100].ZNum, 1u);
    EXPECT_EQ(docs[101].ZNum, 2u);
    EXPECT_EQ(docs[101].When.date(), o.FirstDay.addDays(1));
    EXPECT_EQ(docs.back().CheckType, 'Z');
    EXPECT_EQ(docs.back().ZNum, 3u);
}
