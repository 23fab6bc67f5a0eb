#include "WidgetPicture.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

bool GrabWidgetToPng(QWidget* widget, const QString& path) {
    if (!widget)
        return false;
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    return !picture.isNull() && picture.save(path, "PNG");
}
