/*
 * Encodes the text's UTF-8 bytes with libqrencode at medium error correction, letting the library
 * choose the version. It then paints each dark module as a Scale-by-Scale black square on a white
 * grayscale image with a border.
 */
#include "QrCode.h"

#include <memory>
#include <qrencode.h>

QImage QrCodeImage(const QString& Text, int Scale) {
    const QByteArray bytes = Text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || Scale < 1)
        return QImage();
    // Four modules of white on every side, as readers expect.
    constexpr int Quiet = 4;
    // Example: a version 1 code is 21 modules wide, so it becomes 29 with the border, or 174
    // pixels at Scale 6.
    const int modules = code->width + 2 * Quiet;
    QImage image(modules * Scale, modules * Scale, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each of libqrencode's bytes marks a dark module.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < Scale; ++dy) {
                uchar* line = image.scanLine((y + Quiet) * Scale + dy);
                for (int dx = 0; dx < Scale; ++dx)
                    line[(x + Quiet) * Scale + dx] = 0;
            }
        }
    return image;
}
