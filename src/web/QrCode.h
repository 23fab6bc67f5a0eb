// A QR code of a text (a login link), drawn for a screen: black modules on white with the quiet
// zone the code needs around it.
#pragma once

#include <QImage>
#include <QString>

// Each module Scale pixels square; a null image when the text does not fit a QR code.
QImage QrCodeImage(const QString& Text, int Scale = 6);
