/*
 * Draws a report layout's pages stacked vertically with Gap pixels around them, at the zoom times
 * the screen's pixels per report unit. All page geometry derives from PageSize and PageRect, so
 * painting, hit marks, page lookup and the widget's size agree. Whenever the layout or zoom
 * changes, the widget resizes to sizeHint, which sets the scroll area's range.
 */
#include "ReportPageView.h"

#include "ReportPainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

TReportPageView::TReportPageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}

void TReportPageView::SetReportLayout(const TReportLayout* layout) {
    FLayout = layout;
    // Find hits belong to the previous layout and are dropped.
    FHits.clear();
    resize(sizeHint());
    update();
}

void TReportPageView::SetZoom(double zoom) {
    FZoom = std::clamp(zoom, 0.1, 8.0);
    resize(sizeHint());
    update();
}

double TReportPageView::PixelsPerUnit() const {
    return FZoom * reportpainter::PixelsPerUnit(logicalDpiX());
}

QPointF TReportPageView::PrintableOffset() const {
    if (!FLayout)
        return {};
    const QMarginsF m = FLayout->Report().PageLayout().margins(QPageLayout::Millimeter);
    return {reportunits::FromMm(m.left()), reportunits::FromMm(m.top())};
}

QSizeF TReportPageView::PageSize() const {
    if (!FLayout)
        return {};
    const QSizeF mm = FLayout->Report().PageLayout().fullRect(QPageLayout::Millimeter).size();
    return QSizeF(reportunits::FromMm(mm.width()), reportunits::FromMm(mm.height())) * PixelsPerUnit();
}

QRectF TReportPageView::PageRect(int page) const {
    const QSizeF size = PageSize();
    // Pages are centred in a wider view but never closer than Gap to the left edge; with pages
    // 1000 pixels high, page 2 starts at 12 + 2 × 1012 = 2036.
    const double left = std::max<double>(Gap, (width() - size.width()) / 2);
    return QRectF(QPointF(left, Gap + page * (size.height() + Gap)), size);
}

QRectF TReportPageView::UnitsToView(int page, const QRectF& units) const {
    const double scale = PixelsPerUnit();
    // Report units are measured from the printable area, so the scaled margins are added to the
    // page corner first.
    const QPointF corner = PageRect(page).topLeft() + PrintableOffset() * scale;
    return QRectF(corner + units.topLeft() * scale, units.size() * scale);
}

int TReportPageView::PageAt(double y) const {
    if (!FLayout || FLayout->PageCount() == 0)
        return 0;
    const double step = PageSize().height() + Gap;
    // Shifting by half a gap counts the gap above a page as part of it: with a step of 1012
    // pixels, y = 1020 gives page 1, and the result is clamped to existing pages.
    return std::clamp(int((y - Gap / 2.0) / step), 0, FLayout->PageCount() - 1);
}

double TReportPageView::ZoomToFit(const QSize& area, bool wholePage) const {
    // Dividing by the current zoom gives the page at zoom 1.0, so a 600-pixel-wide page in an
    // 800-pixel area gives (800 − 24) / 600 ≈ 1.29 at any present zoom.
    const QSizeF size = PageSize() / FZoom;
    if (size.isEmpty())
        return FZoom;
    double zoom = (area.width() - 2.0 * Gap) / size.width();
    if (wholePage)
        zoom = std::min(zoom, (area.height() - 2.0 * Gap) / size.height());
    return zoom;
}

QSize TReportPageView::sizeHint() const {
    const int pages = FLayout ? FLayout->PageCount() : 0;
    const QSizeF size = PageSize();
    return QSize(qCeil(size.width()) + 2 * Gap, qCeil(pages * (size.height() + Gap)) + Gap);
}

void TReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    if (!FLayout)
        return;
    const double scale = PixelsPerUnit();
    for (int page = 0; page < FLayout->PageCount(); ++page) {
        const QRectF r = PageRect(page);
        // Pages outside the repainted area are skipped; the rect grows by 4 pixels to include the
        // shadow drawn 3 pixels down and right.
        if (!r.adjusted(0, 0, 4, 4).intersects(event->rect()))
            continue;
        painter.fillRect(r.translated(3, 3), QColor(60, 60, 60));
        painter.fillRect(r, Qt::white);
        QList<QRectF> marks;
        // Only this page's find hits are passed on to be marked.
        for (const TFindHit& hit : FHits) {
            if (hit.Page == page)
                marks.append(hit.Rect);
        }
        reportpainter::PaintPage(painter, *FLayout, page, r.topLeft() + PrintableOffset() * scale, scale, marks);
    }
}
