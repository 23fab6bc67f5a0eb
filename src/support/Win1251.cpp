/*
 * Converts between UTF-16 text and Windows-1251 bytes. Two tables are built once from Qt's
 * windows-1251 decoder: an array from each byte to its character for Decode, and a hash from
 * character to byte for Encode and CanEncode.
 */
#include "Win1251.h"

#include <QHash>
#include <QStringDecoder>
#include <array>

namespace {

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;

    Tables() {
        QStringDecoder decoder("windows-1251");
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            // Without a usable decoder every byte above 0x7F maps to U+FFFD and cannot be encoded;
            // the ASCII half still works.
            QString s = decoder.isValid() ? QString(decoder(QByteArrayView(&byte, 1))) : QString();
            // 0x98 is the one hole in the code page; it decodes to U+FFFD or nothing.
            char16_t ch = s.size() == 1 ? s[0].unicode() : u'\uFFFD';
            if (b < 0x80)
                ch = static_cast<char16_t>(b);
            toUnicode[b] = ch;
            if (ch != u'\uFFFD')
                fromUnicode.insert(ch, byte);
        }
    }
};

const Tables& tables() {
    // Built on first use; C++ runs this initialisation once even when several threads arrive
    // together.
    static const Tables t;
    return t;
}

} // namespace

namespace win1251 {

QByteArray Encode(QStringView text) {
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t ch = text[i].unicode();
        if (ch < 0x80) {
            out.append(static_cast<char>(ch));
            continue;
        }
        // A surrogate pair is one character outside the code page: one replacement byte.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        // Anything missing from the hash, U+FFFD included, becomes '?'.
        out.append(t.fromUnicode.value(ch, Replacement));
    }
    return out;
}

QString Decode(QByteArrayView bytes) {
    const Tables& t = tables();
    QString out;
    // One character per byte, so the text is exactly as long as the input.
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

bool CanEncode(QStringView text) {
    const Tables& t = tables();
    for (QChar c : text)
        if (c.unicode() >= 0x80 && !t.fromUnicode.contains(c.unicode()))
            return false;
    return true;
}

} // namespace win1251
