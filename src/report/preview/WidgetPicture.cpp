#include "WidgetPicture.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

bool GrabWidgetToPng(QWidget* widget, const QString& path) {
    if (!widget)
        return false;
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    if (picture.isNull())
        return false;
    // Written beside the target and renamed over it, so a reader never sees half a picture.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}
