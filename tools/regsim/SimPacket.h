// The simulated register's own reading of requests and writing of answers: the 6-byte header
// (length, set, operation, extra byte, logical number, error) and a TAB-separated text payload.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

namespace regsim {

inline constexpr int SimHeaderSize = 6;
inline constexpr int SimMaxPayload = 250;
inline constexpr uint8_t SimOpenSet = 1;
inline constexpr uint8_t SimCloseSet = 2;
inline constexpr uint8_t SimCommand = 17;

// One request as the register reads it.
struct TSimRequest {
    uint8_t CSet = 0;
    uint8_t Cop = 0;
    uint8_t ExtraData = 0;
    uint8_t LogN = 0;
    uint8_t Error = 0;
    QByteArray Payload;
    QByteArray Raw;
    // For commands (Cop 17): the number before the first TAB and the data after it; -1 when the
    // payload does not start with a number and a TAB.
    int Command = -1;
    QByteArray Data;
    // Data split at TABs (a closing TAB does not open a further field).
    QList<QByteArray> Fields() const;
};

// What the register answers: the error byte and the payload text (Windows-1251).
struct TSimAnswer {
    uint8_t Error = 0;
    QByteArray Payload;
    // How long the register works on the request before it answers.
    int DelayMs = 0;
    // The register drops the connection instead of answering.
    bool Close = false;

    // "P", TAB, then every field followed by TAB.
    static TSimAnswer Data(const QList<QByteArray>& Fields);
    // "F", TAB, code, TAB, text, TAB.
    static TSimAnswer Failure(int Code, const QByteArray& Text);
    // A header error; for 13 the payload carries the "E" code.
    static TSimAnswer HeaderError(uint8_t Error, const QByteArray& Code = QByteArray());
    static TSimAnswer Empty() { return TSimAnswer{}; }
};

// Takes one whole request from the front of Pending. Empty while it is incomplete; a request
// whose length byte cannot hold a header is removed and reported with Cop 0.
std::optional<TSimRequest> TakeRequest(QByteArray& Pending);
// The bytes of an answer to Request; a payload over 250 bytes becomes header error 14.
QByteArray EncodeAnswer(const TSimRequest& Request, const TSimAnswer& Answer);
// The bytes of a packet the register sends on its own.
QByteArray EncodePacket(uint8_t CSet, uint8_t Cop, uint8_t LogN, uint8_t Error, const QByteArray& Payload);

} // namespace regsim
