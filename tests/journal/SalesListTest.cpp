// The sales list in both modes: merging, voids, discounts and markups with their roundings, totals.
#include "SalesList.h"

#include <gtest/gtest.h>

namespace {

Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

TSalesList List(bool group) {
    TSalesList l;
    l.SetGroupMode(group);
    return l;
}

} // namespace

// In group mode the line key is the pair of code and shift. A second sale under the same key adds
// its count and sum to the first line and returns that line's index, and the first sale's name and
// serial are kept. A different shift, or the negated code of a return, starts a new line.
TEST(SalesList, GroupModeMergesACodeAndShiftIntoOneLine) {
    TSalesList l;
    ASSERT_TRUE(l.GroupMode());
    EXPECT_EQ(l.AddSale(5, 12, C("1"), C("10"), C("10"), "A", "S1"), 0);
    EXPECT_EQ(l.AddSale(5, 12, C("1"), C("10"), C("10"), "B", "S2"), 0);
    ASSERT_EQ(l.Count(), 1);
    const TSaleItemRec line = l.GetItems(0);
    EXPECT_EQ(line.Count, C("2"));
    EXPECT_EQ(line.Sum, C("20"));
    EXPECT_EQ(line.OrigSum, C("20"));
    // The merged line reports a zero price even though each sale passed 10, so Price is only
    // meaningful without group mode.
    EXPECT_EQ(line.Price, Currency());
    EXPECT_EQ(line.Name, "A");
    EXPECT_EQ(line.Serial, "S1");

    EXPECT_EQ(l.AddSale(5, 13, C("1"), C("1"), C("1"), "A", "S1"), 1);  // another shift
    EXPECT_EQ(l.AddSale(-5, 12, C("1"), C("1"), C("1"), "A", "S1"), 2); // a return
    // GetItemIndex looks up by the same code-and-shift pair and answers -1 when no line has it.
    EXPECT_EQ(l.GetItemIndex(5, 13), 1);
    EXPECT_EQ(l.GetItemIndex(6, 12), -1);
}

// Without group mode AddSale always appends and returns the new index, keeping each sale's own
// price, and DiscountKoef starts at zero.
TEST(SalesList, WithoutGroupModeEverySaleIsALine) {
    TSalesList l = List(false);
    EXPECT_EQ(l.AddSale(5, 12, C("1"), C("10"), C("10"), "A", "S1"), 0);
    EXPECT_EQ(l.AddSale(5, 12, C("1"), C("10"), C("10"), "A", "S1"), 1);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.GetItems(0).Price, C("10"));
    EXPECT_EQ(l.GetItems(1).Price, C("10"));
    EXPECT_EQ(l.GetItems(1).DiscountKoef, Currency());
}

// The forty-character name is thirty 'Ж' followed by ten digits. It is cut to its first thirty
// characters when added and again when written back through SetItems, in both modes.
TEST(SalesList, NamesAreCutToThirtyCharacters) {
    const QString forty = QString(30, u'Ж') + QStringLiteral("0123456789");
    for (bool group : {true, false}) {
        TSalesList l = List(group);
        l.AddSale(1, 1, C("1"), C("1"), C("1"), forty, "S");
        EXPECT_EQ(l.GetItems(0).Name, QString(30, u'Ж'));
        TSaleItemRec r = l.GetItems(0);
        r.Name = forty;
        l.SetItems(0, r);
        EXPECT_EQ(l.GetItems(0).Name.size(), 30);
    }
}

