// One RS-232 port driven synchronously: fixed line settings (8 data bits, no parity, one stop
// bit), byte blocks written out, bytes read one at a time into a growing buffer, and two waits
// with timeouts: for a given byte (aware of the busy byte SYN and of NAK) and for a number of
// bytes pending in the driver.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Result of the port's waits.
enum TErrorCode : int32_t { comOK = 0, comTimeOut = 1, comNAK = 2 };

class TMyComPort {
public:
    TMyComPort() = default;
    ~TMyComPort();
    TMyComPort(const TMyComPort&) = delete;
    TMyComPort& operator=(const TMyComPort&) = delete;

    // The device behind a port name: COM1, COM2, ... are /dev/ttyS0, /dev/ttyS1, ...; anything
    // else is taken as the device path itself (/dev/ttyUSB0, a pseudo-terminal).
    static QString DevicePath(const QString& Port);

    // What a failed open with this error number tells the user: the device and what to do.
    static QString OpenErrorTextFor(const QString& Device, int Errno);

    // Opens Port at Speed baud for this program alone; the handle, or -1 when the port cannot
    // be opened (OpenErrorText then says why and what to do).
    int32_t Open(const QString& Port, int32_t Speed);
    // Empties the buffer, discards the driver's queues and closes the port; 0, or -1 when the
    // port was not open.
    int32_t Close();
    // Read interval, read total per byte, read total constant, write total per byte, write
    // total constant (milliseconds). A read of one byte waits at most the read total per byte
    // plus the constant; with both totals 0 it waits the interval, and returns at once for an
    // interval of 0xFFFFFFFF.
    // Non-zero on success.
    int32_t SetTimeouts(uint32_t RI, uint32_t RM, uint32_t RC, uint32_t WM, uint32_t WC);
    void ClearDataBuffer() { FData.clear(); }
    // Drops the bytes read and those the system holds for the port and nobody has read yet.
    void DiscardInput();
    // The number of bytes written within the write timeouts.
    int32_t Write(const void* Buf, int32_t BufSize);
    // 1 with B set, 0 when no byte came within the read timeouts.
    int32_t ReadByte(uint8_t& B);
    // The byte read, 0 when none came.
    uint8_t GetByte();
    // Reads at most one byte into the buffer; the buffer's size afterwards.
    int32_t ReadByteToDataBuf();
    // Reads until WB (comOK) or NAKByte (comNAK), both stored, or until TimeOut ms pass without
    // them (comTimeOut). WaitByte is never stored and starts the full timeout again.
    TErrorCode WaitForByte(uint8_t WB, uint32_t TimeOut);
    // Waits until the driver holds at least Size unread bytes; nothing is read.
    TErrorCode WaitForDataSize(uint32_t TimeOut, int32_t Size);
    int32_t GetInDataSize() const;
    // Copies the DataBufferSize bytes of the buffer to Buf.
    void GetBuffer(void* Buf) const;
    uint8_t GetDataBufer(int32_t Index) const;
    const QByteArray& DataBuffer() const { return FData; }

    int Handle() const { return FFd; }
    bool IsComOpen() const { return FFd >= 0; }
    int32_t DataBufferSize() const { return static_cast<int32_t>(FData.size()); }
    int32_t ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int32_t Value) { FReadTimeout = Value; }
    uint8_t WaitByte() const { return FWaitByte; }
    void SetWaitByte(uint8_t Value) { FWaitByte = Value; }
    uint8_t NAKByte() const { return FNAKByte; }
    void SetNAKByte(uint8_t Value) { FNAKByte = Value; }
    // Why the last Open failed, naming the device and what the user can do; empty after success.
    QString OpenErrorText() const { return FOpenError; }
    // The operating system's error number of the last failed Open; 0 after success.
    int OpenErrno() const { return FOpenErrno; }

private:
    bool FailOpen(const QString& Device, int Errno);
    // Waits up to Ms for the descriptor to become ready for Events; true when it did.
    bool WaitReady(short Events, int64_t Ms) const;

    int FFd = -1;
    QByteArray FData;
    int32_t FReadTimeout = 0;
    uint8_t FWaitByte = 22;
    uint8_t FNAKByte = 21;
    uint32_t FReadInterval = 0xFFFFFFFFu;
    uint32_t FReadPerByte = 0;
    uint32_t FReadConstant = 0;
    uint32_t FWritePerByte = 0;
    uint32_t FWriteConstant = 0;
    QString FOpenError;
    int FOpenErrno = 0;
};
