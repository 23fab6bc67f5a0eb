// The header record of a journal document (type 254, 58 bytes): built from the register's answer to
// the header request, stored as row 0 of the document, and read back when receipts are rebuilt.
#pragma once

#include "EcrDateTime.h"

#include <QChar>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

struct TCheckHeaderRec {
    static constexpr int Size = 58;
    uint8_t RType = 254;
    uint32_t DocNumber = 0;
    SCDATE_TIME Date;
    uint8_t CheckType = 0; // the receipt type letter, one Windows-1251 byte
    uint32_t ZNum = 0;     // the Z report (shift) the document belongs to
    uint8_t DI = 0;
    uint8_t NT = 0;
    uint8_t DT = 0;
    uint8_t V = 0;
    std::array<uint8_t, 11> FN{};
    std::array<uint8_t, 15> TN{};
    std::array<uint8_t, 11> ZN{}; // at most 10 characters; the last byte stays 0
    uint8_t MAC = 0;

    // From the tab-separated fields of the register's answer: 0 document number, 1 date-time text,
    // 2 type letter (its first character), 3 Z number, 10 the ZN text (zero-padded; may be empty).
    // A missing field, an empty field 2, a number or date that cannot be read throws EConvertError.
    static TCheckHeaderRec FromAnswer(const QStringList& fields);
    // Throws EConvertError when fewer than 58 bytes are given.
    static TCheckHeaderRec Read(std::span<const uint8_t> bytes);
    std::array<uint8_t, Size> ToBytes() const;

    QChar CheckTypeLetter() const;
    bool IsReturn() const { return CheckType == 'S'; }
};
