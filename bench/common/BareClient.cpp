/*
 * Opens one loopback TCP connection in the constructor and runs every exchange on it in lockstep.
 * Packet builds a six-byte header from its fields, and Raw splits a captured request into header
 * and payload. Both hand over to Exchange, which writes, then blocks until the whole answer has
 * arrived. Replay chains Raw over a list, and BareReplaySeconds times that on a fresh client.
 */
#include "BareClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

TBareClient::TBareClient(uint16_t Port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without TCP_NODELAY, the payload written right after the header could wait for the header's
    // acknowledgement, adding delay to every round trip.
    const int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only the connect result is kept. Callers check Ok before exchanging.
    FOk = ::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TBareClient::~TBareClient() {
    ::close(FFd);
}

bool TBareClient::Exchange(const char* Header, const char* Payload, int PayloadSize, QByteArray& Answer) {
    // The header is always six bytes. MSG_NOSIGNAL turns a closed peer into a failed send instead
    // of a SIGPIPE.
    if (::send(FFd, Header, 6, MSG_NOSIGNAL) != 6)
        return false;
    if (PayloadSize > 0 && ::send(FFd, Payload, static_cast<size_t>(PayloadSize), MSG_NOSIGNAL) != PayloadSize)
        return false;
    // The answer's first byte counts the bytes after it. For example, a length byte of 5 sizes
    // Answer to 6, stores that byte at index 0 and reads 5 more.
    char length = 0;
    if (::recv(FFd, &length, 1, MSG_WAITALL) != 1)
        return false;
    // The cast to uint8_t keeps length bytes from 128 to 255 from turning negative.
    Answer.resize(1 + static_cast<uint8_t>(length));
    Answer[0] = length;
    const qsizetype rest = Answer.size() - 1;
    return rest == 0 || ::recv(FFd, Answer.data() + 1, static_cast<size_t>(rest), MSG_WAITALL) == rest;
}

bool TBareClient::Packet(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Payload, QByteArray& Answer) {
    // The first byte counts the bytes after it: five more header bytes plus the payload, so a
    // 3-byte payload gives 8.
    const char header[6] = {static_cast<char>(5 + Payload.size()),
                            static_cast<char>(CSet),
                            static_cast<char>(Cop),
                            0,
                            static_cast<char>(LogN),
                            0};
    return Exchange(header, Payload.constData(), static_cast<int>(Payload.size()), Answer);
}

bool TBareClient::Raw(const QByteArray& Request, QByteArray& Answer) {
    if (Request.size() < 6)
        return false;
    // The first six bytes are the header and the remainder is the payload, possibly empty.
    return Exchange(Request.constData(), Request.constData() + 6, static_cast<int>(Request.size() - 6), Answer);
}

bool TBareClient::Replay(const QList<QByteArray>& Requests) {
    QByteArray answer;
    for (const QByteArray& request : Requests) {
        if (!Raw(request, answer))
            return false;
    }
    return true;
}

double BareReplaySeconds(uint16_t Port, const QList<QByteArray>& Requests) {
    TBareClient client(Port);
    if (!client.Ok())
        return -1;
    // The clock starts after the connection is made, so only the exchanges are timed.
    const auto start = std::chrono::steady_clock::now();
    if (!client.Replay(Requests))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
