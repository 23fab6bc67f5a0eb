// Layouts of the register's electronic-journal records, read field by field from their bytes
// (little-endian, fixed offsets), and the receipt type letters with their numeric codes.
#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

// The bytes of one record as readers hold it: records never exceed 120 bytes.
inline constexpr int MaxRecordBytes = 120;
using TRecordBuffer = std::array<uint8_t, MaxRecordBytes>;

// Byte 0 of every record.
enum TJournalRecType : uint8_t {
    rtSell = 1,         // tagRCMDsell: sale of one article line
    rtPay = 3,          // tagRCMDpay: payment
    rtPerc = 4,         // tagRCMDperc120: discount or markup
    rtRapo = 5,         // tagRCMDrapo
    rtVoidSell = 8,     // tagRCMDsell: void of a sale line
    rtPercRaise = 10,   // tagRCMDperc120 applied with the raising sign
    rtClient = 11,      // TClientRec
    rtTotal = 12,       // tagRCMDtotal
    rtAllVoid = 18,     // tagRCMDallvoid: the whole receipt voided
    rtTotalCheck = 100, // TCheckTotalRec: the receipt's own total
    rtZReport = 200,    // records of Z-report documents
    rtZReportEnd = 201,
    rtHeader = 254, // TCheckHeaderRec
};

// Size in bytes of the layout of a record type; 0 for types without a layout.
int RecordSize(uint8_t type);

// Fixed-length Windows-1251 text of a record: ends at the first zero byte or at the end of the field.
QString RecordText(std::span<const uint8_t> field);

// Code of a receipt type letter as stored with the receipt texts: F 0, S 1, P -1, N -2, Z -3, others 255.
int CheckTypeCode(QChar letter);

// Types 1 (sale) and 8 (void of a sale line).
struct tagRCMDsell {
    static constexpr int Size = 88;
    uint8_t RType = 0;
    uint16_t SeqOperation = 0;
    uint8_t cancel = 0;
    uint8_t fMyPluDB = 0;
    uint8_t vat = 0;
    uint32_t prc = 0;  // unit price, hundredths
    int64_t suma = 0;  // line sum, hundredths
    int64_t icode = 0; // article code; only its low 32 bits name the article
    int64_t bcode = 0;
    uint32_t qty = 0; // thousandths
    std::array<uint8_t, 32> name{};
    uint8_t typeIncDec = 0;
    uint8_t dep = 0;
    uint32_t sIncDec = 0;
    uint8_t grp = 0;
    uint8_t vatGroup = 0;

    static tagRCMDsell Read(std::span<const uint8_t> bytes);
    // The article code the receipts are rebuilt with: the low 32 bits of icode, signed.
    int32_t ArticleCode() const { return static_cast<int32_t>(static_cast<uint32_t>(icode)); }
    QString Name() const { return RecordText(name); }
};

// Types 4 and 10: a discount or markup, on the last line or on the subtotal.
struct tagRCMDperc120 {
    static constexpr int Size = 120;
    uint8_t RType = 0;
    uint8_t filler0 = 0;
    uint16_t SeqOperation = 0;
    uint16_t SeqOperationOld = 0;
    uint8_t subtype = 0; // 1 % markup, 2 % discount, 3 amount markup, 4 amount discount
    uint8_t cancel = 0;
    uint8_t flagSTL = 0; // 1: on the subtotal; anything else: on the last line
    std::array<uint8_t, 8> nVAT{};
    uint8_t dep = 0;
    uint8_t grp = 0;
    std::array<uint8_t, 5> filler1{};
    int64_t sSuma = 0; // resulting amount, hundredths
    int64_t sSTL = 0;
    std::array<int64_t, 8> sBRUT{};
    uint16_t percIncDec = 0; // hundredths of a percent (1, 2) or hundredths of money (3, 4)
    std::array<uint8_t, 6> filler2{};
    int64_t SocialNumber = 0;

    static tagRCMDperc120 Read(std::span<const uint8_t> bytes);
};

