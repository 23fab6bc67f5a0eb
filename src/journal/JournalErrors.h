// Errors raised while turning journal texts and records into values: a text that is not a number,
// date or hexadecimal record, a value out of range, and a stored journal row that cannot be read.
#pragma once

#include "ConvertError.h"

#include <QString>

// A row of the stored journal that cannot be read: names the register, the document and the row.
class EJournalRowError : public EConvertError {
public:
    EJournalRowError(const QString& serial, qint64 docNum, qint64 recNum, const QString& reason);

    QString Serial;
    qint64 DocNum;
    qint64 RecNum;
};
