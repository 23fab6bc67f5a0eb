// Encoders of electronic-journal records as the register writes them, byte by byte, with their
// TransString (hexadecimal) and Base64 text forms. Used to build journals for tests, benchmarks and
// the register simulator.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace jw {

// Record type bytes.
enum TRecType : uint8_t {
    rtSell = 1,
    rtPay = 3,
    rtPerc = 4,
    rtRapo = 5,
    rtVoidSell = 8,
    rtPercRaise = 10,
    rtClient = 11,
    rtTotal = 12,
    rtAllVoid = 18,
    rtTotalCheck = 100,
    rtZReport = 200,
    rtZReportEnd = 201,
    rtHeader = 254,
};

// Subtypes of a discount or markup record.
enum TAdjustKind : uint8_t {
    akPercentMarkup = 1,
    akPercentDiscount = 2,
    akAmountMarkup = 3,
    akAmountDiscount = 4,
};

// One article line of a sale (type 1) or a void (type 8). Amounts are integers: price and sum in
// hundredths, quantity in thousandths.
struct TSellFields {
    int64_t Code = 0; // written whole into icode (the register may set bits above the lowest 32)
    uint32_t Qty = 1000;
    uint32_t Price = 0;
    int64_t Sum = 0;
    QString Name; // Windows-1251, at most 32 bytes; a 32-byte name has no closing zero
    int64_t Barcode = 0;
    uint8_t Dep = 1;
    uint8_t Grp = 1;
    uint8_t Vat = 1;
};

// A discount or markup record (type 4 or 10).
struct TPercFields {
    uint8_t Type = rtPerc;
    uint8_t Subtype = akPercentDiscount;
    uint8_t FlagSTL = 0;     // 1: on the subtotal
    uint16_t PercIncDec = 0; // hundredths of a percent (subtypes 1, 2) or of money (3, 4)
    int64_t SSuma = 0;       // resulting amount, hundredths
    int64_t SSTL = 0;        // subtotal before it, hundredths
};

// Header record (type 254), 58 bytes.
struct THeaderFields {
    uint32_t DocNumber = 0;
    QDateTime When;
    char CheckType = 'F';
    uint32_t ZNum = 0;
    QString ZN; // at most 10 characters are kept
};

QByteArray HeaderRecord(const THeaderFields& h);
QByteArray SellRecord(uint8_t type, uint16_t seq, const TSellFields& line);
QByteArray PercRecord(uint16_t seq, const TPercFields& perc);
QByteArray PayRecord(uint16_t seq, uint8_t mode, int64_t input, int64_t change, const QString& name);
QByteArray RapoRecord(uint16_t seq, uint8_t subtype, int64_t input, const QString& currency);
QByteArray ClientRecord(uint16_t seq, const QString& number, const QString& card);
QByteArray TotalRecord(int64_t subtotal, const QString& currency);
QByteArray AllVoidRecord(int64_t total);
QByteArray TotalCheckRecord(int64_t total);
// Records of a Z-report document (types 200 and 201); their contents are the register's own.
QByteArray ZReportRecord(uint8_t type, uint16_t seq, uint32_t zNum);

// Two upper-case hexadecimal digits per byte.
QString ToHex(QByteArrayView bytes);
// Standard Base64 with "=" padding, as the register sends a record.
QString ToBase64(QByteArrayView bytes);
// The register's date-time text DD-MM-YY hh:mm:ss.
QString EcrDateTimeText(const QDateTime& when);
// The operation number the download stores with a record: bytes 2-3 as a signed 16-bit value.
int RecordTransSq(QByteArrayView record);

} // namespace jw
