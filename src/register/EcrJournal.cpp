// The register's electronic journal: finding the documents of a period (command 124), selecting
// a document and reading its header, its records and its printed lines (command 125).
#include "Talvora25Ecr.h"

#include "EcrDateTime.h"
#include "EcrErrors.h"
#include "TransString.h"
#include "Win1251.h"

namespace {

// Command 124 finds documents by period; command 125 selects a document or steps through it,
// depending on its first field.
constexpr uint8_t FindCommand = 124;
constexpr uint8_t DocumentCommand = 125;
constexpr int FindAnswerFields = 4;
// Index of ZN, the last field of a document header answer.
constexpr int HeaderZNField = 10;

QDate AnswerDate(const QByteArray& Field) {
    uint16_t y, mo, d, hh, mi, ss;
    ParseEcrDateTime(QString::fromLatin1(Field), y, mo, d, hh, mi, ss);
    // The register's year counts from 2000; the parsed time is not used.
    return QDate(2000 + y, mo, d);
}

uint32_t AnswerNumber(const QByteArray& Field, int Index) {
    bool ok = false;
    const qulonglong value = Field.trimmed().toULongLong(&ok, 10);
    // Signed text is refused explicitly, and numbers above 32 bits are refused rather than cut;
    // the error names the field index and the bytes as received.
    if (!ok || value > 0xFFFFFFFFull || Field.trimmed().startsWith('-') || Field.trimmed().startsWith('+'))
        throw EConvertError(QStringLiteral("Ответ ЭККА о документах журнала: поле %1 не является номером: \"%2\"")
                                .arg(Index)
                                .arg(ecrerr::RegisterBytesText(Field)));
    return static_cast<uint32_t>(value);
}

} // namespace

int32_t TTalvora25Ecr::FindChecks(const QByteArray& Data) {
    // Cleared first so that an answer without fields cannot be read with an earlier command's
    // fields; on a failed send the stored dates and numbers keep their old values.
    FDataFields.clear();
    const int32_t r = SendCommand(FindCommand, Data);
    if (r != ecrerr::erOK)
        return r;
    const QList<QByteArray>& f = FDataFields;
    if (f.size() < FindAnswerFields)
        throw EConvertError(
            QStringLiteral("Ответ ЭККА о документах журнала: полей %1 вместо %2").arg(f.size()).arg(FindAnswerFields));
    // In answer order, so that a bad field leaves the ones before it filled.
    FFirstCheckDate = AnswerDate(f[0]);
    FLastCheckDate = AnswerDate(f[1]);
    FFirstCheckNum = AnswerNumber(f[2], 2);
    FLastCheckNum = AnswerNumber(f[3], 3);
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::FindEJRecByDates(const QDate& Date1, const QDate& Date2) {
    // The period covers whole days, from midnight of Date1 to 23:59:59 of Date2, and each bound is
    // closed by a TAB.
    const QString from = FormatEcrDateTime(QDateTime(Date1, QTime(0, 0, 0)));
    const QString to = FormatEcrDateTime(QDateTime(Date2, QTime(23, 59, 59)));
    return FindChecks(win1251::Encode(from + QLatin1Char('\t') + to + QLatin1Char('\t')));
}

int32_t TTalvora25Ecr::ReadChecksInfo() {
    return FindChecks(QByteArrayLiteral("\t\t"));
}

int32_t TTalvora25Ecr::ReadCheck(int32_t DocNum) {
    FDataFields.clear();
    // Subcommand 0 takes the document number; ReadCheckNext and ReadTextCheckNext send subcommands
    // 2 and 1 without one.
    const int32_t r = SendCommand(DocumentCommand, "0\t" + QByteArray::number(DocNum) + '\t');
    if (r != ecrerr::erOK)
        return r;
    QStringList fields;
    for (const QByteArray& f : FDataFields)
        fields << win1251::Decode(f);
    // An empty ZN is the last field, and the answer's trimming has taken it away with its TAB.
    if (fields.size() == HeaderZNField)
        fields << QString();
    const TCheckHeaderRec header = TCheckHeaderRec::FromAnswer(fields);
    const QDate date(2000 + header.Date.Year, header.Date.Month, header.Date.Day);
    // The header is stored before the date is checked, so an impossible date such as 31 February
    // still updates FCheckHeaderRec while FCheckHeaderDate keeps its earlier value; the error
    // shows answer field 1 as received.
    FCheckHeaderRec = header;
    if (!date.isValid())
        throw EConvertError(QStringLiteral("Заголовок документа %1: дата %2 не существует")
                                .arg(header.DocNumber)
                                .arg(ecrerr::RegisterBytesText(FDataFields.value(1))));
    FCheckHeaderDate = date;
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::ReadCheckNext() {
    QByteArray answer;
    const int32_t r = SendCommand(DocumentCommand, QByteArrayLiteral("2\t\t"), answer, true);
    // A failure answer is recognised by its text before the result code is looked at, so it always
    // gives erFailureAnswer.
    if (answer.startsWith("F\t"))
        return ecrerr::erFailureAnswer;
    if (r != ecrerr::erOK)
        return r;
    QString hex;
    try {
        hex = Base64ToHexString(QString::fromLatin1(answer));
    } catch (const EConvertError&) {
        // The register's bytes are named in hex: raw they are unreadable and may hold control bytes.
        throw EConvertError(
            QStringLiteral("запись %1 не является текстом Base64").arg(ecrerr::RegisterBytesText(answer)));
    }
    // Zero-filled so that the fixed-layout reads below see zeros beyond the bytes the record
    // decoded to.
    TRecordBuffer buffer{};
    HexStringToBytes(hex, buffer);
    // Set only once decoding has succeeded; a bad record throws with the previous text still in
    // place.
    FEjStrAsHex = hex.toLatin1();
    const std::span<const uint8_t> bytes(buffer);
    FEJRecType = TBase120Rec::Read(bytes);
    FRecBase = TBase88Rec::Read(bytes);
    // The first byte is the record type. FEJRecType and FRecBase are read from every record, but
    // only sale, payment and the two percent kinds fill a typed member; the other typed members
    // keep their earlier contents.
    switch (buffer[0]) {
    case rtSell:
        FRec01 = tagRCMDsell::Read(bytes);
        break;
    case rtPay:
        FRec03 = tagRCMDpay::Read(bytes);
        break;
    case rtPerc:
    case rtPercRaise:
        FRec04_120 = tagRCMDperc120::Read(bytes);
        FRec04 = tagRCMDperc::FromFull(FRec04_120);
        break;
    default:
        break;
    }
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::ReadTextCheckNext() {
    QByteArray answer;
    const int32_t r = SendCommand(DocumentCommand, QByteArrayLiteral("1\t\t"), answer, true);
    if (answer.startsWith("F\t"))
        return ecrerr::erFailureAnswer;
    // The line keeps its leading blanks: the register centres titles and aligns columns with them.
    if (r == ecrerr::erOK)
        FEjStrAsHex = PrintedLineAnswer(FRawAnswer);
    return r;
}

int32_t TTalvora25Ecr::FindEJRecByDate(const QDate& RecDate, int32_t RecNum) {
    (void)RecDate;
    (void)RecNum;
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::FindEJRecByZNum(int32_t ZetNum, int32_t RecNum, const QDateTime& RecDate) {
    (void)ZetNum;
    (void)RecNum;
    (void)RecDate;
    return ecrerr::erOK;
}
