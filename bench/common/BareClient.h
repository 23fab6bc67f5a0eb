// The smallest client of the register protocol: a blocking socket, each packet's header and
// payload as two writes, each answer read by its length byte, nothing kept. Benchmarks measure
// the project's own classes against it, so the floor they print is the line itself.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

class TBareClient {
public:
    // Connects to 127.0.0.1:Port at once.
    explicit TBareClient(uint16_t Port);
    ~TBareClient();
    TBareClient(const TBareClient&) = delete;
    TBareClient& operator=(const TBareClient&) = delete;
    bool Ok() const { return FOk; }

    // One packet built from its fields; Answer is the whole answer, header included.
    bool Packet(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Payload, QByteArray& Answer);
    // One packet exactly as another client sent it (header and payload), waiting for its answer.
    bool Raw(const QByteArray& Request, QByteArray& Answer);
    // Sends every request in turn, each after the answer to the one before; false when the
    // line fails.
    bool Replay(const QList<QByteArray>& Requests);

private:
    bool Exchange(const char* Header, const char* Payload, int PayloadSize, QByteArray& Answer);

    int FFd = -1;
    bool FOk = false;
};

// The seconds a fresh bare client takes to replay Requests on Port; -1 when the line fails.
double BareReplaySeconds(uint16_t Port, const QList<QByteArray>& Requests);
