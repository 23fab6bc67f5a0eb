/*
 * Implements the four-decimal fixed-point amount. Each operation widens to 128 bits and computes
 * there exactly. The result comes back to 64 bits through Checked, or through DivRoundHalfEven
 * when it must be rounded; either raises ERangeError past ±INT64_MAX ten-thousandths.
 * DivRoundHalfEven is the one rounding rule behind products, quotients, FromScaled, Rounded and
 * ToFixed. FromString rounds on its own and answers out-of-range text with nullopt instead of
 * raising; FromDouble goes through FromString.
 */
#include "Currency.h"

#include "ConvertError.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// 10^n by repeated multiplication; n of zero or below gives 1. Callers here pass 0..4, or the
// decimals beyond four.
constexpr int64_t Pow10(int n) {
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// The lower bound is -INT64_MAX rather than INT64_MIN, so the range is symmetric and negating any
// amount stays inside it.
constexpr __int128 RawMin = -static_cast<__int128>(INT64_MAX);
constexpr __int128 RawMax = INT64_MAX;

[[noreturn]] void OutOfRange() {
    throw ERangeError(QStringLiteral("Сумма или количество вне допустимых пределов (от %1 до %2)")
                          .arg(Currency::Min().ToString(), Currency::Max().ToString()));
}

// Narrows a 128-bit intermediate to 64 bits, or raises ERangeError when it lies outside
// RawMin..RawMax.
int64_t Checked(__int128 value) {
    if (value < RawMin || value > RawMax)
        OutOfRange();
    return static_cast<int64_t>(value);
}

} // namespace

int64_t DivRoundHalfEven(__int128 num, __int128 den) {
    if (den == 0)
        throw std::domain_error("division by zero");
    // The divisor is made positive first, so that the floor correction below needs only one sign
    // case.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // C++ division truncates toward zero; moving a negative remainder up gives the floor quotient
    // with r in 0..den-1. For -7/2: q=-3, r=-1 becomes q=-4, r=1.
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) { // floor division
        q -= 1;
        r += den;
    }
    // Twice the remainder is compared with the divisor to find the half. For -7/2, twice=2 equals
    // den and q=-4 is even, so -3.5 gives -4. For 7/2, q=3 is odd, so 3.5 gives 4.
    __int128 twice = r * 2;
    if (twice > den || (twice == den && (q % 2 != 0)))
        q += 1;
    return Checked(q);
}

Currency Currency::operator-() const {
    return FromRaw(Checked(-static_cast<__int128>(FValue)));
}

Currency Currency::operator+(Currency o) const {
    return FromRaw(Checked(static_cast<__int128>(FValue) + o.FValue));
}

Currency Currency::operator-(Currency o) const {
    return FromRaw(Checked(static_cast<__int128>(FValue) - o.FValue));
}

// Fewer decimals than four scale up exactly: (1234, 2) gives raw 123400, which is 12.34. More
// decimals divide with rounding: (1234565, 6) is 1234565/100 = 12345 remainder 65, rounded up to
// 12346, which is 1.2346.
Currency Currency::FromScaled(int64_t value, int decimals) {
    if (decimals <= 4)
        return FromRaw(Checked(static_cast<__int128>(value) * Pow10(4 - decimals)));
    return FromRaw(DivRoundHalfEven(value, Pow10(decimals - 4)));
}

Currency Currency::FromDouble(double value) {
    // The bounds are checked on the double itself: its decimal text may be longer than any
    // amount (1e308) and must not be cut or wrapped into one.
    if (!std::isfinite(value) || value > Max().ToDouble() || value < Min().ToDouble())
        OutOfRange();
    // The shortest decimal text of the double is what the user typed or the file held;
    // rounding that text avoids binary artefacts such as 0.15 -> 0.1499999.
    auto parsed = FromString(QString::number(value, 'f', 12));
    // The bound compared above is itself a rounded double, so a value at it can still parse just
    // past Max(); that is refused here.
    if (!parsed)
        OutOfRange();
    return *parsed;
}

