// The simulated article table: writes with their checks, the walking reads and deletion.
#include "SimArticles.h"
#include "Win1251.h"

#include <gtest/gtest.h>

using namespace regsim;

namespace {

// Drops the empty element that a trailing tab leaves, so "P\t5\t" splits into {"P", "5"}, the form
// Answer takes.
QList<QByteArray> Split(const QByteArray& data) {
    QList<QByteArray> f = data.split('\t');
    if (data.endsWith('\t'))
        f.removeLast();
    return f;
}

// Returns only the payload, so a header-error answer shows up as its code text, such as "E0103".
QByteArray Write(TSimArticleTable& t, const QByteArray& data) {
    return t.Answer(Split(data)).Payload;
}

uint8_t ErrorOf(TSimArticleTable& t, const QByteArray& data) {
    return t.Answer(Split(data)).Error;
}

} // namespace

TEST(SimArticles, WritesAreCheckedFieldByField) {
    // Field 0 is the operation and fields 1 to 14 are the article. Each case below changes one
    // field of this valid write.
    const QByteArray good = "P\t5\t1\t2\t3\t0\t12.50\tA\t3.000\t123\t\t\t\tName\t0\t";
    // Replaces field index in a copy of good and adds back the trailing tab that Split removed.
    const auto with = [&](int index, const QByteArray& value) {
        QList<QByteArray> f = Split(good);
        f[index] = value;
        return f.join('\t') + '\t';
    };
    const struct {
        const char* name;
        QByteArray data;
        QByteArray code; // empty: accepted
    } cases[] = {
        {"good", good, ""},
        {"code not a number", with(1, "x"), "E0104"},
        {"code zero", with(1, "0"), "E0105"},
        {"code beyond the table", with(1, "100001"), "E0105"},
        {"tax out of range", with(2, "8"), "E0205"},
        {"department not a number", with(3, ""), "E0304"},
        {"price type 3", with(5, "3"), "E0505"},
        {"price with three decimals", with(6, "1.005"), "E0604"},
        {"negative price", with(6, "-1.00"), "E0605"},
        {"unknown mode", with(7, "B"), "E0704"},
        {"quantity not a number", with(8, "1,5"), "E0804"},
        {"barcode with a letter", with(10, "12a"), "E1004"},
        {"barcode too long", with(12, "12345678901234"), "E1205"},
        {"empty name", with(13, ""), "E1305"},
        {"name of 31 bytes", with(13, QByteArray(31, 'x')), "E1305"},
        {"connected not a number", with(14, "b"), "E1404"},
        {"too few fields", "P\t5\t1\t", "E0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table per case, so any write a case lets through would show in Articles.
        TSimArticleTable t;
        const TSimAnswer a = t.Answer(Split(c.data));
        if (c.code.isEmpty()) {
            EXPECT_EQ(a.Error, 0);
            EXPECT_EQ(t.Articles.size(), 1);
        } else {
            // Every rejection is header error 13 with the code as payload, and the table stays
            // empty.
            EXPECT_EQ(a.Error, 13);
            EXPECT_EQ(a.Payload, c.code);
            EXPECT_TRUE(t.Articles.isEmpty());
        }
    }
}

TEST(SimArticles, StockIsSetOrAddedAndAFullTableRefusesNewCodes) {
    TSimArticleTable t;
    // Capacity 2 makes the third distinct code meet a full table.
    t.Capacity = 2;
    ASSERT_EQ(ErrorOf(t, "P\t1\t1\t1\t0\t0\t1.00\tA\t2.500\t\t\t\t\tA\t0\t"), 0);
    // An empty mode field adds to the stock: 2.500 + 0.250 = 2.750, which is the scaled value 2750
    // with 3 decimals.
    ASSERT_EQ(ErrorOf(t, "P\t1\t1\t1\t0\t0\t1.00\t\t0.250\t\t\t\t\tA\t0\t"), 0);
    EXPECT_EQ(t.Articles[1].StockQty, Currency::FromScaled(2750, 3));
    // Mode A sets the stock, so 2.750 becomes 1.
    ASSERT_EQ(ErrorOf(t, "P\t1\t1\t1\t0\t0\t1.00\tA\t1.000\t\t\t\t\tA\t0\t"), 0);
    EXPECT_EQ(t.Articles[1].StockQty, Currency::FromInt(1));
    ASSERT_EQ(ErrorOf(t, "P\t2\t1\t1\t0\t0\t1.00\tA\t1.000\t\t\t\t\tB\t0\t"), 0);
    // Codes 1 and 2 fill the table, so the new code 3 is refused with E0106.
    const TSimAnswer full = t.Answer(Split("P\t3\t1\t1\t0\t0\t1.00\tA\t1.000\t\t\t\t\tC\t0\t"));
    EXPECT_EQ(full.Error, 13);
    EXPECT_EQ(full.Payload, "E0106");
    // A code already there is still overwritten.
    EXPECT_EQ(ErrorOf(t, "P\t2\t1\t1\t0\t0\t9.00\tA\t1.000\t\t\t\t\tB\t0\t"), 0);
    EXPECT_EQ(t.Articles[2].Price, Currency::FromInt(9));
}

TEST(SimArticles, ReadsWalkInCodeOrderAndEndWithAFailure) {
    TSimArticleTable t;
    // On an empty table the walk fails with -3000 and a Windows-1251 message.
    EXPECT_EQ(Write(t, "F\t1\t"), TSimAnswer::Failure(-3000, win1251::Encode(u"База артикулов пустая")).Payload);
    // The codes are inserted out of order, yet reads come back in ascending code order.
    for (uint32_t code : {7u, 2u, 100000u})
        t.Articles.insert(code, TSimArticle::Sample(code));
    EXPECT_TRUE(Write(t, "L\t100000\t").startsWith("P\t100000\t"));
    // F with 1 starts at the lowest code, 2. Each N then moves to the next code, and past 100000
    // every further N fails.
    EXPECT_TRUE(Write(t, "F\t1\t").startsWith("P\t2\t"));
    EXPECT_TRUE(Write(t, "N\t").startsWith("P\t7\t"));
    EXPECT_TRUE(Write(t, "N\t").startsWith("P\t100000\t"));
    EXPECT_TRUE(Write(t, "N\t").startsWith("F\t"));
    EXPECT_TRUE(Write(t, "N\t").startsWith("F\t"));
    // R positions the walk too: after reading 7, N goes on with 100000.
    EXPECT_TRUE(Write(t, "R\t7\t").startsWith("P\t7\t"));
    EXPECT_TRUE(Write(t, "N\t").startsWith("P\t100000\t"));
    // Reading an absent code is a header error with E0103.
    EXPECT_EQ(Write(t, "R\t8\t"), "E0103");

    // Every field of an article, in the order a read answers it.
    TSimArticle a = TSimArticle::Sample(7);
    a.Name = win1251::Encode(u"Кефир");
    a.Barcodes = {"1", "2", "3", "4"};
    a.Turnover = Currency::FromScaled(1050, 2);
    a.SoldQty = Currency::FromScaled(1500, 3);
    a.ConnectedPLU = 2;
    t.Articles.insert(7, a);
    // A read lists the code, tax, department, group, price type, price, turnover, sold quantity,
    // stock, four barcodes, name and connected code. Each amount keeps its own decimals: turnover
    // 1050/100 is "10.50" and sold 1500/1000 is "1.500".
    EXPECT_EQ(t.Answer(Split("R\t7\t")).Payload,
              TSimAnswer::Data({"7", QByteArray::number(a.Tax), QByteArray::number(a.Dep), QByteArray::number(a.Group),
                                QByteArray::number(a.PriceType), a.Price.ToString().toLatin1(), "10.50", "1.500",
                                a.StockQty.ToString().toLatin1(), "1", "2", "3", "4", win1251::Encode(u"Кефир"), "2"})
                  .Payload);
}

TEST(SimArticles, DeletingOneAllOrNothing) {
    TSimArticleTable t;
    // Deleting all on an empty table fails with -3000.
    EXPECT_TRUE(Write(t, "D\tA\t\t").startsWith("F\t-3000\t"));
    for (uint32_t code : {1u, 2u, 3u})
        t.Articles.insert(code, TSimArticle::Sample(code));
    EXPECT_EQ(Write(t, "D\t2\t"), "P\t");
    // Deleting a code already deleted is a header error with E0103.
    EXPECT_EQ(Write(t, "D\t2\t"), "E0103");
    // With ZReportDue set, deleting all and deleting one both fail with -3004 and remove nothing.
    t.ZReportDue = true;
    EXPECT_TRUE(Write(t, "D\tA\t\t").startsWith("F\t-3004\t"));
    EXPECT_TRUE(Write(t, "D\t1\t").startsWith("F\t-3004\t"));
    EXPECT_EQ(t.Articles.size(), 2);
    t.ZReportDue = false;
    // ClearAllDelayMs is carried onto the answer of a delete-all as DelayMs.
    t.ClearAllDelayMs = 1500;
    const TSimAnswer cleared = t.Answer(Split("D\tA\t\t"));
    EXPECT_EQ(cleared.Payload, "P\t");
    EXPECT_EQ(cleared.DelayMs, 1500);
    EXPECT_TRUE(t.Articles.isEmpty());
}
