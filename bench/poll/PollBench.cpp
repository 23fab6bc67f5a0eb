// Wall time of polling N simulated registers at once (N = 1, 4, 16, 32), each answering every
// exchange after a few milliseconds as a real register does, against the slowest single register
// polled alone, measured in the same run. Each register's journal holds a day of receipts; every
// poll downloads that day's records and printed lines into one embedded database.
// Target: at most 1.3 at 16 registers. The memory figures show growth per register.
// Arguments: the answer delay in milliseconds (3) and the receipts of each register's day (15).
#include "DatabaseFile.h"
#include "ProcessMemory.h"
#include "RegisterPoll.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QDate Day(2024, 3, 5);
constexpr int MaxRegisters = 32;
constexpr int Rounds = 3;

struct TSim {
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
};

double PollSeconds(const QString& Db, const std::vector<TSim>& Sims, int First, int Count) {
    TPollRequest request;
    request.From = Day;
    request.To = Day;
    request.Database.Name = Db;
    for (int i = First; i < First + Count; ++i)
        request.Registers << TRegisterEntry{QStringLiteral("Касса %1").arg(i + 1), QStringLiteral("127.0.0.1"),
                                            QString::number(Sims[i].Sim->Port()), QString(), 0};
    const auto start = Clock::now();
    const QList<TPollResult> results = PollRegisters(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const TPollResult& r : results)
        if (!r.Ok) {
            std::fprintf(stderr, "%s\n", PollResultLine(r).toUtf8().constData());
            return -1;
        }
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int delayMs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int receipts = argc > 2 ? std::atoi(argv[2]) : 15;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(db);

    std::vector<TSim> sims(MaxRegisters);
    for (int i = 0; i < MaxRegisters; ++i) {
        jw::TGeneratorOptions options;
        options.Seed = 7 + i;
        options.FirstDay = Day;
        options.Receipts = receipts;
        options.ReceiptsPerShift = receipts;
        sims[i].Journal->Generate(options);
        regsim::InstallJournal(*sims[i].Sim, sims[i].Journal);
        sims[i].Sim->SetSerial(QStringLiteral("ТЗ%1").arg(i + 1, 8, 10, QLatin1Char('0')));
        sims[i].Sim->SetAnswerDelay(delayMs);
        if (!sims[i].Sim->Start(0)) {
            std::fprintf(stderr, "cannot start a simulator\n");
            return 1;
        }
    }
    std::printf("%d registers, %d receipts a day each, %d ms per answer\n", MaxRegisters, receipts, delayMs);

    // The baseline: registers polled alone (every fourth of them; their journals are of one size),
    // the slowest of them, each by the median of its rounds.
    double slowest = 0;
    for (int i = 0; i < MaxRegisters; i += 4) {
        std::vector<double> times;
        for (int round = 0; round < Rounds; ++round) {
            const double t = PollSeconds(db, sims, i, 1);
            if (t <= 0)
                return 1;
            times.push_back(t);
        }
        slowest = std::max(slowest, Median(times));
        std::printf("register %d alone: %.3f s\n", i + 1, Median(times));
    }
    std::printf("slowest single register alone: %.3f s\n", slowest);

    const long rssBefore = StatusKb("VmHWM:");
    for (const int n : {1, 4, 16, 32}) {
        std::vector<double> times;
        for (int round = 0; round < Rounds; ++round) {
            const double t = PollSeconds(db, sims, 0, n);
            if (t <= 0)
                return 1;
            times.push_back(t);
        }
        const double wall = Median(times);
        std::printf("%2d registers at once: %.3f s, ratio to the slowest single %.2f (peak memory %+ld KiB)\n", n, wall,
                    wall / slowest, StatusKb("VmHWM:") - rssBefore);
    }
    return 0;
}
