// Where every band of a report lands: rows measured with their wrapped text and cut into pages.
// One layout serves the preview, the printer and the PDF, so they show the same pages.
#pragma once

#include "Report.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>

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

// Cuts measured bands into pages one band at a time, so a report of any length can be put on paper
// while only its open page is held. A page is complete as soon as a band starts the next one.
class TPagination {
public:
    using TMeasuredOf = std::function<const TMeasuredBand&(int band)>;

    TPagination(double pageHeight, TMeasuredOf measured);

    // Places band i of the given kind; need is its height together with the bands it keeps with.
    void Place(int band, TBandKind kind, double need);
    // The pages complete so far, in order; each is handed over once.
    QList<QList<TPlacedBand>> TakeComplete();
    // The open page after the last band (nothing when it stayed empty after a full page).
    std::optional<QList<TPlacedBand>> TakeLast();
    // The bands on the page not yet complete.
    const QList<TPlacedBand>& OpenPage() const { return FOpen; }
    // The column header that repeats on the pages to come, or -1.
    int RunningHeader() const { return FHeader; }

    // The lowest cut at or above limit that does not go through a line of text.
    static double SafeCut(const TMeasuredBand& band, double from, double limit);

private:
    void NewPage(int next);

    double FPageHeight;
    TMeasuredOf FMeasured;
    QList<QList<TPlacedBand>> FComplete;
    QList<TPlacedBand> FOpen;
    bool FHadPage = false;
    int FHeader = -1;         // the column header of the running section
    double FY = 0;            // units used on the open page
    double FContentStart = 0; // below a repeated header
};

// A section of the report (a shift) where it starts: its heading, the page and the band's top.
struct TOutlineEntry {
    QString Text;
    int Page = 0;
    double Top = 0; // units within the printable area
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
    // The sections the report opens with group headers, in order, each with its heading's text.
    QList<TOutlineEntry> Outline() const;

    // The font of a cell; its point size is the real size on paper.
    static QFont CellFont(const TReportFont& font);
    // A band's cells placed over the report's columns, their text broken into lines.
    static TMeasuredBand Measure(const TReport& report, const TReportBand& band);

private:
    void Paginate();

    TReport FReport;
    QList<TMeasuredBand> FMeasured;
    QList<QList<TPlacedBand>> FPages;
};
