// The pages of a report drawn one under another at a zoom, for the preview's scroll area.
#pragma once

#include "ReportLayout.h"

#include <QList>
#include <QWidget>

class TReportPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int Gap = 12; // pixels around and between pages

    explicit TReportPageView(QWidget* parent = nullptr);

    void SetReportLayout(const TReportLayout* layout);
    // 1.0 shows the page at its real size on the screen.
    void SetZoom(double zoom);
    double Zoom() const { return FZoom; }
    void SetHits(const QList<TFindHit>& hits) {
        FHits = hits;
        update();
    }

    // Size of one page in pixels at the zoom, and where a page or a spot on it lies in the view.
    QSizeF PageSize() const;
    QRectF PageRect(int page) const;
    QRectF UnitsToView(int page, const QRectF& units) const;
    int PageAt(double y) const;
    // Zoom at which a page's width (or the whole page) fits into an area of this size.
    double ZoomToFit(const QSize& area, bool wholePage) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double PixelsPerUnit() const;
    QPointF PrintableOffset() const; // units from the page's corner to the printable area

    const TReportLayout* FLayout = nullptr;
    double FZoom = 1.0;
    QList<TFindHit> FHits;
};
