/*
 * Converts journal records between Base64 as the register sends them, TransString hexadecimal text
 * and raw bytes. Base64 is decoded to bytes and turned into hex at once, and hex text is turned
 * back into a record buffer. Input that cannot be read throws EConvertError, which names the text.
 */
#include "TransString.h"

#include "JournalErrors.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace {

int Base64Value(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z')
        return ch - u'A';
    if (ch >= u'a' && ch <= u'z')
        return ch - u'a' + 26;
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0' + 52;
    if (ch == u'+')
        return 62;
    if (ch == u'/')
        return 63;
    return -1;
}

// The value of every hexadecimal digit among the first 128 characters, -1 for the others.
constexpr std::array<int8_t, 128> HexDigitValues = [] {
    std::array<int8_t, 128> values{};
    for (int i = 0; i < 128; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<int8_t>(i >= '0' && i <= '9'   ? i - '0'
                                                                  : i >= 'A' && i <= 'F' ? i - 'A' + 10
                                                                  : i >= 'a' && i <= 'f' ? i - 'a' + 10
                                                                                         : -1);
    return values;
}();

int HexValue(char16_t ch) {
    // Characters at or above 128 are never hex digits, so the table is only indexed below its
    // size.
    return ch < 128 ? HexDigitValues[ch] : -1;
}

EConvertError NotBase64(QStringView text) {
    return EConvertError(QStringLiteral("'%1' не является текстом Base64").arg(text.toString()));
}

} // namespace

QString Base64ToHexString(QStringView text) {
    const qsizetype groups = text.size() / 4;
    QByteArray bytes;
    bytes.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        const QStringView group = text.mid(g * 4, 4);
        // With "=" in the third place the fourth is not read either, and one byte comes out; with
        // "=" only in the fourth place, two bytes come out. For example "TWE=" gives 19, 22, 4, 0,
        // then the bits 0x4D6100, then the bytes 4D 61.
        const bool pad3 = group[2] == u'=';
        const bool pad4 = group[3] == u'=';
        int v[4] = {Base64Value(group[0].unicode()), Base64Value(group[1].unicode()), 0, 0};
        if (!pad3)
            v[2] = Base64Value(group[2].unicode());
        if (!pad3 && !pad4)
            v[3] = Base64Value(group[3].unicode());
        // An unpadded place that decoded to -1 fails here; padded places stay 0 and add no bits.
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0)
            throw NotBase64(text);
        const uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        bytes.append(static_cast<char>(bits >> 16));
        if (pad3)
            continue;
        bytes.append(static_cast<char>(bits >> 8));
        if (!pad4)
            bytes.append(static_cast<char>(bits));
    }
    return BytesToHexString(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
}

int HexStringToBytes(QStringView text, TRecordBuffer& buffer) {
    if (text.isEmpty())
        throw EConvertError(QStringLiteral("Пустая запись журнала"));
    // Digits beyond twice the buffer's size are dropped unread, so count never exceeds
    // MaxRecordBytes.
    const qsizetype digits = std::min<qsizetype>(text.size(), 2 * MaxRecordBytes);
    // Bytes are gathered in a local buffer and copied only after every pair has been checked, so a
    // throw leaves the caller's buffer untouched.
    TRecordBuffer decoded;
    int count = 0;
    for (qsizetype i = 0; i < digits; i += 2) {
        const int hi = HexValue(text[i].unicode());
        // For "ABC" the pair AB gives 0xAB, and the lone C, with lo forced to 0, gives 0x0C: two
        // bytes.
        const int lo = i + 1 < digits ? HexValue(text[i + 1].unicode()) : 0;
        if (hi < 0 || lo < 0)
            throw EConvertError(QStringLiteral("'%1' не является шестнадцатеричным числом в записи '%2'")
                                    .arg(text.mid(i, 2).toString(), text.toString()));
        // An odd last digit stands alone as a one-digit number.
        decoded[count++] = static_cast<uint8_t>(i + 1 < digits ? (hi << 4) | lo : hi);
    }
    std::copy_n(decoded.begin(), count, buffer.begin());
    return count;
}

QString BytesToHexString(const uint8_t* bytes, int count) {
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    QString out(2 * count, Qt::Uninitialized);
    QChar* p = out.data();
    for (int i = 0; i < count; ++i) {
        *p++ = QChar(Digits[bytes[i] >> 4]);
        *p++ = QChar(Digits[bytes[i] & 0x0F]);
    }
    return out;
}
