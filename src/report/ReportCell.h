// One cell of a report band: a typed value (text or number) and how it is drawn and exported.
#pragma once

#include "Currency.h"

#include <QColor>
#include <QString>
#include <optional>

// Sides of a cell that get a thin black line.
enum TFrameSide : int {
    fsNone = 0,
    fsLeft = 1,
    fsTop = 2,
    fsRight = 4,
    fsBottom = 8,
    fsAll = fsLeft | fsTop | fsRight | fsBottom,
};

struct TReportFont {
    QString Family = QStringLiteral("Arial");
    double PointSize = 10;
    bool Bold = false;
};

// How a cell looks; one style is usually shared by a column or a whole band.
struct TCellStyle {
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop;
    TReportFont Font;
    int Frames = fsNone;
    QColor Fill; // invalid: no fill
    // Numeric format of the form "%W.Pf" ("%2.2f", "%2.3f"); empty: numbers shown as they are.
    QString Format;

    TCellStyle WithAlign(Qt::Alignment align) const;
    TCellStyle WithFont(double pointSize, bool bold) const;
    TCellStyle WithFrames(int frames) const;
    TCellStyle WithFill(const QColor& fill) const;
    TCellStyle WithFormat(const QString& format) const;
};

// A "%W.Pf" format taken apart; anything else is not a numeric format.
struct TNumberFormat {
    int Width = 0;
    int Decimals = 0;

    static std::optional<TNumberFormat> Parse(const QString& format);
    // The number with "." and the format's decimals, padded on the left to the width.
    QString Apply(double value) const;
    QString Apply(Currency value) const;
    // The spreadsheet's number format with the same decimals ("0.00", "0.000", "0").
    QString SpreadsheetFormat() const;
};

class TReportCell {
public:
    TReportCell() = default;
    static TReportCell Text(const QString& text, const TCellStyle& style = {}, int span = 1);
    static TReportCell Number(double value, const TCellStyle& style = {}, int span = 1);
    // Amounts keep their exact decimals: 2.675 shown with "%2.2f" gives 2.68 (ties to even).
    static TReportCell Number(Currency value, const TCellStyle& style = {}, int span = 1);

    // A text that reads as a number with "." counts as a number when the style has a numeric format,
    // so values handed over as text ("12.5") are formatted and exported as numbers.
    bool IsNumber() const;
    double NumberValue() const;
    // What the cell shows: the formatted number or the text.
    QString DisplayText() const;
    // The numeric format of the cell's style, if it is one.
    std::optional<TNumberFormat> NumberFormat() const { return TNumberFormat::Parse(Style.Format); }

    // The value as it was handed over: its text, and the number or exact amount when it is one.
    const QString& SourceText() const { return FText; }
    std::optional<double> SourceNumber() const { return FNumber; }
    std::optional<Currency> SourceAmount() const { return FExact; }

    TCellStyle Style;
    // Number of columns the cell covers; 0 covers the rest of the band.
    int Span = 1;

private:
    QString FText;
    std::optional<double> FNumber;
    std::optional<Currency> FExact;
};
