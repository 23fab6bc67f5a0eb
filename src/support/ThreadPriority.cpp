#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice 10 weighs about a tenth of the exchanging thread's nice 0.
constexpr int StoringNice = 19;

} // namespace

void LowerThreadPriorityForStoring() {
    // On Linux a thread's nice value is its own: PRIO_PROCESS with the thread's id sets only it.
    // Raising it needs no privilege; if it fails anyway, storing runs at the usual priority.
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (current < StoringNice)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), StoringNice);
}
