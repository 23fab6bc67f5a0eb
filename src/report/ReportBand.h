// A band of a report: one row of cells placed across the report's columns.
#pragma once

#include "ReportCell.h"

#include <QList>

enum class TBandKind {
    bkTitle,        // once, at the top of the report
    bkColumnHeader, // column titles; repeated at the top of every page its section continues on
    bkData,         // one data row
    bkFooter,       // totals after the data rows
    bkGroupHeader,  // opens a section (a shift); ends the repeating of the previous column header
    bkGroupFooter,  // closes a section
};

class TReportBand {
public:
    explicit TReportBand(TBandKind kind = TBandKind::bkData) : Kind(kind) {}

    TReportBand& Add(const TReportCell& cell);
    TReportBand& AddText(const QString& text, const TCellStyle& style = {}, int span = 1);
    TReportBand& AddNumber(double value, const TCellStyle& style = {}, int span = 1);
    TReportBand& AddNumber(Currency value, const TCellStyle& style = {}, int span = 1);
    // An empty cell that still draws its frames and fill.
    TReportBand& AddEmpty(const TCellStyle& style = {}, int span = 1);

    // Bands that open something stay on the same page as the band after them.
    bool KeepsWithNext() const;

    TBandKind Kind;
    QList<TReportCell> Cells;
    // Least height in report units; a band without cells is a gap of this height.
    double MinHeight = 0;
};
