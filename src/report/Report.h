// A report built in code: page set-up, column widths and the bands in the order they are output.
// Lengths are in report units: 718.1 units are the printable width of A4 portrait with 10 mm margins.
#pragma once

#include "ReportBand.h"

#include <QList>
#include <QPageLayout>
#include <QString>

namespace reportunits {
// Millimetres per report unit.
inline constexpr double MmPerUnit = 190.0 / 718.1;
inline double FromMm(double mm) {
    return mm / MmPerUnit;
}
inline double ToMm(double units) {
    return units * MmPerUnit;
}
// Height of a font's point size in report units.
inline double FromPoints(double points) {
    return FromMm(points * 25.4 / 72.0);
}
} // namespace reportunits

class TReport {
public:
    // A4 portrait, 10 mm margins on every side.
    TReport();

    // Shown as the preview's caption and the PDF's title.
    QString Title;

    void SetColumns(const QList<double>& widths) { FColumns = widths; }
    const QList<double>& Columns() const { return FColumns; }
    // Left edge of a column and the width of a run of columns, in units.
    double ColumnLeft(int column) const;
    double ColumnsWidth(int first, int count) const;

    void SetPageLayout(const QPageLayout& layout) { FPageLayout = layout; }
    const QPageLayout& PageLayout() const { return FPageLayout; }
    // Printable area of a page in units.
    double PrintableWidth() const;
    double PrintableHeight() const;

    // Appends a band; the reference stays valid until the next AddBand.
    TReportBand& AddBand(TBandKind kind, double minHeight = 0);
    TReportBand& AddBand(const TReportBand& band);
    const QList<TReportBand>& Bands() const { return FBands; }
    void Clear() { FBands.clear(); }

private:
    QList<double> FColumns;
    QList<TReportBand> FBands;
    QPageLayout FPageLayout;
};
