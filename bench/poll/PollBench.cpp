// Wall time of polling N simulated registers at once (N = 1, 4, 16, 32), each answering every
// exchange after a few milliseconds as a real register does, against the slowest single register
// polled alone, measured in the same run. Each register's journal holds a day of receipts; every
// poll downloads that day's records and printed lines into one embedded database.
//
// The machine may be busy with other work: the single registers and the polls of N registers are
// measured in turn, round after round, so that both meet the same load, and each figure is the
// median of its rounds. The baseline is the slowest of the single registers' medians.
//
// Memory: the peak of polling 1, 4, 16 and 32 registers, each over the resident memory before it,
// and per register for 32 registers polled for the first time with a day of the usual length and
// with one four times as long. Polling keeps a document at a time and the engine's cache of each
// connection is bounded, so the peak follows the number of registers, not their journals' length.
//
// Target: at most 1.3 at 16 registers.
// Arguments: the answer delay in milliseconds (3), the receipts of each register's day (15) and
// the rounds (5; 0 for the memory figures alone).
#include "DatabaseFile.h"
#include "Notifier.h"
#include "ProcessMemory.h"
#include "RegisterPoll.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QDate Day(2024, 3, 5);
constexpr int MaxRegisters = 32;
// The registers polled alone for the baseline: every fourth (their journals are of one size).
constexpr int SingleStep = 4;
const int Counts[] = {1, 4, 16, 32};

struct TSim {
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
};

// Starts Count simulators whose day holds Receipts receipts each; Serial numbers from FirstSerial on.
bool StartSims(std::vector<TSim>& Sims, int Count, int Receipts, int DelayMs, int FirstSerial) {
    Sims.resize(Count);
    for (int i = 0; i < Count; ++i) {
        jw::TGeneratorOptions options;
        options.Seed = 7 + i;
        options.FirstDay = Day;
        options.Receipts = Receipts;
        options.ReceiptsPerShift = Receipts;
        Sims[i].Journal->Generate(options);
        regsim::InstallJournal(*Sims[i].Sim, Sims[i].Journal);
        Sims[i].Sim->SetSerial(QStringLiteral("ТЗ%1").arg(FirstSerial + i, 8, 10, QLatin1Char('0')));
        Sims[i].Sim->SetAnswerDelay(DelayMs);
        // The simulators live in this process: what they would log is not the poll's memory.
        Sims[i].Sim->SetKeepLog(false);
        if (!Sims[i].Sim->Start(0)) {
            std::fprintf(stderr, "cannot start a simulator\n");
            return false;
        }
    }
    return true;
}

// Seconds to poll Count registers from First on; negative when a poll failed.
double PollSeconds(const QString& Db, const std::vector<TSim>& Sims, int First, int Count) {
    TPollRequest request;
    request.From = Day;
    request.To = Day;
    for (int i = First; i < First + Count; ++i)
        request.Registers << TRegisterEntry{QStringLiteral("Касса %1").arg(i + 1), QStringLiteral("127.0.0.1"),
                                            QString::number(Sims[i].Sim->Port()), QString(), 0};
    const auto start = Clock::now();
    TSilentNotifier quiet;
    TTvRROInit service(quiet);
    service.SetDBName(Db);
    const QList<TPollResult> results = service.PollRegisters(request);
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
    // No rounds: the memory figures alone.
    const int rounds = std::max(0, argc > 3 ? std::atoi(argv[3]) : 5);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(db);

    // Every simulator is made before the first figure: their journals are in the process's memory
    // from the start, and the peaks measured are the polls' own.
    std::vector<TSim> sims, longSims;
    if (!StartSims(sims, MaxRegisters, receipts, delayMs, 1) ||
        !StartSims(longSims, MaxRegisters, 4 * receipts, delayMs, MaxRegisters + 1))
        return 1;
    std::printf("%d registers, %d receipts a day each, %d ms per answer, %d rounds\n", MaxRegisters, receipts, delayMs,
                rounds);

    // Memory (and a first poll of every register, which the timed rounds then repeat): the peak
    // of each poll above the resident memory before it, the peak reset first.
    const auto peakGrowthKb = [&](const std::vector<TSim>& Sims, int Count) -> long {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        reset.close();
        const long before = StatusKb("VmRSS:");
        if (PollSeconds(db, Sims, 0, Count) < 0)
            return -1;
        return StatusKb("VmHWM:") - before;
    };
    for (const int n : Counts) {
        const long kb = peakGrowthKb(sims, n);
        if (kb < 0)
            return 1;
        std::printf("peak memory polling %2d registers: %+ld KiB, %ld KiB per register\n", n, kb, kb / n);
    }
    // The same number of registers, each with a journal four times as long, polled for the first
    // time as the others were: memory follows the registers, so the two come out alike.
    const long shortKb = peakGrowthKb(sims, MaxRegisters);
    if (shortKb < 0)
        return 1;
    std::vector<TSim> fresh;
    if (!StartSims(fresh, MaxRegisters, receipts, delayMs, 2 * MaxRegisters + 1))
        return 1;
    const long firstKb = peakGrowthKb(fresh, MaxRegisters);
    const long longKb = peakGrowthKb(longSims, MaxRegisters);
    if (firstKb < 0 || longKb < 0)
        return 1;
    std::printf("peak memory per register, %d registers polled again: %ld KiB; first poll, %d receipts a day: %ld "
                "KiB; first poll, %d receipts a day: %ld KiB; ratio of the long journals to the short %.2f (target "
                "near 1)\n",
                MaxRegisters, shortKb / MaxRegisters, receipts, firstKb / MaxRegisters, 4 * receipts,
                longKb / MaxRegisters, static_cast<double>(longKb) / static_cast<double>(std::max(firstKb, 1L)));

    if (rounds == 0)
        return 0;

    // Time: the singles and the polls of N registers in turn, round after round.
    std::map<int, std::vector<double>> single, together;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < MaxRegisters; i += SingleStep) {
            const double t = PollSeconds(db, sims, i, 1);
            if (t < 0)
                return 1;
            single[i].push_back(t);
        }
        for (const int n : Counts) {
            const double t = PollSeconds(db, sims, 0, n);
            if (t < 0)
                return 1;
            together[n].push_back(t);
        }
    }
    double slowest = 0;
    for (const auto& [i, times] : single) {
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        std::printf("register %2d alone: %.3f s (rounds %.3f to %.3f)\n", i + 1, Median(times), *low, *high);
        slowest = std::max(slowest, Median(times));
    }
    std::printf("slowest single register alone: %.3f s\n", slowest);
    for (const int n : Counts) {
        const std::vector<double>& times = together[n];
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        std::printf("%2d registers at once: %.3f s (rounds %.3f to %.3f), ratio to the slowest single %.2f\n", n,
                    Median(times), *low, *high, Median(times) / slowest);
    }
    return 0;
}