std::optional<Currency> Currency::FromString(QStringView text) {
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    // One leading sign at most; after it only digits and a single point are accepted, so ".25" and
    // "3." pass but "-" or "." alone does not.
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        i = 1;
    }
    __int128 digits = 0;
    int fraction = 0;
    bool seenPoint = false, seenDigit = false;
    for (; i < t.size(); ++i) {
        QChar ch = t[i];
        if (ch == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        seenDigit = true;
        // Capping the accumulator below 2^100 keeps digits*10+9 inside 128 bits; a longer digit
        // string is refused.
        if (digits > (__int128(1) << 100))
            return std::nullopt;
        digits = digits * 10 + (ch.unicode() - u'0');
        if (seenPoint)
            ++fraction;
    }
    if (!seenDigit)
        return std::nullopt;
    __int128 raw;
    // "12.5" gives digits 125 with fraction 1, and 125*1000 is raw 125000.
    if (fraction <= 4) {
        raw = digits * Pow10(4 - fraction);
    } else {
        // Rounded here rather than through DivRoundHalfEven: a text beyond the range is refused,
        // not raised. The digits stay below 2^100 (under 10^31 / 2), so once 31 or more decimals
        // are dropped the value rounds to 0, and the divisor never grows past what 128 bits hold.
        const int dropped = fraction - 4;
        if (dropped > 31) {
            raw = 0;
        } else {
            __int128 den = 1;
            for (int k = 0; k < dropped; ++k)
                den *= 10;
            // "0.00015" gives digits 15 and den 10: raw 1 with twice 10 equal to den and raw odd,
            // so raw becomes 2 (0.0002). "0.00005" stays 0.
            raw = digits / den;
            const __int128 twice = (digits % den) * 2;
            if (twice > den || (twice == den && raw % 2 != 0))
                ++raw;
        }
    }
    if (negative)
        raw = -raw;
    if (raw < RawMin || raw > RawMax)
        return std::nullopt;
    return FromRaw(static_cast<int64_t>(raw));
}

// Rounds the raw value to the step of the requested decimals, then prints the magnitude as a whole
// part and a zero-padded fraction. Raw -12345 with 2 decimals rounds to -123 and prints "-1.23".
QString Currency::ToFixed(int decimals) const {
    decimals = std::clamp(decimals, 0, 4);
    int64_t rounded = DivRoundHalfEven(FValue, Pow10(4 - decimals));
    bool negative = rounded < 0;
    // The magnitude is taken in unsigned arithmetic, so the signed value is never negated.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(rounded) : static_cast<uint64_t>(rounded);
    uint64_t div = static_cast<uint64_t>(Pow10(decimals));
    QString s = QString::number(mag / div);
    if (decimals > 0)
        s += u'.' + QString::number(mag % div).rightJustified(decimals, u'0');
    return negative ? u'-' + s : s;
}

// The zeros are cut only after a point: raw 125000 gives "12.5000", which becomes "12.5"; raw
// 30000 gives "3.0000", which becomes "3".
QString Currency::ToString() const {
    QString s = ToFixed(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s == u"-0" ? QStringLiteral("0") : s;
}

// Raw 12350 (1.235) rounded to 2 decimals: 12350/100 is 123 remainder 50, a tie with 123 odd, so
// 124, times 100 is 12400 (1.24).
Currency Currency::Rounded(int decimals) const {
    decimals = std::clamp(decimals, 0, 4);
    int64_t step = Pow10(4 - decimals);
    return FromRaw(DivRoundHalfEven(FValue, step) * step);
}

// Each factor carries the scale once, so the product is divided by it once: 1.5*2.5 is
// 15000*25000/10000 = 37500, which is 3.75.
Currency Currency::operator*(Currency o) const {
    return FromRaw(DivRoundHalfEven(static_cast<__int128>(FValue) * o.FValue, Scale));
}

Currency Currency::operator/(Currency o) const {
    // The numerator is scaled before dividing: 1/3 is 10000*10000/30000 = 3333.33, rounded to 3333
    // (0.3333). A zero divisor throws std::domain_error.
    return FromRaw(DivRoundHalfEven(static_cast<__int128>(FValue) * Scale, o.FValue));
}

Currency Currency::operator*(int64_t k) const {
    return FromRaw(Checked(static_cast<__int128>(FValue) * k));
}

Currency Currency::operator/(int64_t k) const {
    // Divides by a plain integer with the same rounding; k of zero throws std::domain_error.
    return FromRaw(DivRoundHalfEven(FValue, k));
}