// Without group mode DeleteSale removes the first line whose code, shift, count, original sum and
// price all match, and returns its index. The match is on OrigSum, so a discount applied
// afterwards does not hide the line.
TEST(SalesList, VoidsRemoveTheMatchingLineOrBookTheNegative) {
    TSalesList l = List(false);
    l.AddSale(7, 1, C("1"), C("5"), C("5"), "X", "S");
    l.AddSale(8, 1, C("1"), C("10"), C("10"), "Y", "S");
    l.AddSale(9, 1, C("2"), C("4"), C("2"), "Z", "S");
    // 10 % of 4.00 is 0.40, so Z's Sum becomes 3.60 while its OrigSum stays 4.
    l.MakeLastPercentDiscount(C("10")); // Z: 4.00 -> 3.60, still found by its original sum
    EXPECT_EQ(l.DeleteSale(9, 1, C("2"), C("4"), C("2")), 2);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.GetItems(1).Code, 8);

    // The line of 10.00 after a 10 % discount is removed by a void with what it was added with.
    l.MakeLastPercentDiscount(C("10"));
    // Z is gone, so the last line is Y at index 1. Its Sum is now 9.00, but its OrigSum of 10
    // still matches the void.
    EXPECT_EQ(l.DeleteSale(8, 1, C("1"), C("10"), C("10")), 1);
    EXPECT_EQ(l.GetItems(0).Code, 7);

    EXPECT_EQ(l.DeleteSale(7, 1, C("0"), C("5"), C("5")), -1); // count 0: nothing
    ASSERT_EQ(l.Count(), 1);

    // Every field must match: a different price, count, sum or shift books a negative line.
    struct Miss {
        int32_t zet;
        const char *count, *sum, *price;
    } misses[] = {{1, "1", "5", "5.01"}, {1, "2", "5", "5"}, {1, "1", "4.99", "5"}, {2, "1", "5", "5"}};
    int expectedCount = 1;
    for (const Miss& m : misses) {
        EXPECT_EQ(l.DeleteSale(7, m.zet, C(m.count), C(m.sum), C(m.price)), expectedCount);
        const TSaleItemRec neg = l.GetItems(expectedCount++);
        EXPECT_EQ(neg.Count, -C(m.count));
        EXPECT_EQ(neg.Sum, -C(m.sum));
        EXPECT_EQ(neg.OrigSum, -C(m.sum));
        EXPECT_EQ(neg.Price, C(m.price));
        EXPECT_TRUE(neg.Name.isEmpty());
        EXPECT_TRUE(neg.Serial.isEmpty());
    }
    // None of the four misses touched the real line of code 7.
    EXPECT_EQ(l.GetItems(0).Sum, C("5"));
}

// In group mode a void of a key that is present subtracts its count and sum from that line: 2 and
// 20 become 1 and 10. An absent key appends a negative line with zero price and empty name, unlike
// the flat mode, which keeps the given price.
TEST(SalesList, GroupModeVoidsBookNegativeAmounts) {
    TSalesList l;
    l.AddSale(3, 4, C("2"), C("20"), C("10"), "A", "S");
    EXPECT_EQ(l.DeleteSale(3, 4, C("1"), C("10"), C("10")), 0);
    EXPECT_EQ(l.GetItems(0).Count, C("1"));
    EXPECT_EQ(l.GetItems(0).Sum, C("10"));
    EXPECT_EQ(l.DeleteSale(3, 5, C("1"), C("10"), C("10")), 1); // an article and shift not in the list
    EXPECT_EQ(l.GetItems(1).Count, C("-1"));
    EXPECT_EQ(l.GetItems(1).Sum, C("-10"));
    EXPECT_EQ(l.GetItems(1).Price, Currency());
    EXPECT_TRUE(l.GetItems(1).Name.isEmpty());
}

// The last line loses sum × percent / 100, with that discount rounded to hundredths, ties to even.
// A negative percent is a markup, and OrigSum and earlier lines stay as they were.
TEST(SalesList, PercentOffTheLastLineIsRoundedToHundredths) {
    struct Case {
        const char *sum, *percent, *expected;
    } cases[] = {
        {"9.99", "10", "8.99"},    // 0.999 -> 1.00
        {"20", "-5", "21"},        // a markup
        {"0.25", "10", "0.23"},    // 0.025 -> 0.02 (tie to even)
        {"0.35", "10", "0.31"},    // 0.035 -> 0.04 (tie to even)
        {"-9.99", "10", "-8.99"},  // a negative line
        {"1.2345", "50", "0.6145"} // only the discount is rounded, not the line
    };
    // Worked cases: 9.99 × 10 % = 0.999 → 1.00, giving 8.99. For -9.99 the discount is -1.00,
    // giving -8.99. For 1.2345 at 50 %, 0.61725 → 0.62 and 1.2345 − 0.62 = 0.6145, so the line
    // keeps its four places.
    for (const Case& c : cases) {
        TSalesList l = List(false);
        l.AddSale(1, 1, C("1"), C("100"), C("100"), "first", "S");
        l.AddSale(2, 1, C("1"), C(c.sum), C(c.sum), "last", "S");
        l.MakeLastPercentDiscount(C(c.percent));
        EXPECT_EQ(l.GetItems(1).Sum, C(c.expected)) << c.sum << " " << c.percent;
        EXPECT_EQ(l.GetItems(1).OrigSum, C(c.sum));
        EXPECT_EQ(l.GetItems(0).Sum, C("100"));
    }
}

// On an empty list both last-line discounts do nothing. An amount is taken straight off the last
// line and a negative amount is added: 5 − 1.5 + 0.25 = 3.75.
TEST(SalesList, AmountOffTheLastLine) {
    TSalesList l = List(false);
    l.MakeLastSumDiscount(C("1"));
    l.MakeLastPercentDiscount(C("10"));
    EXPECT_EQ(l.Count(), 0);
    l.AddSale(1, 1, C("1"), C("5"), C("5"), "", "");
    l.AddSale(2, 1, C("1"), C("5"), C("5"), "", "");
    l.MakeLastSumDiscount(C("1.5"));
    l.MakeLastSumDiscount(C("-0.25"));
    EXPECT_EQ(l.GetItems(1).Sum, C("3.75"));
    EXPECT_EQ(l.GetItems(0).Sum, C("5"));
}

