// Fixed-point amount with four decimal places: quantities, prices and sums in memory.
// Held as a signed 64-bit count of ten-thousandths; sums are exact, products and quotients
// are rounded to the nearest ten-thousandth with ties to even. A conversion or a product that
// would leave the range raises ERangeError rather than wrapping (sums and differences too); text
// beyond it is refused.
#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency FromRaw(int64_t tenThousandths) {
        Currency c;
        c.FValue = tenThousandths;
        return c;
    }
    static constexpr Currency FromInt(int64_t whole) { return FromRaw(whole * Scale); }
    // The largest and smallest amounts: +-922337203685477.5807.
    static constexpr Currency Max() { return FromRaw(INT64_MAX); }
    static constexpr Currency Min() { return FromRaw(-INT64_MAX); }
    // value / 10^decimals, exact when decimals <= 4, otherwise rounded ties to even
    // (journal amounts: hundredths for sums, thousandths for quantities).
    static Currency FromScaled(int64_t value, int decimals);
    // Nearest ten-thousandth of a double, ties to even on the decimal text of the double;
    // ERangeError for a value outside Min()..Max() or not finite.
    static Currency FromDouble(double value);
    // Decimal text with "." whatever the locale: "-12.5", "3", ".25", "1e3" is refused.
    static std::optional<Currency> FromString(QStringView text);

    constexpr int64_t Raw() const { return FValue; }
    double ToDouble() const { return static_cast<double>(FValue) / Scale; }

    // Shortest text with "." ("12.5", "-3", "0.0001").
    QString ToString() const;
    // Fixed number of decimals (0..4) with "."; rounding ties to even.
    QString ToFixed(int decimals) const;

    // Rounded to the given number of decimals (0..4), ties to even.
    Currency Rounded(int decimals) const;

    // Sums and differences are exact; one beyond Min()..Max() raises ERangeError like a product.
    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency operator*(Currency o) const;
    // Division by zero throws std::domain_error.
    Currency operator/(Currency o) const;
    Currency operator*(int64_t k) const;
    Currency operator/(int64_t k) const;

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool IsZero() const { return FValue == 0; }

private:
    int64_t FValue = 0;
};

// Divides with rounding to the nearest integer, ties to even. Divisor must not be zero; a quotient
// outside the 64-bit range raises ERangeError.
int64_t DivRoundHalfEven(__int128 numerator, __int128 denominator);
