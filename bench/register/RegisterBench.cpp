// Rate of serial-number exchanges (open set, command 255, close set) through the register class,
// as a ratio to a minimal blocking client sending the same packets to the same simulator.
#include "RegisterSimulator.h"
#include "Talvora25Ecr.h"

#include <QByteArray>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Exchanges = 200;
constexpr int Rounds = 41;

// The smallest client that does the same work: blocking socket, header and payload as two
// writes, answers read by their length byte.
class TBlockingClient {
public:
    explicit TBlockingClient(uint16_t port) {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FOk = ::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TBlockingClient() { ::close(FFd); }
    bool Ok() const { return FOk; }

    bool Packet(uint8_t cset, uint8_t cop, uint8_t logn, const QByteArray& payload, QByteArray& answer) {
        const char header[6] = {static_cast<char>(5 + payload.size()),
                                static_cast<char>(cset),
                                static_cast<char>(cop),
                                0,
                                static_cast<char>(logn),
                                0};
        if (::send(FFd, header, 6, MSG_NOSIGNAL) != 6)
            return false;
        if (!payload.isEmpty() && ::send(FFd, payload.constData(), payload.size(), MSG_NOSIGNAL) != payload.size())
            return false;
        char length = 0;
        if (::recv(FFd, &length, 1, MSG_WAITALL) != 1)
            return false;
        answer.resize(static_cast<uint8_t>(length));
        return ::recv(FFd, answer.data(), answer.size(), MSG_WAITALL) == answer.size() && answer.at(4) == 0;
    }
    bool Serial(QByteArray& serial) {
        QByteArray answer;
        if (!Packet(5, 1, 1, QByteArray(), answer) || !Packet(5, 17, 1, "255\tIDnumber\t\t\t", answer))
            return false;
        serial = answer.mid(7, 10);
        return Packet(5, 2, 2, QByteArray(), answer);
    }

private:
    int FFd = -1;
    bool FOk = false;
};

double RateOfRegisterClass(uint16_t port) {
    TTalvora25Ecr ecr;
    ecr.StartInternalMessageLoop();
    if (ecr.Connect(QStringLiteral("127.0.0.1"), QString::number(port)) != 0)
        return 0;
    QByteArray serial;
    for (int i = 0; i < Exchanges / 10; ++i)
        ecr.GetSerial(serial);
    const auto start = Clock::now();
    for (int i = 0; i < Exchanges; ++i) {
        if (ecr.GetSerial(serial) != 0 || serial != "TZ00000001")
            return 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ecr.Disconnect();
    return Exchanges / seconds;
}

double RateOfBlockingClient(uint16_t port) {
    TBlockingClient client(port);
    if (!client.Ok())
        return 0;
    QByteArray serial;
    for (int i = 0; i < Exchanges / 10; ++i)
        client.Serial(serial);
    const auto start = Clock::now();
    for (int i = 0; i < Exchanges; ++i) {
        if (!client.Serial(serial) || serial != "TZ00000001")
            return 0;
    }
    return Exchanges / std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    regsim::TRegisterSimulator sim;
    if (!sim.Start(0)) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    // Short alternating rounds, so that both sides meet the same load of the machine; the
    // figure is the median of the rounds' ratios.
    std::vector<double> ecrRates;
    std::vector<double> plainRates;
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        const double plain = RateOfBlockingClient(sim.Port());
        sim.WaitFor([&] { return !sim.ClientConnected(); }, 2000);
        const double ecr = RateOfRegisterClass(sim.Port());
        sim.WaitFor([&] { return !sim.ClientConnected(); }, 2000);
        if (ecr <= 0 || plain <= 0) {
            std::fprintf(stderr, "an exchange failed\n");
            return 1;
        }
        ecrRates.push_back(ecr);
        plainRates.push_back(plain);
        ratios.push_back(ecr / plain);
    }
    std::printf("register class:  %.0f serial-number exchanges/s (median)\n", Median(ecrRates));
    std::printf("blocking client: %.0f serial-number exchanges/s (median)\n", Median(plainRates));
    std::printf("ratio %.2f (target >= 0.9)\n", Median(ratios));
    return 0;
}
