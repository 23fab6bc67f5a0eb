// The register connection of the exchange service: connecting and checking, single commands, and
// the one rule and the one text for a result code that every operation uses.
#pragma once

#include "OperationResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class TServiceContext;

// Turning the printer link's trace on: Text says why it failed ("Не удалось открыть журнал обмена
// с ФР: <file>").
struct TLinkTraceResult {
    bool Ok = true;
    QString Text;
    explicit operator bool() const { return Ok; }
};

// A check of the register: its serial number when it answered with one of the right form.
struct TRegisterCheckResult : TOperationResult {
    QString Serial;
};

class TServiceConnection {
public:
    explicit TServiceConnection(TServiceContext& Context) : C(Context) {}

    // Connects to the register and reads its serial number; a failure is shown and gives false.
    bool Connect();
    // Closes the register connection and forgets the serial number; harmless when not connected.
    bool Disconnect();
    bool Connected() const;
    // Asks a connected register for its serial number and shows "ЭККА на связи: <serial>"; a
    // serial number of the wrong form is shown as the error it is and gives false.
    bool CheckConnect();
    // One register command with its answer in A; a failure is shown and gives false.
    bool SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A);
    // Registers on the network are not searched for; always empty.
    QStringList FindEcr();
    // Serial number of the journal row stored last, rows under a serial number of the wrong form
    // left out; empty for an empty journal or no serial. Database errors are raised (EDatabaseError).
    QString GetLastDBCashSerial();

    // True when the exchange cannot go on after this result: no answer in time, no connection
    // (the register closed it), or an answer that was no answer to the command. An operation that
    // meets one ends at once, without reconnecting.
    bool LinkFailed(int32_t ErrCode) const;
    // The message of a result code of the last exchange, with the register's own code and reason
    // ("Связь с ЭККА потеряна" when the register closed the connection).
    QString ErrorMessage(int32_t ErrCode) const;
    // The printer link's own trace (one log for the process, off until turned on), for looking into
    // a serial line that misbehaves: every frame sent and received is written to a file of its own.
    static TLinkTraceResult SetLinkTrace(bool On);

    // True when ErrCode is 0; otherwise, with Show, the message Prefix + the code's text is shown.
    bool CheckError(int32_t ErrCode, const QString& Prefix, bool Show);
    // CheckError of the context's LastError.
    bool CheckLastError(const QString& Prefix = QString(), bool Show = true);

private:
    TServiceContext& C;
};
