// The receive buffer: one fixed array, never reallocated.
#include "DataBuffer.h"

#include "Win1251.h"

#include <algorithm>
#include <cstring>

TDataBuffer::TDataBuffer() {
    // Both delimiter bytes start as 0, so until they are set, blocks are marked by NUL bytes.
    FBlockBeginChar = 0;
    FBlockEndChar = 0;
    Clear();
}

TDataBuffer::~TDataBuffer() = default;

// Zeroes only up to FUsedEnd, the furthest end ever written. Every write raises that mark through
// MarkUsed, so bytes beyond it have not changed since the last Clear.
void TDataBuffer::Clear() {
    SBufSize = 0;
    std::memset(FData.data(), 0, static_cast<size_t>(FUsedEnd));
    FUsedEnd = 0;
}

void TDataBuffer::MarkUsed(int32_t End) {
    // The mark only grows; shortening the data does not lower it.
    FUsedEnd = std::max(FUsedEnd, End);
}

void TDataBuffer::CheckRange(const char* Op, int32_t Pos, int32_t Count, int32_t Limit) const {
    // The sum is taken in 64 bits so a Pos near INT32_MAX cannot wrap past the check; Pos + Count
    // may equal Limit.
    if (Pos < 0 || Count < 0 || static_cast<int64_t>(Pos) + Count > Limit) {
        throw EDataBufferError(QStringLiteral("DataBuffer.%1: выход за границы буфера (Pos: %2; Count: %3; L: %4)")
                                   .arg(QLatin1String(Op))
                                   .arg(Pos)
                                   .arg(Count)
                                   .arg(Limit)
                                   .toStdString());
    }
}

int32_t TDataBuffer::WriteBytes(const void* Buf, int32_t Count) {
    // A zero count writes nothing and returns 111 instead of 0, without looking at Buf.
    if (Count == 0)
        return 111;
    const char* failure = nullptr;
    // Checks run in this order and the first one failing is named in the error.
    if (Count < 0)
        failure = "negative count";
    else if (static_cast<int64_t>(SBufSize) + Count > Capacity)
        failure = "buffer capacity exceeded";
    else if (Buf == nullptr)
        failure = "no source";
    if (failure != nullptr) {
        throw EDataBufferError(QStringLiteral("DataBuffer.WriteBytes: %1 (L: %2; Count: %3)")
                                   .arg(QLatin1String(failure))
                                   .arg(SBufSize)
                                   .arg(Count)
                                   .toStdString());
    }
    // Appends after the current data: with 10 bytes held, Count 4 fills positions 10 to 13.
    std::memcpy(FData.data() + SBufSize, Buf, static_cast<size_t>(Count));
    SBufSize += Count;
    MarkUsed(SBufSize);
    return 0;
}

uint8_t TDataBuffer::GetByte() const {
    if (SBufSize <= 0)
        throw EDataBufferError("DataBuffer.GetByte: Буфер пустой!");
    // Returns the first byte without removing it.
    return FData[0];
}

uint8_t TDataBuffer::PopByte() {
    if (SBufSize <= 0)
        throw EDataBufferError("DataBuffer.PopByte: Буфер пустой!");
    const uint8_t first = FData[0];
    // All remaining bytes shift down by one on each call; TrimBytes removes many bytes in one
    // move.
    std::memmove(FData.data(), FData.data() + 1, static_cast<size_t>(SBufSize - 1));
    --SBufSize;
    return first;
}

void TDataBuffer::TrimBytes(int32_t FromBegin, int32_t FromEnd) {
    // An empty buffer throws even for TrimBytes(0, 0).
    if (SBufSize <= 0)
        throw EDataBufferError("DataBuffer.TrimBytes: Буфер пустой!");
    // FromEnd is passed as the count, so this checks FromBegin + FromEnd <= SBufSize. With 10
    // bytes, TrimBytes(2, 3) moves bytes 2 to 6 down to 0 to 4 and leaves a length of 5.
    CheckRange("TrimBytes", FromBegin, FromEnd, SBufSize);
    const int32_t rest = SBufSize - FromBegin - FromEnd;
    std::memmove(FData.data(), FData.data() + FromBegin, static_cast<size_t>(rest));
    SBufSize = rest;
}

int32_t TDataBuffer::DeleteByte(int32_t BytePos) {
    CheckRange("DeleteByte", BytePos, 1, SBufSize);
    std::memmove(FData.data() + BytePos, FData.data() + BytePos + 1, static_cast<size_t>(SBufSize - BytePos - 1));
    --SBufSize;
    return 0;
}

void TDataBuffer::InsertByte(int32_t ToPos, uint8_t B) {
    // ToPos may equal SBufSize, which appends.
    CheckRange("InsertByte", ToPos, 0, SBufSize);
    if (SBufSize >= Capacity)
        CheckRange("InsertByte", SBufSize, 1, Capacity);
    std::memmove(FData.data() + ToPos + 1, FData.data() + ToPos, static_cast<size_t>(SBufSize - ToPos));
    FData[ToPos] = B;
    ++SBufSize;
    MarkUsed(SBufSize);
}

void TDataBuffer::ReadBytes(void* Buf, int32_t Count) const {
    ReadBytesFromPos(Buf, 0, Count);
}

void TDataBuffer::ReadBytesFromPos(void* Buf, int32_t FromPos, int32_t Count) const {
    // Checked against Capacity, not the current length, so bytes past SBufSize can be read; they
    // hold whatever was last stored there.
    CheckRange("ReadBytesFromPos", FromPos, Count, Capacity);
    if (Count > 0)
        std::memcpy(Buf, FData.data() + FromPos, static_cast<size_t>(Count));
}

