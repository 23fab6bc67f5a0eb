/*
 * Measures each band's cells and splits the report into pages. Text is measured on a fixed 960 dpi
 * image. Measure gives each cell's box position, width, wrapped lines and line height, and the
 * band's height. The constructor measures every band and Paginate feeds them to TPagination, which
 * stacks bands down each page, repeats the last column header at the top of new pages and slices
 * bands taller than a page between lines of text. Find and Outline walk the placed pages.
 */
#include "ReportLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace {

// Text is measured on a fixed fine raster so the layout does not depend on the screen or printer.
constexpr int MeasureDpi = 960;

// Built once on first use. 960 dpi is about 37795 dots per metre.
const QImage& MeasureDevice() {
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(MeasureDpi / 0.0254);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return image;
}

// Raster dots of the measuring device per report unit.
double DotsPerUnit() {
    // Dots per inch divided by 25.4 gives dots per millimetre, which is then scaled to one report
    // unit.
    return MeasureDevice().logicalDpiX() / 25.4 * reportunits::MmPerUnit;
}

// Carriage returns are dropped and newlines become line separators, where QTextLayout breaks the
// line. Empty text gives one empty line, so an empty cell is still one line tall.
QStringList BreakLines(const QString& text, const QFont& font, double width) {
    QString t = text;
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList lines;
    if (t.isEmpty())
        return {QString()};
    QTextLayout layout(t, font, &MeasureDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is at least one dot, so a box narrower than its padding still gets lines
        // instead of a zero width.
        line.setLineWidth(std::max(1.0, width * DotsPerUnit()));
        QString part = t.mid(line.textStart(), line.textLength());
        // Trailing spaces and the break character are left off each line, so they are neither
        // drawn nor searched.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

QFont TReportLayout::CellFont(const TReportFont& f) {
    QFont font(f.Family);
    font.setPointSizeF(f.PointSize);
    font.setBold(f.Bold);
    // Without hinting, glyph widths do not change with the device, so the measured layout matches
    // what is drawn.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// FMeasured is filled in band order, so FMeasured[i] always belongs to Bands()[i].
TReportLayout::TReportLayout(const TReport& report) : FReport(report) {
    for (const TReportBand& band : FReport.Bands())
        FMeasured.append(Measure(FReport, band));
    Paginate();
}

// The height starts at MinHeight and grows to fit the tallest cell: three lines of 5 units with
// PadY of 1 give 17. Cells that start past the last column are not measured, and spans are cut as
// on export.
TMeasuredBand TReportLayout::Measure(const TReport& report, const TReportBand& band) {
    TMeasuredBand m;
    m.Height = band.MinHeight;
    const int columns = report.Columns().size();
    int column = 0;
    for (int i = 0; i < band.Cells.size() && column < columns; ++i) {
        const TReportCell& cell = band.Cells[i];
        const int span = cell.Span <= 0 ? columns - column : std::min(cell.Span, columns - column);
        TCellBox box;
        box.Cell = i;
        box.Left = report.ColumnLeft(column);
        box.Width = report.ColumnsWidth(column, span);
        const QFont font = CellFont(cell.Style.Font);
        box.LineHeight = QFontMetricsF(font, &MeasureDevice()).lineSpacing() / DotsPerUnit();
        box.Lines = BreakLines(cell.DisplayText(), font, box.Width - 2 * PadX);
        m.Height = std::max(m.Height, box.Lines.size() * box.LineHeight + 2 * PadY);
        m.Boxes.append(box);
        column += span;
    }
    return m;
}

void TReportLayout::Paginate() {
    const QList<TReportBand>& bands = FReport.Bands();
    TPagination pages(FReport.PrintableHeight(), [this](int band) -> const TMeasuredBand& { return FMeasured[band]; });
    for (int i = 0; i < bands.size(); ++i) {
        // A title or header is not left alone at the bottom of a page.
        double need = FMeasured[i].Height;
        for (int j = i; j + 1 < bands.size() && bands[j].KeepsWithNext(); ++j)
            need += FMeasured[j + 1].Height;
        pages.Place(i, bands[i].Kind, need);
    }
    // The complete pages come first, then the open last page.
    FPages = pages.TakeComplete();
    if (auto last = pages.TakeLast())
        FPages.append(*last);
}

TPagination::TPagination(double pageHeight, TMeasuredOf measured)
    : FPageHeight(pageHeight), FMeasured(std::move(measured)) {}

// Moves the cut up to the top of any line it would pass through. This repeats, because moving it
// for one cell can land it inside a line of another. Only lines starting below from are used, so
// the cut never goes back to from. With lines every 12 from 2, a limit of 45 moves to 38.
double TPagination::SafeCut(const TMeasuredBand& band, double from, double limit) {
    double cut = limit;
    bool moved = true;
    while (moved) {
        moved = false;
        for (const TCellBox& box : band.Boxes) {
            for (int k = 0; k < box.Lines.size(); ++k) {
                const double top = TReportLayout::PadY + k * box.LineHeight;
                const double bottom = top + box.LineHeight;
                if (top < cut && cut < bottom && top > from) {
                    cut = top;
                    moved = true;
                }
            }
        }
    }
    return cut;
}

void TPagination::NewPage(int next) {
    FComplete.append(std::move(FOpen));
    FOpen = {};
    FHadPage = true;
    FY = 0;
    // A column header is repeated unless it is the band about to be placed or takes half the page
    // or more. FContentStart is set below it, so a page holding only that header still counts as
    // empty.
    if (FHeader >= 0 && FHeader != next) {
        const double height = FMeasured(FHeader).Height;
        if (height < FPageHeight / 2) {
            FOpen.append(TPlacedBand{FHeader, 0, height, 0, true});
            FY = height;
        }
    }
    FContentStart = FY;
}

void TPagination::Place(int band, TBandKind kind, double need) {
    // A title or group band ends the repetition, so a column header from one group is not repeated
    // under the next.
    if (kind == TBandKind::bkGroupHeader || kind == TBandKind::bkGroupFooter || kind == TBandKind::bkTitle)
        FHeader = -1;
    const double height = FMeasured(band).Height;
    // A page break happens here only when the page already holds content and the whole chain would
    // not fit.
    if (FY > FContentStart && FY + need > FPageHeight)
        NewPage(band);

    double from = 0;
    while (true) {
        const double left = FPageHeight - FY;
        // The 1e-9 allows for rounding when a band fills the page exactly.
        if (height - from <= left + 1e-9) {
            FOpen.append(TPlacedBand{band, FY, height - from, from, false});
            FY += height - from;
            break;
        }
        if (FY > FContentStart) {
            NewPage(band);
            continue;
        }
        // Taller than a whole page: slice it between lines of text.
        double cut = SafeCut(FMeasured(band), from, from + left);
        // With no line boundary below from, the band is cut straight at the page bottom.
        if (cut <= from + 1e-9)
            cut = from + left;
        FOpen.append(TPlacedBand{band, FY, cut - from, from, false});
        from = cut;
        NewPage(band);
    }
    // Set after the header is placed, so its own placement is not repeated.
    if (kind == TBandKind::bkColumnHeader)
        FHeader = band;
}

QList<QList<TPlacedBand>> TPagination::TakeComplete() {
    return std::exchange(FComplete, {});
}

std::optional<QList<TPlacedBand>> TPagination::TakeLast() {
    // Nothing is returned only when the last page is empty after a break; a report without bands
    // still gives one empty page.
    if (FOpen.isEmpty() && FHadPage)
        return std::nullopt;
    return std::exchange(FOpen, {});
}

QList<TFindHit> TReportLayout::Find(const QString& text) const {
    QList<TFindHit> hits;
    if (text.isEmpty())
        return hits;
    // Matching ignores case, and repeated headers are skipped so each cell is found on one page
    // only. A hit covers the cell's columns and the placed part's height.
    for (int p = 0; p < FPages.size(); ++p) {
        for (const TPlacedBand& placed : FPages[p]) {
            if (placed.Repeated)
                continue;
            const TReportBand& band = FReport.Bands()[placed.Band];
            for (const TCellBox& box : FMeasured[placed.Band].Boxes) {
                if (!band.Cells[box.Cell].DisplayText().contains(text, Qt::CaseInsensitive))
                    continue;
                // A band cut over two pages is found once, on the page where it starts.
                if (placed.From > 0)
                    continue;
                hits.append({p, QRectF(box.Left, placed.Top, box.Width, placed.Height)});
            }
        }
    }
    return hits;
}

QList<TOutlineEntry> TReportLayout::Outline() const {
    QList<TOutlineEntry> entries;
    for (int p = 0; p < FPages.size(); ++p)
        for (const TPlacedBand& placed : FPages[p]) {
            const TReportBand& band = FReport.Bands()[placed.Band];
            // Each group header appears once, on the page where it starts, with its first cell's
            // text as the entry.
            if (placed.Repeated || placed.From > 0 || band.Kind != TBandKind::bkGroupHeader)
                continue;
            entries.append({band.Cells.isEmpty() ? QString() : band.Cells[0].DisplayText(), p, placed.Top});
        }
    return entries;
}
