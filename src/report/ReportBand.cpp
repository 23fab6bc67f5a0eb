/*
 * Builds a band's cells in order; every Add method returns the band itself so calls chain.
 */
#include "ReportBand.h"

TReportBand& TReportBand::Add(const TReportCell& cell) {
    Cells.append(cell);
    return *this;
}

TReportBand& TReportBand::AddText(const QString& text, const TCellStyle& style, int span) {
    return Add(TReportCell::Text(text, style, span));
}

TReportBand& TReportBand::AddNumber(double value, const TCellStyle& style, int span) {
    return Add(TReportCell::Number(value, style, span));
}

TReportBand& TReportBand::AddNumber(Currency value, const TCellStyle& style, int span) {
    return Add(TReportCell::Number(value, style, span));
}

TReportBand& TReportBand::AddEmpty(const TCellStyle& style, int span) {
    // An empty cell is a text cell with an empty string, so its style still applies.
    return Add(TReportCell::Text(QString(), style, span));
}

bool TReportBand::KeepsWithNext() const {
    // Title, column header and group header bands keep with the next band; the other kinds do not.
    return Kind == TBandKind::bkTitle || Kind == TBandKind::bkColumnHeader || Kind == TBandKind::bkGroupHeader;
}
