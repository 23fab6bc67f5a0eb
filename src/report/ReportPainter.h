// Draws the pages of a laid-out report with any QPainter: the preview, the printer and the PDF.
#pragma once

#include "ReportLayout.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <utility>

class QPagedPaintDevice;
class QPainter;

namespace reportpainter {
// Draws one page; origin is the top-left of the printable area in the painter's coordinates and
// pixelsPerUnit the scale. Highlights (units within the printable area) are tinted on top.
void PaintPage(QPainter& painter, const TReportLayout& layout, int page, QPointF origin, double pixelsPerUnit,
               const QList<QRectF>& highlights = {});

// A band of a page that is drawn without a whole layout: the band and its measure by number.
using TBandAt = std::function<std::pair<const TReportBand*, const TMeasuredBand*>(int band)>;
void PaintPlaced(QPainter& painter, const QList<TPlacedBand>& page, const TBandAt& bandAt, QPointF origin,
                 double pixelsPerUnit);

// Draws every page onto a printer or PDF writer whose page layout is already set; false and the
// reason when the device cannot be painted on.
bool PaintAll(QPagedPaintDevice& device, const TReportLayout& layout, QString* error);

// Device pixels per report unit on a device of the given resolution.
double PixelsPerUnit(double dpi);
} // namespace reportpainter
