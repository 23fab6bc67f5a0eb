/*
 * Resizes the widget only when both sizes are positive, shows it, waits until its window is
 * exposed and pending events are handled, then writes a PNG into the build folder's screenshots
 * directory, returning an empty path if either the wait or the write fails.
 */
#include "Screenshot.h"

#include "WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace screenshots {

QString Save(QWidget* Widget, const QString& Name, int Width, int Height) {
    if (Width > 0 && Height > 0)
        Widget->resize(Width, Height);
    Widget->show();
    if (!QTest::qWaitForWindowExposed(Widget->window()))
        return QString();
    QApplication::processEvents();
    QDir dir(QStringLiteral(TZ_TEST_BINARY_DIR));
    dir.mkpath(QStringLiteral("screenshots"));
    const QString path = dir.filePath(QStringLiteral("screenshots/%1.png").arg(Name));
    return GrabWidgetToPng(Widget, path) ? path : QString();
}

} // namespace screenshots
