// Saves a picture of a widget as it is drawn on the current (also offscreen) platform; used by tests.
#pragma once

#include <QString>

class QWidget;

// Lays the widget out at its current size, draws it and writes a PNG; false when the file cannot be written.
bool GrabWidgetToPng(QWidget* widget, const QString& path);
