// Exchanges on loopback are ping-pong between the program's thread and the simulated register's,
// each sleeping while the other works, and on a virtual machine what a round trip costs depends on
// where those threads run: on one processor a wake-up is a switch between threads (about 7 µs a
// packet on this project's 2-core machine); across two it is a signal to the other processor,
// and when that one is halted for want of work, waking it costs far more (up to 70 µs a packet).
// Left to the scheduler, the placement changes from run to run, and an operation with a thread of
// its own besides the exchanges (a storing thread) is placed differently from a bare client: the
// same packets then took from 0.4 to 6 times the bare client's time. The exchange benchmarks
// therefore place the threads themselves, in three set-ups:
// - one processor: every thread, the register's too, on the first one. Nothing runs side by side
//   and the figures are steady: the ratio to a bare client is the processor work the operation
//   adds to the exchanges;
// - the register apart: the simulated register on the last processor, the program on the others,
//   as a register is a device of its own. The program's work goes on while an answer is awaited;
// - the same, with every processor kept awake by a spinning process of the lowest class
//   (SCHED_IDLE, which gives way at once to any other thread): no halts, as on a busy machine.
#pragma once

#include <sys/types.h>
#include <thread>
#include <vector>

enum class TProcessorSetup { OneProcessor, RegisterApart, RegisterApartAwake };

class TProcessors {
public:
    // Applies Setup to the whole process (every thread it has now, and so those they start)
    // and to the register's answering thread Register, until destroyed.
    TProcessors(TProcessorSetup Setup, std::thread::native_handle_type Register);
    ~TProcessors();
    TProcessors(const TProcessors&) = delete;
    TProcessors& operator=(const TProcessors&) = delete;

    static const char* Name(TProcessorSetup Setup);
    static constexpr TProcessorSetup All[] = {TProcessorSetup::OneProcessor, TProcessorSetup::RegisterApart,
                                              TProcessorSetup::RegisterApartAwake};

private:
    std::vector<pid_t> FSpinners;
};
