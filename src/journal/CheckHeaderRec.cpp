/*
 * Builds and converts the 58-byte journal header record. FromAnswer fills a record from the text
 * fields of the register's answer, parsing numbers and the date-time and encoding text to
 * Windows-1251. Read and ToBytes map the same fields to the same fixed byte offsets, one the
 * mirror of the other. CheckTypeLetter decodes the stored type byte back to a character.
 */
#include "CheckHeaderRec.h"

#include "JournalErrors.h"
#include "RecordBytes.h"
#include "Win1251.h"

using namespace recordbytes;

namespace {

// Parses the whole field as unsigned; text that is not a number throws EConvertError, and a value
// above 32 bits throws ERangeError, e.g. "4294967296".
uint32_t AnswerNumber(const QString& field) {
    bool ok = false;
    const qulonglong value = field.toULongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' не является числом").arg(field));
    if (value > 0xFFFFFFFFull)
        throw ERangeError(QStringLiteral("'%1' вне допустимых значений").arg(field));
    return static_cast<uint32_t>(value);
}

} // namespace

TCheckHeaderRec TCheckHeaderRec::FromAnswer(const QStringList& fields) {
    if (fields.size() < 11)
        throw EConvertError(QStringLiteral("Заголовок документа: ожидалось 11 полей, получено %1").arg(fields.size()));
    if (fields[2].isEmpty())
        throw EConvertError(QStringLiteral("Заголовок документа: пустое поле 2 (тип документа)"));
    TCheckHeaderRec h;
    h.DocNumber = AnswerNumber(fields[0]);
    uint16_t y, mo, d, hh, mi, ss;
    ParseEcrDateTime(fields[1], y, mo, d, hh, mi, ss);
    // Each date-time part comes from a two-character field, so it is at most 99 and fits a byte;
    // "05-03-24 13:45:07" gives Day 5, Month 3, Year 24.
    h.Date = {static_cast<uint8_t>(d),  static_cast<uint8_t>(mo), static_cast<uint8_t>(y),
              static_cast<uint8_t>(hh), static_cast<uint8_t>(mi), static_cast<uint8_t>(ss)};
    // Only the first character is stored, as one byte; at(0) relies on field 2 being non-empty,
    // which is checked above.
    h.CheckType = static_cast<uint8_t>(win1251::Encode(QStringView(fields[2]).left(1)).at(0));
    h.ZNum = AnswerNumber(fields[3]);
    // A short or empty ZN leaves zeros after it.
    const QByteArray zn = win1251::Encode(QStringView(fields[10]).left(10));
    for (qsizetype i = 0; i < zn.size(); ++i)
        h.ZN[i] = static_cast<uint8_t>(zn[i]);
    return h;
}

TCheckHeaderRec TCheckHeaderRec::Read(std::span<const uint8_t> b) {
    // The size check comes before any indexing, so a short span never reaches the byte reads
    // below.
    RequireSize(b, Size, "TCheckHeaderRec");
    TCheckHeaderRec h;
    h.RType = b[0];
    h.DocNumber = recordbytes::Read<uint32_t>(b, 1);
    h.Date = SCDATE_TIME::Read(b.subspan(5));
    h.CheckType = b[11];
    h.ZNum = recordbytes::Read<uint32_t>(b, 12);
    h.DI = b[16];
    h.NT = b[17];
    h.DT = b[18];
    h.V = b[19];
    // The byte blocks lie back to back: FN at 20..30, TN at 31..45, ZN at 46..56, leaving MAC at
    // 57 as the last of the 58 bytes.
    h.FN = ReadBytes<11>(b, 20);
    h.TN = ReadBytes<15>(b, 31);
    h.ZN = ReadBytes<11>(b, 46);
    h.MAC = b[57];
    return h;
}

std::array<uint8_t, TCheckHeaderRec::Size> TCheckHeaderRec::ToBytes() const {
    std::array<uint8_t, Size> out{};
    std::span<uint8_t> b(out);
    b[0] = RType;
    Write<uint32_t>(b, 1, DocNumber);
    Date.Write(b.subspan(5));
    b[11] = CheckType;
    Write<uint32_t>(b, 12, ZNum);
    b[16] = DI;
    b[17] = NT;
    b[18] = DT;
    b[19] = V;
    WriteBytes(b, 20, FN);
    WriteBytes(b, 31, TN);
    WriteBytes(b, 46, ZN);
    b[57] = MAC;
    return out;
}

QChar TCheckHeaderRec::CheckTypeLetter() const {
    const char c = static_cast<char>(CheckType);
    // Reverses the single-byte encoding done in FromAnswer.
    return win1251::Decode(QByteArrayView(&c, 1)).at(0);
}
