// Errors raised while turning journal texts and records into values: a text that is not a number,
// date or hexadecimal record, a value out of range, and a stored journal row that cannot be read.
#pragma once

#include <QString>
#include <stdexcept>

// A text that does not hold what it should (not a number, not hexadecimal, not a register date).
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// A number that was read but lies outside the values its field can hold.
class ERangeError : public EConvertError {
public:
    using EConvertError::EConvertError;
};

// A row of the stored journal that cannot be read: names the register, the document and the row.
class EJournalRowError : public EConvertError {
public:
    EJournalRowError(const QString& serial, qint64 docNum, qint64 recNum, const QString& reason);

    QString Serial;
    qint64 DocNum;
    qint64 RecNum;
};