// MakeTotalPercentDiscount discounts every line, rounding each line's discount to ten-thousandths,
// ties to even. For 0.0015 the discount 0.00015 becomes 0.0002, leaving 0.0013. For 9.99 the
// discount 0.999 is exact, leaving 8.991.
TEST(SalesList, PercentOffEveryLineIsRoundedToTenThousandths) {
    TSalesList l = List(false);
    l.AddSale(1, 1, C("1"), C("0.0005"), C("1"), "", "");
    l.AddSale(2, 1, C("1"), C("0.0015"), C("1"), "", "");
    l.AddSale(3, 1, C("1"), C("9.99"), C("1"), "", "");
    l.MakeTotalPercentDiscount(C("10"));
    EXPECT_EQ(l.GetItems(0).Sum, C("0.0005")); // 0.00005 -> 0 (tie to even)
    EXPECT_EQ(l.GetItems(1).Sum, C("0.0013")); // 0.00015 -> 0.0002
    EXPECT_EQ(l.GetItems(2).Sum, C("8.991"));
    // A percent of -100 adds the whole current sum, so 8.991 doubles to 17.982.
    l.MakeTotalPercentDiscount(C("-100"));
    EXPECT_EQ(l.GetItems(2).Sum, C("17.982"));
}

// Each line's DiscountKoef is its share of the total rounded to four places, and the line loses
// amount × share. Three lines of 1 get 0.3333 each and become 0.6667, and nothing corrects the
// three shares to add up to 1.
TEST(SalesList, AnAmountIsSpreadOverTheLinesByShare) {
    TSalesList l = List(false);
    l.MakeTotalSumDiscount(C("1")); // empty: nothing
    for (int code : {1, 2, 3})
        l.AddSale(code, 1, C("1"), C("1"), C("1"), "", "");
    l.MakeTotalSumDiscount(C("1"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.GetItems(i).DiscountKoef, C("0.3333"));
        EXPECT_EQ(l.GetItems(i).Sum, C("0.6667"));
    }
    EXPECT_EQ(l.GetTotalSum(-1, false), C("2.0001")); // the shares are not corrected

    TSalesList m = List(false);
    m.AddSale(1, 1, C("1"), C("3"), C("3"), "", "");
    m.AddSale(2, 1, C("1"), C("1"), C("1"), "", "");
    // A markup of 1.50 over a total of 4 gives shares 0.75 and 0.25: 3 + 1.125 = 4.125 and 1 +
    // 0.375 = 1.375.
    m.MakeTotalSumDiscount(C("-1.5")); // a markup of 1.50
    EXPECT_EQ(m.GetItems(0).Sum, C("4.125"));
    EXPECT_EQ(m.GetItems(1).Sum, C("1.375"));
}

// A total of 5 + (-5) = 0 leaves no share to compute, so no line and no DiscountKoef changes.
TEST(SalesList, AnAmountOverAZeroTotalLeavesTheLinesAlone) {
    TSalesList l = List(false);
    l.AddSale(1, 1, C("1"), C("5"), C("5"), "", "");
    l.AddSale(2, 1, C("-1"), C("-5"), C("5"), "", "");
    l.MakeTotalSumDiscount(C("1"));
    EXPECT_EQ(l.GetItems(0).Sum, C("5"));
    EXPECT_EQ(l.GetItems(1).Sum, C("-5"));
    EXPECT_EQ(l.GetItems(0).DiscountKoef, Currency());
}

// In group mode GetTotalSum(shift, returns) with shift -1 covers every shift. False sums lines
// with code zero or above, and true sums negative codes: sales 1 + 2 + 8 = 11 and returns 4 + 16 =
// 20. For shift 10 the sales are 1 + 2 = 3, and shift 12 has nothing.
TEST(SalesList, TotalsSelectReturnsAndShiftsInGroupMode) {
    TSalesList g;
    EXPECT_EQ(g.GetTotalSum(-1, false), Currency());
    g.AddSale(1, 10, C("1"), C("1"), C("0"), "", "");
    g.AddSale(0, 10, C("1"), C("2"), C("0"), "", ""); // code 0 counts as a sale
    g.AddSale(-1, 10, C("1"), C("4"), C("0"), "", "");
    g.AddSale(2, 11, C("1"), C("8"), C("0"), "", "");
    g.AddSale(-2, 11, C("1"), C("16"), C("0"), "", "");
    EXPECT_EQ(g.GetTotalSum(-1, false), C("11"));
    EXPECT_EQ(g.GetTotalSum(-1, true), C("20"));
    EXPECT_EQ(g.GetTotalSum(10, false), C("3"));
    EXPECT_EQ(g.GetTotalSum(11, true), C("16"));
    EXPECT_EQ(g.GetTotalSum(12, false), Currency());

    TSalesList flat = List(false);
    flat.AddSale(1, 10, C("1"), C("1"), C("1"), "", "");
    flat.AddSale(-1, 11, C("1"), C("4"), C("1"), "", "");
    // Without group mode both arguments are ignored and every line counts: 1 + 4 = 5.
    EXPECT_EQ(flat.GetTotalSum(99, true), C("5")); // arguments ignored without group mode
}

