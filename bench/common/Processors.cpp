#include "Processors.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

unsigned Count() {
    return std::max(1U, std::thread::hardware_concurrency());
}

// The processors First to Last.
cpu_set_t Processors(unsigned First, unsigned Last) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (unsigned i = First; i <= Last; ++i)
        CPU_SET(i, &set);
    return set;
}

// Every thread of the process to the processors of Set; the threads they start later inherit it.
void ApplyToAllThreads(const cpu_set_t& Set) {
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(static_cast<pid_t>(task.toInt()), sizeof Set, &Set);
}

} // namespace

TProcessors::TProcessors(TProcessorSetup Setup, std::thread::native_handle_type Register) {
    const unsigned last = Count() - 1;
    if (Setup == TProcessorSetup::OneProcessor) {
        ApplyToAllThreads(Processors(0, 0));
        return;
    }
    // With a single processor there is nothing to set apart.
    if (last == 0)
        return;
    ApplyToAllThreads(Processors(0, last - 1));
    const cpu_set_t apart = Processors(last, last);
    ::pthread_setaffinity_np(Register, sizeof apart, &apart);
    if (Setup != TProcessorSetup::RegisterApartAwake)
        return;
    for (unsigned i = 0; i <= last; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls between fork and the loop: the parent has threads. Each spinner
            // keeps its own processor awake, whatever processors the parent was given.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const cpu_set_t own = Processors(i, i);
            ::sched_setaffinity(0, sizeof own, &own);
            sched_param param{};
            ::sched_setscheduler(0, SCHED_IDLE, &param);
            for (;;)
                asm volatile("" ::: "memory"); // a loop the compiler keeps
        }
        if (child > 0)
            FSpinners.push_back(child);
    }
    // Let the spinners settle on their processors before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TProcessors::~TProcessors() {
    for (const pid_t child : FSpinners)
        ::kill(child, SIGKILL);
    for (const pid_t child : FSpinners)
        ::waitpid(child, nullptr, 0);
    ApplyToAllThreads(Processors(0, Count() - 1));
}

const char* TProcessors::Name(TProcessorSetup Setup) {
    switch (Setup) {
    case TProcessorSetup::OneProcessor:
        return "one processor";
    case TProcessorSetup::RegisterApart:
        return "the register on a processor of its own";
    case TProcessorSetup::RegisterApartAwake:
        return "the register on a processor of its own, every processor kept awake";
    }
    return "";
}
