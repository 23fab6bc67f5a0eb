#include "ReportLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <algorithm>

namespace {

// Text is measured on a fixed fine raster so the layout does not depend on the screen or printer.
constexpr int MeasureDpi = 960;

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
    return MeasureDevice().logicalDpiX() / 25.4 * reportunits::MmPerUnit;
}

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
        line.setLineWidth(std::max(1.0, width * DotsPerUnit()));
        QString part = t.mid(line.textStart(), line.textLength());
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
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TReportLayout::TReportLayout(const TReport& report) : FReport(report) {
    for (const TReportBand& band : FReport.Bands())
        FMeasured.append(Measure(band));
    Paginate();
}

TMeasuredBand TReportLayout::Measure(const TReportBand& band) const {
    TMeasuredBand m;
    m.Height = band.MinHeight;
    const int columns = FReport.Columns().size();
    int column = 0;
    for (int i = 0; i < band.Cells.size() && column < columns; ++i) {
        const TReportCell& cell = band.Cells[i];
        const int span = cell.Span <= 0 ? columns - column : std::min(cell.Span, columns - column);
        TCellBox box;
        box.Cell = i;
        box.Left = FReport.ColumnLeft(column);
        box.Width = FReport.ColumnsWidth(column, span);
        const QFont font = CellFont(cell.Style.Font);
        box.LineHeight = QFontMetricsF(font, &MeasureDevice()).lineSpacing() / DotsPerUnit();
        box.Lines = BreakLines(cell.DisplayText(), font, box.Width - 2 * PadX);
        m.Height = std::max(m.Height, box.Lines.size() * box.LineHeight + 2 * PadY);
        m.Boxes.append(box);
        column += span;
    }
    return m;
}

double TReportLayout::SafeCut(int band, double from, double limit) const {
    double cut = limit;
    bool moved = true;
    while (moved) {
        moved = false;
        for (const TCellBox& box : FMeasured[band].Boxes) {
            for (int k = 0; k < box.Lines.size(); ++k) {
                const double top = PadY + k * box.LineHeight;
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

void TReportLayout::Paginate() {
    const QList<TReportBand>& bands = FReport.Bands();
    const double pageHeight = FReport.PrintableHeight();
    int header = -1; // the column header of the running section
    double y = 0;
    double contentStart = 0; // below a repeated header
    FPages = {{}};

    auto newPage = [&](int next) {
        FPages.append(QList<TPlacedBand>());
        y = 0;
        if (header >= 0 && header != next && FMeasured[header].Height < pageHeight / 2) {
            FPages.last().append(TPlacedBand{header, 0, FMeasured[header].Height, 0, true});
            y = FMeasured[header].Height;
        }
        contentStart = y;
    };

    for (int i = 0; i < bands.size(); ++i) {
        const TBandKind kind = bands[i].Kind;
        if (kind == TBandKind::bkGroupHeader || kind == TBandKind::bkGroupFooter || kind == TBandKind::bkTitle)
            header = -1;
        const double height = FMeasured[i].Height;

        // A title or header is not left alone at the bottom of a page.
        double need = height;
        for (int j = i; j + 1 < bands.size() && bands[j].KeepsWithNext(); ++j)
            need += FMeasured[j + 1].Height;
        if (y > contentStart && y + need > pageHeight)
            newPage(i);

        double from = 0;
        while (true) {
            const double left = pageHeight - y;
            if (height - from <= left + 1e-9) {
                FPages.last().append(TPlacedBand{i, y, height - from, from, false});
                y += height - from;
                break;
            }
            if (y > contentStart) {
                newPage(i);
                continue;
            }
            // Taller than a whole page: slice it between lines of text.
            double cut = SafeCut(i, from, from + left);
            if (cut <= from + 1e-9)
                cut = from + left;
            FPages.last().append(TPlacedBand{i, y, cut - from, from, false});
            from = cut;
            newPage(i);
        }
        if (kind == TBandKind::bkColumnHeader)
            header = i;
    }
    if (FPages.size() > 1 && FPages.last().isEmpty())
        FPages.removeLast();
}

QList<TFindHit> TReportLayout::Find(const QString& text) const {
    QList<TFindHit> hits;
    if (text.isEmpty())
        return hits;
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
