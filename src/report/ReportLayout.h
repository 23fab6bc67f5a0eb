// Where every band of a report lands: rows measured with their wrapped text and cut into pages.
// One layout serves the preview, the printer and the PDF, so they show the same pages.
#pragma once

#include "Report.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>

// One cell of a measured band: its box within the band and its text broken into lines.
struct TCellBox {
    int Cell = 0;     // index into the band's cells
    double Left = 0;  // units from the left edge of the printable area
    double Width = 0; // units
    QStringList Lines;
    double LineHeight = 0; // units
};

struct TMeasuredBand {
    QList<TCellBox> Boxes;
    double Height = 0; // units
};

// A band, or a slice of one taller than what is left of a page, placed on a page.
struct TPlacedBand {
    int Band = 0;
    double Top = 0;        // units from the top of the printable area
    double Height = 0;     // units
    double From = 0;       // offset of the slice within the band's own height
    bool Repeated = false; // a column header repeated at the top of a following page
};

struct TFindHit {
    int Page = 0;
    QRectF Rect; // units within the printable area
};

class TReportLayout {
public:
    // Inner space between a cell's frame and its text, in units.
    static constexpr double PadX = 3;
    static constexpr double PadY = 2;

    explicit TReportLayout(const TReport& report);

    const TReport& Report() const { return FReport; }
    int PageCount() const { return FPages.size(); }
    const QList<TPlacedBand>& Page(int page) const { return FPages[page]; }
    const TMeasuredBand& Measured(int band) const { return FMeasured[band]; }

    // Cells whose text contains the given text (case-insensitive), page by page; repeated headers excluded.
    QList<TFindHit> Find(const QString& text) const;

    // The font of a cell; its point size is the real size on paper.
    static QFont CellFont(const TReportFont& font);

private:
    TMeasuredBand Measure(const TReportBand& band) const;
    void Paginate();
    // The lowest cut at or above limit that does not go through a line of text.
    double SafeCut(int band, double from, double limit) const;

    TReport FReport;
    QList<TMeasuredBand> FMeasured;
    QList<QList<TPlacedBand>> FPages;
};