void TDataBuffer::ReadBytesFromPos(TDataBuffer& Target, int32_t FromPos, int32_t Count) const {
    CheckRange("ReadBytesFromPos", FromPos, Count, Capacity);
    // Copied first, so Target may be this same buffer: the source bytes are fixed before
    // WriteBytes changes it.
    QByteArray copy(reinterpret_cast<const char*>(FData.data()) + FromPos, Count);
    Target.WriteBytes(copy.constData(), Count);
}

QByteArray TDataBuffer::AsBytes() const {
    return QByteArray(reinterpret_cast<const char*>(FData.data()), SBufSize);
}

QString TDataBuffer::AsHexString(const QString& Separator) const {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(SBufSize * (2 + Separator.size()));
    for (int32_t i = 0; i < SBufSize; ++i) {
        out.append(QLatin1Char(digits[FData[i] >> 4]));
        out.append(QLatin1Char(digits[FData[i] & 0x0F]));
        out.append(Separator);
    }
    int begin = 0;
    int end = out.size();
    // Trimming characters up to space removes a whitespace separator at the end: bytes 1F A0 with
    // " " give "1F A0". A separator such as "-" stays, giving "1F-A0-".
    while (begin < end && out[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && out[end - 1].unicode() <= ' ')
        --end;
    return out.mid(begin, end - begin);
}

QString TDataBuffer::AsString(bool AsANSI) const {
    QString out;
    out.reserve(SBufSize);
    const char* data = reinterpret_cast<const char*>(FData.data());
    int32_t runStart = 0;
    auto flush = [&](int32_t runEnd) {
        if (runEnd <= runStart)
            return;
        QByteArrayView run(data + runStart, runEnd - runStart);
        // Each run between NUL bytes is decoded as Windows-1251 or as Latin-1.
        out.append(AsANSI ? win1251::Decode(run) : QString::fromLatin1(run));
    };
    for (int32_t i = 0; i < SBufSize; ++i) {
        // A NUL byte is shown as "#0": bytes 41 00 42 give "A#0B".
        if (FData[i] == 0) {
            flush(i);
            out.append(QLatin1String("#0"));
            runStart = i + 1;
        }
    }
    flush(SBufSize);
    return out;
}

// Begin and end bytes are counted separately, and the count is returned only when they balance.
// With begin 02 and end 03, bytes 02 41 03 02 42 03 give 2, and 02 41 02 42 03 give 0. When both
// bytes are equal, each one counts on both sides, so the result is how many such bytes there are.
int32_t TDataBuffer::DataBlocksCount() const {
    int32_t begins = 0;
    int32_t ends = 0;
    for (int32_t i = 0; i < SBufSize; ++i) {
        if (FData[i] == FBlockBeginChar)
            ++begins;
        if (FData[i] == FBlockEndChar)
            ++ends;
    }
    return begins == ends ? begins : 0;
}

// The block lies between the first end byte that follows a begin and the last begin before that
// end: 02 41 02 42 43 03 gives Begin 3 and Length 2. The result is 0 when found, 2 when a begin
// has no end after it, 3 when there is no begin; Begin and Length are then 0.
int TDataBuffer::ScanBlock(int32_t& Begin, int32_t& Length) const {
    int32_t lastBegin = -1;
    for (int32_t i = 0; i < SBufSize; ++i) {
        // With equal begin and end bytes a byte that closes an open block is taken as its end.
        if (FData[i] == FBlockEndChar && lastBegin >= 0) {
            Begin = lastBegin + 1;
            Length = i - Begin;
            return 0;
        }
        if (FData[i] == FBlockBeginChar)
            lastBegin = i;
    }
    Begin = 0;
    Length = 0;
    return lastBegin >= 0 ? 2 : 3;
}

int32_t TDataBuffer::GetDataBlockLength() const {
    int32_t begin = 0;
    int32_t length = 0;
    // An empty block, such as 02 03, also gives 0, the same as no block.
    return ScanBlock(begin, length) == 0 ? length : 0;
}

// Buf must hold GetDataBlockLength() bytes; neither method removes the block from the buffer.
int32_t TDataBuffer::ExtractDataBlock(void* Buf, int32_t& OutLen) const {
    OutLen = 0;
    int32_t begin = 0;
    int32_t length = 0;
    const int r = ScanBlock(begin, length);
    if (r != 0)
        return r;
    if (length > 0)
        std::memcpy(Buf, FData.data() + begin, static_cast<size_t>(length));
    OutLen = length;
    return 0;
}

void TDataBuffer::SetBufLength(int32_t Value) {
    // Lets a caller store bytes through SetBytes and then set the length; MarkUsed makes Clear
    // zero them later. Lengthening exposes the bytes past the old length as they stand.
    CheckRange("BufLength", 0, Value, Capacity);
    SBufSize = Value;
    MarkUsed(Value);
}

uint8_t TDataBuffer::Bytes(int32_t Index) const {
    // The index is checked against Capacity, not the current length.
    CheckRange("Bytes", Index, 1, Capacity);
    return FData[Index];
}

void TDataBuffer::SetBytes(int32_t Index, uint8_t Value) {
    CheckRange("Bytes", Index, 1, Capacity);
    FData[Index] = Value;
    // Raises FUsedEnd but not the length; SetBufLength makes the byte part of the data.
    MarkUsed(Index + 1);
}
