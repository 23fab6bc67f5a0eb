// The register's date-time forms: the text DD-MM-YY hh:mm:ss of its answers and requests,
// and SCDATE_TIME, the six bytes of a journal header.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>

struct SCDATE_TIME {
    static constexpr int Size = 6;
    uint8_t Day = 0;
    uint8_t Month = 0;
    uint8_t Year = 0; // year - 2000
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    uint8_t Second = 0;

    static SCDATE_TIME Read(std::span<const uint8_t> bytes);
    void Write(std::span<uint8_t> bytes) const;
    bool operator==(const SCDATE_TIME&) const = default;
};

// Splits a register date-time text into its six two-digit fields (Year is 0-99, not offset by 2000).
// Throws EConvertError quoting the text when a field is missing or not a number, ERangeError when negative.
void ParseEcrDateTime(QStringView text, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                      uint16_t& minute, uint16_t& second);

// The register date-time text of a value: day, month, year - 2000, hour, minute, second, two digits each.
QString FormatEcrDateTime(const QDateTime& value);

// The date-time of a header date; throws EConvertError when it is not a valid calendar date-time.
QDateTime DecodeScDateTime(const SCDATE_TIME& date);
