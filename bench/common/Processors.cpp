#include "Processors.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Every thread of the process to the processors of Set; the threads they start later inherit it.
void ApplyToAllThreads(const cpu_set_t& Set) {
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(static_cast<pid_t>(task.toInt()), sizeof Set, &Set);
}

cpu_set_t Processors(unsigned Count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (unsigned i = 0; i < Count; ++i)
        CPU_SET(i, &set);
    return set;
}

} // namespace

TProcessors::TProcessors(TProcessorSetup Setup) {
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    if (Setup == TProcessorSetup::OneProcessor) {
        ApplyToAllThreads(Processors(1));
        FPinned = true;
    }
    if (Setup != TProcessorSetup::AllAwake)
        return;
    for (unsigned i = 0; i < cores; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls between fork and the loop: the parent has threads.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    if (FPinned)
        ApplyToAllThreads(Processors(std::max(1U, std::thread::hardware_concurrency())));
}

const char* TProcessors::Name(TProcessorSetup Setup) {
    switch (Setup) {
    case TProcessorSetup::OneProcessor:
        return "one processor";
    case TProcessorSetup::AllIdle:
        return "all processors, left idle";
    case TProcessorSetup::AllAwake:
        return "all processors, kept awake";
    }
    return "";
}
