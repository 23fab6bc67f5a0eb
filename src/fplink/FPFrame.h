// The fiscal printer's frames taken apart and put together without any channel: the request
// frame with its length, sequence number and four-digit checksum, the sequence counter, and the
// answer's status bytes and data field.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace fpframe {

inline constexpr uint8_t SOH = 0x01; // opens a frame
inline constexpr uint8_t ETX = 0x03; // closes a frame
inline constexpr uint8_t EOT = 0x04; // ends the data of an answer
inline constexpr uint8_t ENQ = 0x05; // ends the part the checksum covers
inline constexpr uint8_t NAK = 0x15; // the printer asks for the frame again
inline constexpr uint8_t SYN = 0x16; // the printer is busy and asks for more time
inline constexpr uint8_t CounterStart = 32;
// What the printer adds to the length byte besides the data bytes of a request and an answer.
inline constexpr int RequestLenBase = 36;
inline constexpr int AnswerLenBase = 43;
inline constexpr int StatusCount = 6;

using TStatusBytes = std::array<uint8_t, StatusCount>;

// The counter after the next step: one more, and back to 32 once it passes 127.
uint8_t NextCounter(uint8_t Counter);
// The sequence byte a frame carries for a counter value.
inline uint8_t SeqOf(uint8_t Counter) {
    return static_cast<uint8_t>(Counter + 0x20);
}
// The unsigned 16-bit Sum as four digits, most significant first, each plus '0'.
QByteArray Bcc(uint16_t Sum);
// 01, LEN, SEQ, CMD, Data, 05, BCC, 03.
QByteArray BuildRequest(uint8_t Seq, uint8_t Cmd, const QByteArray& Data);
// The six status bytes of an answer, found from its end (positions L-12 to L-7), each less 0x80;
// false, with all bytes 0, for an answer too short to hold them.
bool StatusBytes(const QByteArray& Answer, TStatusBytes& Status);
// The most data bytes a request can carry: its length byte holds the data count plus 36.
inline constexpr int MaxRequestData = 255 - RequestLenBase;
// Where the answer to a request with this sequence byte and command lies in Received: the offset
// of its opening 01 when a whole frame ends exactly at the end of Received (length, control bytes
// and checksum in place, sequence and command those of the request); -1 when there is none.
qsizetype FindAnswerFrame(const QByteArray& Received, uint8_t Seq, uint8_t Cmd);
// The data field: from the first 01, LEN - 43 bytes starting four bytes after it, cut at the end
// of the answer; empty without a 01 or for a length of 0 or less.
QByteArray AnswerData(const QByteArray& Answer);

} // namespace fpframe
