/*
 * Builds the message from the serial, document, record and reason, and keeps the first three as
 * fields for callers.
 */
#include "JournalErrors.h"

EJournalRowError::EJournalRowError(const QString& serial, qint64 docNum, qint64 recNum, const QString& reason)
    : EConvertError(QStringLiteral("Ошибка в журнале ЭККА %1, документ %2, запись %3: %4")
                        .arg(serial)
                        .arg(docNum)
                        .arg(recNum)
                        .arg(reason)),
      Serial(serial), DocNum(docNum), RecNum(recNum) {}
