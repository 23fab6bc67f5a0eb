/*
 * Exercises a fixed-point money type that holds values as whole ten-thousandths. The tests cover
 * parsing from text, rounding in arithmetic, formatting, scaled and double conversions, and range
 * checks. Every test builds values through the helper C, which parses Latin-1 text and
 * dereferences the optional, so C must only be given text the parser accepts. The rounding cases
 * expect ties at the cut-off digit to go to the even digit. Overflow is expected to raise
 * ERangeError, and division by zero std::domain_error.
 */
#include "Currency.h"
#include "ConvertError.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

// Dereferences the optional without a check, so text that FromString rejects must never reach
// here; the rejection tests call FromString directly and check has_value.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// One row of the arithmetic table: two operands as text, the operator character, and the expected
// ToString result.
struct ArithCase {
    const char* a;
    char op;
    const char* b;
    const char* expected;
};

// These rows pin rounding at the fourth decimal. 0.0001 × 0.5 = 0.00005 is exactly halfway and
// goes to the even 0, while 0.0003 × 0.5 = 0.00015 goes to the even 0.0002, and negative ties
// mirror this. The second row subtracts right at the top of the range.
const ArithCase kArith[] = {
    {"0.1", '+', "0.2", "0.3"},         {"922337203685477.5807", '-', "0.0001", "922337203685477.5806"},
    {"9.99", '*', "0.1", "0.999"},      {"0.0001", '*', "0.5", "0"}, // 0.00005 -> tie to even 0
    {"0.0003", '*', "0.5", "0.0002"},                                // 0.00015 -> 0.0002
    {"-0.0003", '*', "0.5", "-0.0002"}, {"-0.0001", '*', "0.5", "0"},
    {"1", '/', "3", "0.3333"},          {"2", '/', "3", "0.6667"},
    {"0.0001", '/', "2", "0"},          {"0.0003", '/', "2", "0.0002"},
    {"-1", '/', "3", "-0.3333"},        {"1.5", '*', "-2", "-3"}};

TEST(Currency, ArithmeticRoundsToNearestTenThousandthTiesToEven) {
    for (const ArithCase& c : kArith) {
        Currency a = C(c.a), b = C(c.b), r;
        // A row whose op is none of the four leaves r as the default zero.
        switch (c.op) {
        case '+':
            r = a + b;
            break;
        case '-':
            r = a - b;
            break;
        case '*':
            r = a * b;
            break;
        case '/':
            r = a / b;
            break;
        }
        // Streaming the operands names the failing row, since the loop otherwise gives no hint of
        // which case broke.
        EXPECT_EQ(r.ToString(), QString::fromLatin1(c.expected)) << c.a << c.op << c.b;
    }
}

TEST(Currency, TextUsesPointWhateverTheLocale) {
    // The Russian locale uses a comma as decimal separator, so every result here must still show a
    // point. QLocale::setDefault is process-wide, which is why the C locale is restored at the end
    // for later tests.
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(C("1234.5").ToString(), "1234.5");
    EXPECT_EQ(C("1234.5").ToFixed(2), "1234.50");
    // -0.00004 rounds to zero and prints without a minus sign.
    EXPECT_EQ(C("-0.00004").ToString(), "0");
    EXPECT_EQ(C("0.00005").ToString(), "0");      // tie -> even (0)
    EXPECT_EQ(C("0.00015").ToString(), "0.0002"); // tie -> even (2)
    // ToFixed also rounds ties to even: 2.125 keeps the even 2 and gives 2.12, while 2.135 goes up
    // to 2.14, and the sign is kept.
    EXPECT_EQ(C("2.125").ToFixed(2), "2.12");
    EXPECT_EQ(C("2.135").ToFixed(2), "2.14");
    EXPECT_EQ(C("-2.135").ToFixed(2), "-2.14");
    // A leading point and a leading plus sign are both accepted.
    EXPECT_EQ(C(".25").ToString(), "0.25");
    EXPECT_EQ(C("+3").ToFixed(0), "3");
    QLocale::setDefault(QLocale::c());
}

