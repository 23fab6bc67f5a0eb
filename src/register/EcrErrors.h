// The register's result codes, header errors, "E" codes and failure-answer numbers, and the one
// place that turns each of them into the Russian text the user sees.
#pragma once

#include <QString>
#include <cstdint>

namespace ecrerr {

// Result codes of the register class and of the operations over it: the one list of them.
enum : int32_t {
    erOK = 0,
    erTimeout = 1,
    erCashError = 2,
    erConnectTimeout = 3,
    erNotConnected = 4,
    erFailureAnswer = 6,
    erSerialCashError = 12,
    erNotSupported = 13,
    erInternalException = 15,
    erBadHostName = 16,
    // The register answered, but not with the answer the command defines (line noise, a stray packet).
    erBadAnswer = 17,
    erFieldCount = 50,
    erIntConversion = 51,
    erNoSdRecord = 53,
    erNoMoreArticles = 54,
    erNoSdMode = 55,
    erSdMode = 56,
    erBadSdPath = 57,
    erNoSdJournal = 58,
    erNoSdJournalPart = 59,
    erDuplicateEcr = 60,
    // A value of the command data holds a control character; the command was not sent.
    erControlCharacter = 61,
    erJournalEnd = 100,
    // The sales were rebuilt, but some receipts' totals differ from the register's.
    erSumMismatch = 101,
    erSerialPortOpen = 201,
};

// The header error that carries an "E" code as its payload.
inline constexpr int32_t CommandExecutionError = 13;

// Text of a header error; for 13 the "E" code decides.
QString DecodeCashErrorCode(int32_t CashErr, const QString& CashErrCode);
// Text of a failure-answer number.
QString DecodeCash25ErrorCode(int32_t CashErrCode);
// Text of a failure-answer code text: a number through the table, anything else as "F|" and the text.
QString DecodeCash25ErrorCode(const QString& CashErrCode);
// What the user is told when a wait or a send failed because the register closed the connection.
// The result code stays the timeout's or the missing connection's; only the words say what happened.
QString LinkLostMessage();
// Bytes that came from the register, as a message shows them: a short text of plain ASCII
// characters (a code such as E0103 or -3000, a number; up to 32) as it stands, anything else as
// hexadecimal bytes, the first 16 of them, then "…".
QString RegisterBytesText(const QByteArray& Bytes);
// The message of a header error whose byte no table knows, so that no error goes without a reason.
QString UnknownCashErrorText(int32_t CashErr, const QString& CashErrCode);
// Message of a result code. CashErr and CashErrCode describe the header error (codes 2 and 12);
// FailureCode is the register's code of the last failure answer (code 6).
QString GetErrorMessage(int32_t ErrCode, int32_t CashErr, const QString& CashErrCode, const QString& FailureCode);

} // namespace ecrerr
