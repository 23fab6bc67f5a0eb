// Exchanges on loopback are ping-pong between two threads that each sleep while the other works,
// and on a virtual machine what a round trip costs depends on where those threads run: on one
// processor a wake-up is a switch between threads (about 7 µs a packet on this project's 2-core
// machine); across two processors it is a signal to the other one, and when that one is halted
// for want of work, waking it costs far more (up to 70 µs a packet). An operation with a thread of
// its own besides the exchanges (a storing thread) keeps a processor busy and so escapes the
// halts a bare client meets, and the scheduler places the threads differently from run to run.
// The exchange benchmarks therefore measure in three set-ups:
// - one processor: every thread of the process on the first one. Nothing runs side by side and
//   the figures are steady, so the ratio to a bare client is the processor work the operation
//   adds to the exchanges;
// - all processors, left idle: as the operation meets a quiet machine;
// - all processors, kept awake by spinning processes of the lowest class (SCHED_IDLE, which give
//   way at once to any other thread): no halts, as on a busy machine.
#pragma once

#include <sys/types.h>
#include <vector>

enum class TProcessorSetup { OneProcessor, AllIdle, AllAwake };

class TProcessors {
public:
    // Applies Setup to the whole process (every thread it has now, and so those they start)
    // until destroyed.
    explicit TProcessors(TProcessorSetup Setup);
    ~TProcessors();
    TProcessors(const TProcessors&) = delete;
    TProcessors& operator=(const TProcessors&) = delete;

    static const char* Name(TProcessorSetup Setup);
    static constexpr TProcessorSetup All[] = {TProcessorSetup::OneProcessor, TProcessorSetup::AllIdle,
                                              TProcessorSetup::AllAwake};

private:
    std::vector<pid_t> FSpinners;
    bool FPinned = false;
};
