/*
 * Holds a report's page layout, column widths and band list; column positions are sums of the
 * widths, and the printable size is the page layout's paint area converted to report units.
 */
#include "Report.h"

#include <QPageSize>
#include <QRectF>

TReport::TReport()
    : FPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter) {
}

double TReport::ColumnLeft(int column) const {
    return ColumnsWidth(0, column);
}

double TReport::ColumnsWidth(int first, int count) const {
    double w = 0;
    // Columns past the end of the list add nothing; with widths {71.8, 302.4, 117.2, 226.8},
    // ColumnLeft(2) is 71.8 + 302.4 = 374.2.
    for (int i = first; i < first + count && i < FColumns.size(); ++i)
        w += FColumns[i];
    return w;
}

double TReport::PrintableWidth() const {
    // A4 is 210 mm wide; less two 10 mm margins that leaves 190 mm, which is 718.1 units.
    return reportunits::FromMm(FPageLayout.paintRect(QPageLayout::Millimeter).width());
}

double TReport::PrintableHeight() const {
    return reportunits::FromMm(FPageLayout.paintRect(QPageLayout::Millimeter).height());
}

TReportBand& TReport::AddBand(TBandKind kind, double minHeight) {
    TReportBand band(kind);
    band.MinHeight = minHeight;
    return AddBand(band);
}

TReportBand& TReport::AddBand(const TReportBand& band) {
    FBands.append(band);
    return FBands.last();
}
