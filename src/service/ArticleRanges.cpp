/*
 * Checks the text of article values against the ARTICLES columns: integers against a range picked
 * by column name or else by the field's Qt type, amounts against the Currency limits, and texts
 * for control characters and width. ArticleNumber picks the range and hands the text to
 * ArticleNumberWithin, which tests the syntax with IsWholeNumber before converting. Each check
 * returns an empty text when the value passes and a Russian refusal otherwise.
 */
#include "ArticleRanges.h"

#include "ConvertError.h"
#include "Currency.h"
#include "UserText.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace {

constexpr TIntegerRange ByteRange{0, 255};
constexpr TIntegerRange CodeRange{0, std::numeric_limits<uint32_t>::max()};
constexpr TIntegerRange SmallIntRange{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
constexpr TIntegerRange IntRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
constexpr TIntegerRange BigIntRange{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};

// Built on the first call; the keys are in capitals, and a column missing here falls back to its
// type's range in ArticleNumber.
const QHash<QString, TIntegerRange>& IntegerColumns() {
    static const QHash<QString, TIntegerRange> columns{
        {QStringLiteral("ID"), IntRange},       {QStringLiteral("CODE"), CodeRange},
        {QStringLiteral("NUMDEP"), ByteRange},  {QStringLiteral("AGROUP"), ByteRange},
        {QStringLiteral("TAX"), ByteRange},     {QStringLiteral("FLAG"), ByteRange},
        {QStringLiteral("AC0"), SmallIntRange}, {QStringLiteral("OPERATION"), SmallIntRange},
        {QStringLiteral("RESULT"), IntRange},   {QStringLiteral("LCODE"), IntRange},
    };
    return columns;
}

// True when the whole of T is one number: digits with an optional sign, and with Fraction a
// decimal point and an exponent. Nothing may follow it, so that a stray character (a NUL among
// them) never cuts the number short unseen.
bool IsWholeNumber(QStringView T, bool Fraction) {
    // Example with Fraction: "-12.5e3" takes the sign, two digits, the point, one digit and then
    // "e3", so it ends at n and passes; "1e" and "+" fail.
    qsizetype i = 0;
    const qsizetype n = T.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && T[i] >= u'0' && T[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < n && (T[i] == u'+' || T[i] == u'-'))
        ++i;
    qsizetype count = digits();
    if (Fraction && i < n && T[i] == u'.') {
        ++i;
        count += digits();
    }
    // A sign or a point alone counts no digits, so it is refused.
    if (count == 0)
        return false;
    if (Fraction && i < n && (T[i] == u'e' || T[i] == u'E')) {
        ++i;
        if (i < n && (T[i] == u'+' || T[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left over, a space among them, refuses the text, which is why ArticleNumberWithin
    // trims first.
    return i == n;
}

} // namespace

QString TIntegerRange::Text() const {
    return QStringLiteral("от %1 до %2").arg(Min).arg(Max);
}

std::optional<TIntegerRange> ArticleIntegerRange(const QString& Column) {
    // Column names come in capitals almost always; the case conversion is only for the rest.
    auto hit = IntegerColumns().constFind(Column);
    if (hit == IntegerColumns().constEnd())
        hit = IntegerColumns().constFind(Column.toUpper());
    if (hit == IntegerColumns().constEnd())
        return std::nullopt;
    return hit.value();
}

// The type's range applies only to columns without one of their own; ULongLong gets the signed
// 64-bit range because toLongLong does the parsing, and any other type gets no range, so fractions
// are allowed.
std::optional<TIntegerRange> IntegerTypeRange(int MetaType) {
    switch (MetaType) {
    case QMetaType::Short:
        return SmallIntRange;
    case QMetaType::UShort:
        return TIntegerRange{0, std::numeric_limits<uint16_t>::max()};
    case QMetaType::Int:
        return IntRange;
    case QMetaType::UInt:
        return TIntegerRange{0, std::numeric_limits<uint32_t>::max()};
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return BigIntRange;
    default:
        return std::nullopt;
    }
}

bool IsArticleAmountColumn(const QString& Column) {
    return Column.compare(QLatin1String("PRICE"), Qt::CaseInsensitive) == 0 ||
           Column.compare(QLatin1String("AMOUNT"), Qt::CaseInsensitive) == 0;
}

TIntegerRange ArticleCodeRange() {
    return CodeRange;
}

TIntegerRange ArticleByteRange() {
    return ByteRange;
}

// A range by name wins over the type, so CODE keeps 0 to 4294967295 whatever type the engine
// reports.
TArticleNumber ArticleNumber(const QString& Column, const QString& Text, int MetaType) {
    std::optional<TIntegerRange> range = ArticleIntegerRange(Column);
    if (!range)
        range = IntegerTypeRange(MetaType);
    return ArticleNumberWithin(Text, range, IsArticleAmountColumn(Column));
}

// With a range, fractions and exponents are refused as syntax, so "12.0" for CODE is "not a
// number" rather than out of range.
TArticleNumber ArticleNumberWithin(const QString& Text, const std::optional<TIntegerRange>& Range, bool Amount) {
    const QString t = Text.trimmed();
    bool ok = false;
    if (!IsWholeNumber(t, !Range))
        return {QVariant(), QStringLiteral("\"%1\" не является числом").arg(ShownValue(Text))};
    if (Range) {
        // Digits that overflow 64 bits fail this conversion, so "99999999999999999999" is reported
        // as out of range, not as a non-number.
        const qlonglong v = t.toLongLong(&ok, 10);
        // Digits that do not fit even 64 bits are a number all the same, just too large.
        if (!ok || !Range->Contains(v))
            return {QVariant(),
                    QStringLiteral("\"%1\" вне допустимых пределов (%2)").arg(ShownValue(Text), Range->Text())};
        return {QVariant(v), QString()};
    }
    // The text is a number by now: a conversion that fails has met one too large for a double.
    const double v = t.toDouble(&ok);
    const bool finite = ok && std::isfinite(v);
    // For PRICE and AMOUNT, an infinite value or one that Currency::FromDouble rejects gets a
    // refusal quoting the Currency limits.
    if (Amount) {
        bool fits = finite;
        try {
            if (fits)
                Currency::FromDouble(v);
        } catch (const ERangeError&) {
            fits = false;
        }
        if (!fits)
            return {QVariant(), QStringLiteral("\"%1\" вне допустимых пределов (от %2 до %3)")
                                    .arg(ShownValue(Text), Currency::Min().ToString(), Currency::Max().ToString())};
    }
    // Other columns refuse "1e400" without giving limits, since a double has none to show.
    if (!finite)
        return {QVariant(), QStringLiteral("\"%1\" вне допустимых пределов").arg(ShownValue(Text))};
    return {QVariant(v), QString()};
}

// Only columns listed by name are checked; others always pass. Example: TAX = 300 is refused with
// "от 0 до 255".
QString ArticleIntegerRefusal(const QString& Column, int64_t Value) {
    const std::optional<TIntegerRange> range = ArticleIntegerRange(Column);
    if (!range || range->Contains(Value))
        return QString();
    return QStringLiteral("%1 = %2 вне допустимых пределов ЭККА (%3), артикул не отправлен")
        .arg(Column)
        .arg(Value)
        .arg(range->Text());
}

std::optional<int> ArticleTextLimit(const QString& Column) {
    // The widths of the table's text columns.
    static const QHash<QString, int> limits{{QStringLiteral("SERIAL"), 10},   {QStringLiteral("NAME"), 30},
                                            {QStringLiteral("BARCODE"), 13},  {QStringLiteral("BARCODE2"), 13},
                                            {QStringLiteral("BARCODE3"), 13}, {QStringLiteral("BARCODE4"), 13}};
    auto hit = limits.constFind(Column);
    if (hit == limits.constEnd())
        hit = limits.constFind(Column.toUpper());
    if (hit == limits.constEnd())
        return std::nullopt;
    return hit.value();
}

QString ArticleTextRefusal(const QString& Column, const QString& Text) {
    const std::optional<int> limit = ArticleTextLimit(Column);
    return ArticleTextRefusalWithin(limit ? *limit : -1, Text);
}

// A Limit of -1 skips the width check, while control characters are refused whatever the limit.
QString ArticleTextRefusalWithin(int Limit, const QString& Text) {
    if (FindControlCharacter(Text) >= 0)
        return ControlCharacterRefusal(Text);
    // The database counts characters, and a character outside the basic plane is one.
    if (Limit >= 0 && Text.size() > Limit) {
        // The UTF-16 length is never smaller than the count of characters, so the slower count
        // runs only when that length is over: 30 characters with one emoji are 31 units and still
        // fit NAME.
        const qsizetype length = Text.toUcs4().size();
        if (length > Limit)
            return QStringLiteral("текст длиннее %1 символов (%2)").arg(Limit).arg(length);
    }
    return QString();
}

// A blank or a lone "0" means the article has no barcode in that slot.
bool BarcodeMeansNone(const QString& Barcode) {
    const QString trimmed = Barcode.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("0");
}

bool IsNumberText(QStringView Text, bool Fraction) {
    return IsWholeNumber(Text, Fraction);
}
