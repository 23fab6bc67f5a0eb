// Pictures of widgets as the offscreen platform draws them, kept in the build folder
// (tests/app/screenshots) for a person to look at.
#pragma once

#include <QString>

class QWidget;

namespace screenshots {
// Shows the widget at the given size, waits until it is drawn and saves it as <name>.png;
// the path written, empty when it could not be written.
QString Save(QWidget* Widget, const QString& Name, int Width = 0, int Height = 0);
} // namespace screenshots
