// Rate of serial-number exchanges (open set, command 255, close set) through the register class,
// as a ratio to a minimal blocking client sending the same packets to the same simulator, in each
// of the processor set-ups of Processors.h (a wake-up costs least on one processor and most across
// idle ones: a fast loopback and a slow one).
#include "BareClient.h"
#include "Processors.h"
#include "RegisterSimulator.h"
#include "Talvora25Ecr.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Exchanges = 200;
constexpr int Rounds = 41;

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

bool BareSerial(TBareClient& client, QByteArray& serial) {
    QByteArray answer;
    if (!client.Packet(5, 1, 1, QByteArray(), answer) || !client.Packet(5, 17, 1, "255\tIDnumber\t\t\t", answer) ||
        answer.size() < 18 || answer.at(5) != 0)
        return false;
    serial = answer.mid(8, 10);
    return client.Packet(5, 2, 2, QByteArray(), answer);
}

double RateOfBlockingClient(uint16_t port) {
    TBareClient client(port);
    if (!client.Ok())
        return 0;
    QByteArray serial;
    for (int i = 0; i < Exchanges / 10; ++i)
        BareSerial(client, serial);
    const auto start = Clock::now();
    for (int i = 0; i < Exchanges; ++i) {
        if (!BareSerial(client, serial) || serial != "TZ00000001")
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
    for (const TProcessorSetup setup : TProcessors::All) {
        const TProcessors processors(setup, sim.AnsweringThread());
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
        std::printf("%s:\n", TProcessors::Name(setup));
        std::printf("  register class:  %.0f serial-number exchanges/s (median)\n", Median(ecrRates));
        std::printf("  blocking client: %.0f serial-number exchanges/s (median)\n", Median(plainRates));
        std::printf("  ratio %.2f (target >= 0.9)\n", Median(ratios));
    }
    return 0;
}