TEST(SalesList, ShiftRangeAndTotalsSkipRemovedLinesAndCountArticleZero) {
    TSalesList l;
    // The outputs start at -5 to show that the call overwrites them even when it returns false.
    int32_t minZ = -5, maxZ = -5;
    // On an empty list it returns false, with min at the largest int32_t value and max at 0 as
    // starting points.
    EXPECT_FALSE(l.GetMinMaxZetNum(minZ, maxZ));
    EXPECT_EQ(minZ, 2147483647);
    EXPECT_EQ(maxZ, 0);

    // Article 0 is an article like any other.
    l.AddSale(0, 3, C("1"), C("1"), C("0"), "", "");
    l.AddSale(0, 9, C("1"), C("2"), C("0"), "", "");
    EXPECT_TRUE(l.GetMinMaxZetNum(minZ, maxZ));
    EXPECT_EQ(minZ, 3);
    EXPECT_EQ(maxZ, 9);
    EXPECT_EQ(l.GetTotalSum(9, false), C("2"));

    // Lines marked removed count for nothing, whatever their code and amounts.
    for (int i = 0; i < l.GetCount(); ++i) {
        // Each line is fetched, marked removed and stored back, because edits reach the list only
        // through SetItems.
        TSaleItemRec line = l.GetItems(i);
        line.Removed = true;
        l.SetItems(i, line);
    }
    // With every line removed the call still returns true, yet min and max keep their starting
    // values, so the result alone does not show that a shift was found.
    EXPECT_TRUE(l.GetMinMaxZetNum(minZ, maxZ));
    EXPECT_EQ(minZ, 2147483647);
    EXPECT_EQ(maxZ, 0);
    EXPECT_EQ(l.GetTotalSum(-1, false), C("0"));

    // A return's shift counts toward the range too: the return sets the minimum of 5 and the sale
    // sets the maximum of 7.
    l.AddSale(4, 7, C("1"), C("1"), C("0"), "", "");
    l.AddSale(-4, 5, C("1"), C("1"), C("0"), "", "");
    EXPECT_TRUE(l.GetMinMaxZetNum(minZ, maxZ));
    EXPECT_EQ(minZ, 5);
    EXPECT_EQ(maxZ, 7);
}

TEST(SalesList, LinesCanBeReplacedRoundedAndCleared) {
    TSalesList l;
    l.AddSale(1, 1, C("1"), C("1.005"), C("0"), "", "");
    l.AddSale(2, 1, C("1"), C("1.015"), C("0"), "", "");
    // RoundSums rounds each Sum to hundredths with ties to even, so 1.005 gives 1.00 and 1.015
    // gives 1.02, and it leaves OrigSum unrounded.
    l.RoundSums();
    EXPECT_EQ(l.GetItems(0).Sum, C("1"));
    EXPECT_EQ(l.GetItems(1).Sum, C("1.02"));
    EXPECT_EQ(l.GetItems(1).OrigSum, C("1.015"));

    // After a line's code is changed, lookups and merges follow the new code.
    TSaleItemRec r = l.GetItems(0);
    // After this edit two lines hold code 2 in shift 1. The lookup follows the new key and picks
    // index 0, so the merge lands there too.
    r.Code = 2;
    r.ZetNum = 1;
    l.SetItems(0, r);
    EXPECT_EQ(l.GetItemIndex(2, 1), 0);
    EXPECT_EQ(l.GetItemIndex(1, 1), -1);
    EXPECT_EQ(l.AddSale(2, 1, C("1"), C("1"), C("0"), "", ""), 0);

    // GetItems and SetItems throw std::out_of_range for any index outside 0 to Count − 1.
    EXPECT_THROW(l.GetItems(2), std::out_of_range);
    EXPECT_THROW(l.GetItems(-1), std::out_of_range);
    EXPECT_THROW(l.SetItems(2, r), std::out_of_range);

    // Clear empties both the lines and the lookup, so the next sale is index 0 again.
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.GetItemIndex(2, 1), -1);
    EXPECT_EQ(l.AddSale(2, 1, C("1"), C("1"), C("0"), "", ""), 0);
}
