/*
 * Cell styles change only through copies made by the With methods, so a shared base style is never
 * altered. A cell keeps its text plus, for numbers, a double and, for Currency, an exact value;
 * DisplayText and the number queries choose between these by what is set and by NumberFormat.
 */
#include "ReportCell.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

TCellStyle TCellStyle::WithAlign(Qt::Alignment align) const {
    // Returns a changed copy; *this stays as it was.
    TCellStyle s = *this;
    s.Align = align;
    return s;
}

TCellStyle TCellStyle::WithFont(double pointSize, bool bold) const {
    TCellStyle s = *this;
    s.Font.PointSize = pointSize;
    s.Font.Bold = bold;
    return s;
}

TCellStyle TCellStyle::WithFrames(int frames) const {
    TCellStyle s = *this;
    s.Frames = frames;
    return s;
}

TCellStyle TCellStyle::WithFill(const QColor& fill) const {
    TCellStyle s = *this;
    s.Fill = fill;
    return s;
}

TCellStyle TCellStyle::WithFormat(const QString& format) const {
    TCellStyle s = *this;
    s.Format = format;
    return s;
}

std::optional<TNumberFormat> TNumberFormat::Parse(const QString& format) {
    // Only "%W.Df" with W of up to two digits and D of one or two: "%2.2f" gives width 2 and 2
    // decimals, "%.0f" width 0 and none, while "%5f" or "%d" give nothing.
    static const QRegularExpression re(QStringLiteral("^%(\\d{0,2})\\.(\\d{1,2})f$"));
    const auto m = re.match(format);
    if (!m.hasMatch())
        return std::nullopt;
    TNumberFormat f;
    f.Width = m.captured(1).isEmpty() ? 0 : m.captured(1).toInt();
    f.Decimals = m.captured(2).toInt();
    // Two digits allow up to 99, so "%.16f" is refused here.
    if (f.Decimals > 15)
        return std::nullopt;
    return f;
}

QString TNumberFormat::Apply(double value) const {
    // QString::number never uses the user's locale: the separator is always ".".
    return QString::number(value, 'f', Decimals).rightJustified(Width, QLatin1Char(' '));
}

QString TNumberFormat::Apply(Currency value) const {
    // More than four decimals go through the double overload instead of ToFixed.
    if (Decimals > 4)
        return Apply(value.ToDouble());
    return value.ToFixed(Decimals).rightJustified(Width, QLatin1Char(' '));
}

QString TNumberFormat::SpreadsheetFormat() const {
    if (Decimals == 0)
        return QStringLiteral("0");
    // Three decimals give "0.000".
    return QStringLiteral("0.") + QString(Decimals, QLatin1Char('0'));
}

TReportCell TReportCell::Text(const QString& text, const TCellStyle& style, int span) {
    TReportCell c;
    c.FText = text;
    c.Style = style;
    c.Span = span;
    return c;
}

TReportCell TReportCell::Number(double value, const TCellStyle& style, int span) {
    TReportCell c;
    // Not-a-number and infinities stay text: a spreadsheet cannot hold them as numbers.
    if (std::isfinite(value))
        c.FNumber = value;
    // The text is set for every value, non-finite ones included.
    c.FText = QString::number(value, 'f', QLocale::FloatingPointShortest);
    c.Style = style;
    c.Span = span;
    return c;
}

TReportCell TReportCell::Number(Currency value, const TCellStyle& style, int span) {
    TReportCell c = Number(value.ToDouble(), style, span);
    // The double stays for IsNumber and NumberValue, while FExact and the Currency's own text take
    // over for display.
    c.FExact = value;
    c.FText = value.ToString();
    return c;
}

bool TReportCell::IsNumber() const {
    if (FNumber)
        return true;
    // Text counts as a number only when NumberFormat gives a format and the trimmed text reads as
    // a Currency.
    if (!NumberFormat())
        return false;
    return Currency::FromString(FText.trimmed()).has_value();
}

double TReportCell::NumberValue() const {
    if (FNumber)
        return *FNumber;
    const auto c = Currency::FromString(FText.trimmed());
    if (c && NumberFormat())
        return c->ToDouble();
    // Text without a format, or text that does not parse, yields 0.
    return 0;
}

QString TReportCell::DisplayText() const {
    const auto format = NumberFormat();
    if (!format)
        return FText;
    // Exact Currency comes first, then the double, then parsed text, so a Currency cell with four
    // or fewer decimals is never rounded through a double.
    if (FExact)
        return format->Apply(*FExact);
    if (FNumber)
        return format->Apply(*FNumber);
    // Text handed over for a numeric column: exact decimal digits when it reads as an amount.
    if (const auto c = Currency::FromString(FText.trimmed()))
        return format->Apply(*c);
    return FText;
}
