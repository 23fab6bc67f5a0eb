#include "ArticleRanges.h"

#include "ConvertError.h"
#include "Currency.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

constexpr TIntegerRange ByteRange{0, 255};
constexpr TIntegerRange CodeRange{0, std::numeric_limits<uint32_t>::max()};
constexpr TIntegerRange SmallIntRange{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
constexpr TIntegerRange IntRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
constexpr TIntegerRange BigIntRange{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};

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

} // namespace

QString TIntegerRange::Text() const {
    return QStringLiteral("от %1 до %2").arg(Min).arg(Max);
}

std::optional<TIntegerRange> ArticleIntegerRange(const QString& Column) {
    const auto hit = IntegerColumns().constFind(Column.toUpper());
    if (hit == IntegerColumns().constEnd())
        return std::nullopt;
    return hit.value();
}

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
    const QString c = Column.toUpper();
    return c == QLatin1String("PRICE") || c == QLatin1String("AMOUNT");
}

TArticleNumber ArticleNumber(const QString& Column, const QString& Text, int MetaType) {
    const QString t = Text.trimmed();
    bool ok = false;
    std::optional<TIntegerRange> range = ArticleIntegerRange(Column);
    if (!range)
        range = IntegerTypeRange(MetaType);
    if (range) {
        const qlonglong v = t.toLongLong(&ok, 10);
        if (!ok) {
            // Digits that do not fit even 64 bits are a number all the same, just too large.
            static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
            if (digits.match(t).hasMatch())
                return {QVariant(), QStringLiteral("\"%1\" вне допустимых пределов (%2)").arg(Text, range->Text())};
            return {QVariant(), QStringLiteral("\"%1\" не является числом").arg(Text)};
        }
        if (!range->Contains(v))
            return {QVariant(), QStringLiteral("\"%1\" вне допустимых пределов (%2)").arg(Text, range->Text())};
        return {QVariant(v), QString()};
    }
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return {QVariant(), QStringLiteral("\"%1\" не является числом").arg(Text)};
    if (IsArticleAmountColumn(Column)) {
        try {
            Currency::FromDouble(v);
        } catch (const ERangeError&) {
            return {QVariant(), QStringLiteral("\"%1\" вне допустимых пределов (от %2 до %3)")
                                    .arg(Text, Currency::Min().ToString(), Currency::Max().ToString())};
        }
    }
    return {QVariant(v), QString()};
}

QString ArticleIntegerRefusal(const QString& Column, int64_t Value) {
    const std::optional<TIntegerRange> range = ArticleIntegerRange(Column);
    if (!range || range->Contains(Value))
        return QString();
    return QStringLiteral("%1 = %2 вне допустимых пределов ЭККА (%3), артикул не отправлен")
        .arg(Column)
        .arg(Value)
        .arg(range->Text());
}
