/*
 * Draws laid-out report pages in device coordinates: each placed band or band slice gets its cell
 * fills, then its text lines, then its frames. PaintPage takes bands from a whole TReportLayout
 * and PaintPlaced from a lookup. PaintAll runs PaintPage over every page of a paged device. Every
 * length is in report units multiplied by a pixels-per-unit scale, which PixelsPerUnit derives
 * from a resolution.
 */
#include "ReportPainter.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QPainter>

namespace reportpainter {

namespace {

constexpr double FrameWidth = 0.75; // units

// The cell's font sized so that it keeps its real size at this scale on this device.
QFont DeviceFont(const QPainter& painter, const TReportFont& f, double pixelsPerUnit) {
    // pixelsPerInch undoes PixelsPerUnit and recovers the resolution the scale was made for, so
    // the point size grows with the zoom. Example: a preview scaled for 192 dpi on a 96 dpi screen
    // draws a 10 pt cell at 20 pt, while printing at the device's own resolution keeps 10 pt.
    QFont font = TReportLayout::CellFont(f);
    const double pixelsPerInch = pixelsPerUnit * 25.4 / reportunits::MmPerUnit;
    const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    font.setPointSizeF(f.PointSize * pixelsPerInch / deviceDpi);
    return font;
}

void DrawFrames(QPainter& painter, const QRectF& r, int frames, double pixelsPerUnit) {
    if (frames == fsNone)
        return;
    // At least one pixel wide, so frames stay visible at small scales; square caps let lines that
    // meet at a corner close it.
    QPen pen(Qt::black, std::max(1.0, FrameWidth * pixelsPerUnit));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (frames & fsLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frames & fsTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (frames & fsRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (frames & fsBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void PaintBand(QPainter& painter, const TReportBand& band, const TMeasuredBand& measured, const TPlacedBand& placed,
               QPointF origin, double scale) {
    auto toDevice = [&](double x, double y, double w, double h) {
        return QRectF(origin.x() + x * scale, origin.y() + y * scale, w * scale, h * scale);
    };
    for (const TCellBox& box : measured.Boxes) {
        const TReportCell& cell = band.Cells[box.Cell];
        // The fill and the frames cover only this slice's height, so each slice of a split band is
        // framed on its own page.
        const QRectF cellRect = toDevice(box.Left, placed.Top, box.Width, placed.Height);
        if (cell.Style.Fill.isValid())
            painter.fillRect(cellRect, cell.Style.Fill);

        // Vertical placement within the whole band, then only the lines of this slice.
        const double textHeight = box.Lines.size() * box.LineHeight + 2 * TReportLayout::PadY;
        double offset = 0;
        if (cell.Style.Align & Qt::AlignVCenter)
            offset = (measured.Height - textHeight) / 2;
        else if (cell.Style.Align & Qt::AlignBottom)
            offset = measured.Height - textHeight;
        painter.setFont(DeviceFont(painter, cell.Style.Font, scale));
        painter.setPen(Qt::black);
        const Qt::Alignment horizontal = cell.Style.Align & Qt::AlignHorizontal_Mask;
        for (int k = 0; k < box.Lines.size(); ++k) {
            const double top = offset + TReportLayout::PadY + k * box.LineHeight - placed.From;
            if (top < -1e-6 || top + box.LineHeight > placed.Height + 1e-6)
                continue;
            const QRectF lineRect = toDevice(box.Left + TReportLayout::PadX, placed.Top + top,
                                             box.Width - 2 * TReportLayout::PadX, box.LineHeight);
            // Lines are already broken by Measure, so each is drawn as one line, centred in its
            // own line box and not clipped.
            painter.drawText(lineRect, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip,
                             box.Lines[k]);
        }
        DrawFrames(painter, cellRect, cell.Style.Frames, scale);
    }
}

} // namespace

double PixelsPerUnit(double dpi) {
    return dpi / 25.4 * reportunits::MmPerUnit;
}

void PaintPage(QPainter& painter, const TReportLayout& layout, int page, QPointF origin, double pixelsPerUnit,
               const QList<QRectF>& highlights) {
    if (page < 0 || page >= layout.PageCount())
        return;
    // Saving and restoring keeps these render hints and the pens set below from reaching the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TPlacedBand& placed : layout.Page(page))
        PaintBand(painter, layout.Report().Bands()[placed.Band], layout.Measured(placed.Band), placed, origin,
                  pixelsPerUnit);
    // Highlights are tinted after every band in a translucent colour, so the text beneath stays
    // readable.
    for (const QRectF& r : highlights) {
        painter.fillRect(QRectF(origin.x() + r.x() * pixelsPerUnit, origin.y() + r.y() * pixelsPerUnit,
                                r.width() * pixelsPerUnit, r.height() * pixelsPerUnit),
                         QColor(255, 200, 0, 90));
    }
    painter.restore();
}

// Draws the same as PaintPage for a page held outside a TReportLayout; each band and its measure
// come from bandAt.
void PaintPlaced(QPainter& painter, const QList<TPlacedBand>& page, const TBandAt& bandAt, QPointF origin,
                 double pixelsPerUnit) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TPlacedBand& placed : page) {
        const auto [band, measured] = bandAt(placed.Band);
        PaintBand(painter, *band, *measured, placed, origin, pixelsPerUnit);
    }
    painter.restore();
}

bool PaintAll(QPagedPaintDevice& device, const TReportLayout& layout, QString* error) {
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QCoreApplication::translate("Report", "Не удалось начать вывод страниц.");
        return false;
    }
    // The painter's origin is the top-left corner of the printable area.
    const double scale = PixelsPerUnit(device.logicalDpiX());
    for (int page = 0; page < layout.PageCount(); ++page) {
        // Each page after the first needs a new device page first; on failure the painter is ended
        // before returning.
        if (page > 0 && !device.newPage()) {
            if (error)
                *error = QCoreApplication::translate("Report", "Не удалось начать новую страницу.");
            painter.end();
            return false;
        }
        PaintPage(painter, layout, page, QPointF(0, 0), scale);
    }
    if (!painter.end()) {
        if (error)
            *error = QCoreApplication::translate("Report", "Не удалось завершить вывод страниц.");
        return false;
    }
    return true;
}

} // namespace reportpainter
