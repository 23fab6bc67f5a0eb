// The fixed-size byte accumulator between a channel and a protocol layer: bytes are appended at
// the end as they arrive and inspected, copied, trimmed and popped from the front.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>

// Raised by the buffer's operations; the message is the text the user or the log sees.
class EDataBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Message() const { return QString::fromUtf8(what()); }
};

class TDataBuffer {
public:
    static constexpr int32_t Capacity = 524288;

    TDataBuffer();
    ~TDataBuffer();
    TDataBuffer(const TDataBuffer&) = delete;
    TDataBuffer& operator=(const TDataBuffer&) = delete;

    void Clear();
    // Appends Count bytes; 0 on success, 111 when Count is 0. A write that would pass the
    // capacity (or a negative count) is refused as a whole with an exception.
    int32_t WriteBytes(const void* Buf, int32_t Count);
    uint8_t GetByte() const;
    uint8_t PopByte();
    void TrimBytes(int32_t FromBegin, int32_t FromEnd);
    int32_t DeleteByte(int32_t BytePos);
    void InsertByte(int32_t ToPos, uint8_t B);
    void ReadBytes(void* Buf, int32_t Count) const;
    void ReadBytesFromPos(void* Buf, int32_t FromPos, int32_t Count) const;
    void ReadBytesFromPos(TDataBuffer& Target, int32_t FromPos, int32_t Count) const;

    QByteArray AsBytes() const;
    QString AsHexString(const QString& Separator) const;
    // One character per byte, a zero byte as "#0"; with AsANSI the bytes are Windows-1251 text.
    QString AsString(bool AsANSI) const;

    int32_t DataBlocksCount() const;
    int32_t GetDataBlockLength() const;
    bool FullDataBlockExists() const { return GetDataBlockLength() > 0; }
    int32_t ExtractDataBlock(void* Buf, int32_t& OutLen) const;

    // The lock itself, for owners that wait on a condition variable under it.
    std::mutex& LockObject() { return FLockCS; }

    int32_t BufLength() const { return SBufSize; }
    void SetBufLength(int32_t Value);
    uint8_t BlockBeginChar() const { return FBlockBeginChar; }
    void SetBlockBeginChar(uint8_t Value) { FBlockBeginChar = Value; }
    uint8_t BlockEndChar() const { return FBlockEndChar; }
    void SetBlockEndChar(uint8_t Value) { FBlockEndChar = Value; }
    const uint8_t* Memory() const { return FData.data(); }
    uint8_t Bytes(int32_t Index) const;
    void SetBytes(int32_t Index, uint8_t Value);

private:
    // Scans for the first complete block; Begin is the position after the opening byte.
    // Returns 0 with a block, 3 without any begin byte, 2 with a begin byte but no end after it.
    int ScanBlock(int32_t& Begin, int32_t& Length) const;
    void CheckRange(const char* Op, int32_t Pos, int32_t Count, int32_t Limit) const;
    void MarkUsed(int32_t End);

    std::array<uint8_t, Capacity> FData;
    int32_t SBufSize = 0;
    uint8_t FBlockBeginChar = 0;
    uint8_t FBlockEndChar = 0;
    // Bytes at and past this position have been zero since the last Clear, so Clear only
    // has to zero what was used.
    int32_t FUsedEnd = Capacity;
    std::mutex FLockCS;
};
