/*
 * Builds each record in a zero-filled buffer of the record's fixed size. Numbers are written
 * little-endian at fixed offsets, and texts go in as Windows-1251 cut to their field width, so any
 * byte no field covers stays zero. Also gives the records' text forms and reads the operation
 * number stored with a record.
 */
#include "JournalRecordWriter.h"

#include "Win1251.h"

namespace jw {

namespace {

class TBytes {
public:
    explicit TBytes(int size) : FData(size, '\0') {}

    // Writes the value low byte first through its unsigned type, so negatives go in as two's
    // complement: Put<int64_t>(0, -2) writes FE and then seven FF bytes.
    template <typename T> TBytes& Put(int offset, T value) {
        auto u = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            FData[offset + static_cast<int>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    // Text shorter than width leaves the field's zero bytes after it as its terminator.
    TBytes& Text(int offset, int width, const QString& text) {
        const QByteArray bytes = win1251::Encode(text).left(width);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            FData[offset + i] = bytes[i];
        return *this;
    }
    QByteArray Take() { return FData; }

private:
    QByteArray FData;
};

} // namespace

QByteArray HeaderRecord(const THeaderFields& h) {
    TBytes b(58);
    const QDate d = h.When.date();
    const QTime t = h.When.time();
    b.Put<uint8_t>(0, rtHeader).Put<uint32_t>(1, h.DocNumber);
    // 1 March 2024 08:00:20 goes into bytes 5-10 as 01 03 18 08 00 14, with the year kept as year
    // - 2000.
    b.Put<uint8_t>(5, d.day()).Put<uint8_t>(6, d.month()).Put<uint8_t>(7, d.year() - 2000);
    b.Put<uint8_t>(8, t.hour()).Put<uint8_t>(9, t.minute()).Put<uint8_t>(10, t.second());
    b.Put<uint8_t>(11, static_cast<uint8_t>(h.CheckType)).Put<uint32_t>(12, h.ZNum);
    b.Text(46, 10, h.ZN.left(10));
    return b.Take();
}

QByteArray SellRecord(uint8_t type, uint16_t seq, const TSellFields& l) {
    TBytes b(88);
    // Byte 5 is always 1, and the VAT byte is written twice, at offsets 6 and 85.
    b.Put<uint8_t>(0, type).Put<uint16_t>(2, seq).Put<uint8_t>(5, 1).Put<uint8_t>(6, l.Vat);
    b.Put<uint32_t>(8, l.Price).Put<int64_t>(16, l.Sum).Put<int64_t>(24, l.Code).Put<int64_t>(32, l.Barcode);
    b.Put<uint32_t>(40, l.Qty).Text(44, 32, l.Name);
    b.Put<uint8_t>(77, l.Dep).Put<uint8_t>(84, l.Grp).Put<uint8_t>(85, l.Vat);
    return b.Take();
}

QByteArray PercRecord(uint16_t seq, const TPercFields& p) {
    TBytes b(120);
    b.Put<uint8_t>(0, p.Type).Put<uint16_t>(2, seq).Put<uint8_t>(6, p.Subtype).Put<uint8_t>(8, p.FlagSTL);
    // The subtotal before the adjustment fills both bytes 32-39 and bytes 40-47.
    b.Put<int64_t>(24, p.SSuma).Put<int64_t>(32, p.SSTL).Put<int64_t>(40, p.SSTL);
    b.Put<uint16_t>(104, p.PercIncDec);
    return b.Take();
}

QByteArray PayRecord(uint16_t seq, uint8_t mode, int64_t input, int64_t change, const QString& name) {
    TBytes b(84);
    b.Put<uint8_t>(0, rtPay).Put<uint16_t>(2, seq).Put<uint8_t>(4, mode);
    b.Put<int64_t>(16, input).Put<int64_t>(24, change).Text(68, 16, name);
    return b.Take();
}

QByteArray RapoRecord(uint16_t seq, uint8_t subtype, int64_t input, const QString& currency) {
    TBytes b(32);
    b.Put<uint8_t>(0, rtRapo).Put<uint16_t>(2, seq).Put<uint8_t>(4, subtype).Text(5, 11, currency);
    b.Put<int64_t>(16, input);
    return b.Take();
}

QByteArray ClientRecord(uint16_t seq, const QString& number, const QString& card) {
    TBytes b(35);
    b.Put<uint8_t>(0, rtClient).Put<uint16_t>(2, seq).Text(4, 15, number).Text(19, 16, card);
    return b.Take();
}

QByteArray TotalRecord(int64_t subtotal, const QString& currency) {
    TBytes b(96);
    // A total record has no operation-number field. Its currency text covers bytes 1-6, so
    // RecordTransSq reads two currency characters from bytes 2-3, or zeros when the text is
    // shorter.
    b.Put<uint8_t>(0, rtTotal).Text(1, 6, currency).Put<int64_t>(8, subtotal).Put<int32_t>(88, 1);
    return b.Take();
}

QByteArray AllVoidRecord(int64_t total) {
    TBytes b(96);
    // No operation number here either, so bytes 2-3 stay zero.
    b.Put<uint8_t>(0, rtAllVoid).Put<int64_t>(8, total);
    return b.Take();
}

QByteArray TotalCheckRecord(int64_t total) {
    TBytes b(64);
    b.Put<uint8_t>(0, rtTotalCheck).Put<int64_t>(40, total);
    return b.Take();
}

QByteArray ZReportRecord(uint8_t type, uint16_t seq, uint32_t zNum) {
    TBytes b(64);
    b.Put<uint8_t>(0, type).Put<uint16_t>(2, seq).Put<uint32_t>(4, zNum);
    return b.Take();
}

QString ToHex(QByteArrayView bytes) {
    // QByteArray::toHex gives lower-case digits, hence the toUpper.
    return QString::fromLatin1(bytes.toByteArray().toHex().toUpper());
}

QString ToBase64(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toBase64());
}

QString EcrDateTimeText(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    // 1 March 2024 08:00:20 gives 01-03-24 08:00:20.
    return QString::asprintf("%.2d-%.2d-%.2d %.2d:%.2d:%.2d", d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(),
                             t.second());
}

int RecordTransSq(QByteArrayView record) {
    // A record shorter than 4 bytes has no operation number and gives 0.
    if (record.size() < 4)
        return 0;
    const auto lo = static_cast<uint8_t>(record[2]);
    const auto hi = static_cast<uint8_t>(record[3]);
    // The cast through int16_t makes bytes FF FF read as -1, while 34 12 reads as 4660.
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

} // namespace jw