// The 88-byte compact form of tagRCMDperc120 the register class keeps beside the full one.
struct tagRCMDperc {
    static constexpr int Size = 88;
    uint8_t RType = 0;
    uint8_t filler0 = 0;
    uint16_t SeqOperation = 0;
    uint16_t SeqOperationOld = 0;
    uint8_t subtype = 0;
    uint8_t cancel = 0;
    uint8_t flagSTL = 0;
    std::array<uint8_t, 8> nVAT{};
    uint8_t dep = 0;
    uint8_t grp = 0;
    std::array<uint8_t, 5> filler1{};
    int64_t sSuma = 0;
    int64_t sSTL = 0;
    std::array<int32_t, 8> sBRUT{}; // low 32 bits of the full form's values
    uint16_t percIncDec = 0;
    std::array<uint8_t, 6> filler2{};
    int64_t SocialNumber = 0;

    static tagRCMDperc Read(std::span<const uint8_t> bytes);
    static tagRCMDperc FromFull(const tagRCMDperc120& full);
};

// Type 3.
struct tagRCMDpay {
    static constexpr int Size = 84;
    uint8_t RType = 0;
    uint8_t filler0 = 0;
    uint16_t SeqOperation = 0;
    uint8_t subtype = 0;
    std::array<uint8_t, 11> filler1{};
    int64_t sInput = 0;
    int64_t sResto = 0;
    int64_t sRestoForeign = 0;
    int64_t sPYN = 0;
    std::array<uint8_t, 16> RRN{};
    uint32_t filler = 0;
    std::array<uint8_t, 16> pay_name{};

    static tagRCMDpay Read(std::span<const uint8_t> bytes);
};

// Type 5.
struct tagRCMDrapo {
    static constexpr int Size = 32;
    uint8_t RType = 0;
    uint16_t SeqOperation = 0;
    uint8_t subtype = 0;
    std::array<uint8_t, 11> name_currency{};
    int64_t sInput = 0;
    uint32_t filler = 0;

    static tagRCMDrapo Read(std::span<const uint8_t> bytes);
};

// Type 11.
struct TClientRec {
    static constexpr int Size = 35;
    uint8_t RType = 0;
    uint8_t filler0 = 0;
    uint16_t SeqOperation = 0;
    std::array<uint8_t, 15> AbonatNomer{};
    std::array<uint8_t, 16> AbonatKarta{};

    static TClientRec Read(std::span<const uint8_t> bytes);
};

// Type 12. Bytes 2-3 belong to name_currency here, not to an operation number.
struct tagRCMDtotal {
    static constexpr int Size = 96;
    uint8_t RType = 0;
    std::array<uint8_t, 6> name_currency{};
    uint8_t filler0 = 0;
    int64_t sSTL = 0;
    std::array<int64_t, 8> sVAT{};
    int64_t sVAT9 = 0;
    int32_t sExchRate = 0;
    std::array<uint8_t, 3> filler1{};
    uint8_t checksum = 0;

    static tagRCMDtotal Read(std::span<const uint8_t> bytes);
};

// Type 18.
struct tagRCMDallvoid {
    static constexpr int Size = 96;
    uint8_t RType = 0;
    std::array<uint8_t, 7> filler0{};
    int64_t sTL = 0;
    std::array<int64_t, 8> sVAT{};
    std::array<uint8_t, 15> filler1{};
    uint8_t checksum = 0;

    static tagRCMDallvoid Read(std::span<const uint8_t> bytes);
};

// Type 100: the receipt's total as the register computed it.
struct TCheckTotalRec {
    static constexpr int Size = 64;
    uint8_t RType = 0;
    int64_t Total = 0; // hundredths, bytes 40-47

    static TCheckTotalRec Read(std::span<const uint8_t> bytes);
};

// The view through which the download reads the operation number of any record.
struct TBase88Rec {
    static constexpr int Size = 89;
    uint8_t RType = 0;
    uint8_t filler0 = 0;
    uint16_t SeqOperation = 0;
    std::array<uint8_t, 85> Filler{};

    static TBase88Rec Read(std::span<const uint8_t> bytes);
};

// The view through which the register class reports the type of the last record.
struct TBase120Rec {
    static constexpr int Size = 120;
    uint8_t RType = 0;
    uint16_t SeqOperation = 0; // at offset 1
    std::array<uint8_t, 117> Filler{};

    static TBase120Rec Read(std::span<const uint8_t> bytes);
};