TEST(Currency, RejectsWhatIsNotADecimalNumber) {
    // Covers empty and blank text, a comma separator, two points, letters, exponent notation, a
    // lone sign or point, and an integer part far beyond the range.
    for (const char* bad : {"", " ", "1,5", "1.2.3", "abc", "1e3", "-", ".", "99999999999999999999"})
        EXPECT_FALSE(Currency::FromString(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Currency, ScaledAndDoubleConversions) {
    // FromScaled(v, d) reads v as v / 10^d: 999 with 2 gives 9.99. 123455 with 5 is 1.23455, a tie
    // that goes to the even 1.2346.
    EXPECT_EQ(Currency::FromScaled(999, 2), C("9.99"));
    EXPECT_EQ(Currency::FromScaled(1500, 3), C("1.5"));
    EXPECT_EQ(Currency::FromScaled(123455, 5), C("1.2346"));
    // 0.15 has no exact binary double, yet FromDouble must still give exactly 0.15.
    EXPECT_EQ(Currency::FromDouble(0.15), C("0.15"));
    EXPECT_EQ(Currency::FromDouble(-12.34567), C("-12.3457"));
    // Rounded(2) on 10.005 is a tie going to the even 10.00, and on 10.015 to 10.02.
    EXPECT_EQ(C("10.005").Rounded(2), C("10"));
    EXPECT_EQ(C("10.015").Rounded(2), C("10.02"));
    // Currency() is zero, so this divides by zero.
    EXPECT_THROW(C("1") / Currency(), std::domain_error);
}

TEST(Currency, TextBeyondTheRangeIsRefusedNotWrapped) {
    // Before, the rounding of long fractions narrowed unchecked: the first became 788847098869638.5.
    for (const char* bad : {"123456789012345678901234.56789", "922337203685477.5808", "-922337203685477.5808",
                            "922337203685477.58075", "1000000000000000", "-1000000000000000.00001"})
        EXPECT_FALSE(Currency::FromString(QString::fromLatin1(bad)).has_value()) << bad;
    // The extremes are INT64_MAX ten-thousandths in each sign; Min is the negation of Max, not
    // INT64_MIN.
    EXPECT_EQ(C("922337203685477.5807"), Currency::Max());
    EXPECT_EQ(C("-922337203685477.5807"), Currency::Min());
    // .58064 rounds down to .5806, one unit below Max. The rejected .58075 is a tie after an odd
    // 7, so it rounds up to .5808, past the top.
    EXPECT_EQ(C("922337203685477.58064"), Currency::Max() - C("0.0001"));
    // However many zeros follow the point, the decimals beyond the fourth only round.
    const QByteArray tiny = "0." + QByteArray(80, '0') + "9";
    // The only nonzero digit sits 81 places after the point and rounds away to zero.
    EXPECT_EQ(C(tiny.constData()), Currency());
}

TEST(Currency, ConversionsAndProductsBeyondTheRangeRaise) {
    // 922337203685478.0 lies just above Max, while 922337203685476.0 further down still fits.
    const double huge[] = {1e15, -1e15, 1e308, -1e308, 922337203685478.0};
    for (double v : huge)
        EXPECT_THROW(Currency::FromDouble(v), ERangeError) << v;
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), ERangeError);
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::infinity()), ERangeError);
    EXPECT_EQ(Currency::FromDouble(922337203685476.0).ToFixed(2), "922337203685476.00");
    EXPECT_EQ(Currency::FromDouble(-99999999999.99).ToFixed(2), "-99999999999.99");

    // big is 9e14. Doubling it, or dividing it by 0.5, gives 1.8e15, beyond Max of about 9.22e14,
    // whether the factor is a Currency or an int64_t.
    const Currency big = C("900000000000000");
    EXPECT_THROW(big * C("2"), ERangeError);
    EXPECT_THROW(big * int64_t{2}, ERangeError);
    EXPECT_THROW(big / C("0.5"), ERangeError);
    // INT64_MAX / 10 with 2 decimals is about 9.22e15, ten times Max.
    EXPECT_THROW(Currency::FromScaled(INT64_MAX / 10, 2), ERangeError);
    EXPECT_EQ(big * C("1"), big);
}

TEST(Currency, SumsAndDifferencesBeyondTheRangeRaiseTheRangeError) {
    // Each case defers its operation in a function so that the overflow happens inside the try
    // below.
    struct Case {
        const char* name;
        std::function<Currency()> op;
    };
    const Currency max = Currency::Max();
    const Currency min = Currency::Min();
    const Case beyond[] = {
        {"max + 0.0001", [&] { return max + C("0.0001"); }},
        {"min - 0.0001", [&] { return min - C("0.0001"); }},
        {"max - min", [&] { return max - min; }},
        {"min + min", [&] { return min + min; }},
        {"max += max",
         [&] {
             Currency c = max;
             return c += max;
         }},
        {"min -= 1",
         [&] {
             Currency c = min;
             return c -= C("1");
         }},
        {"-(raw INT64_MIN)", [&] { return -Currency::FromRaw(INT64_MIN); }},
    };
    // ADD_FAILURE runs only if op returned. Any exception other than ERangeError escapes the catch
    // and fails the test.
    for (const Case& c : beyond) {
        try {
            c.op();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const ERangeError& e) {
            // The same words as for a product beyond the range.
            EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
                QStringLiteral("Сумма или количество вне допустимых пределов")))
                << c.name << ": " << e.what();
        }
    }
    // At the very edges, sums are still exact.
    EXPECT_EQ(max - C("0.0001") + C("0.0001"), max);
    // This sum is exactly zero because Min is exactly -Max.
    EXPECT_EQ(min + max, Currency());
    EXPECT_EQ(-min, max);
    // A step into the range and back from Min must land on Min again.
    Currency c = min;
    c += C("1");
    c -= C("1");
    EXPECT_EQ(c, min);
}

} // namespace
