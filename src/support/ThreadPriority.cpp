#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice 10 weighs about a tenth of the exchanging thread's nice 0: enough for an answer to come
// first, while a storing thread that meets other busy programs still gets a fair part of a
// processor (at nice 19 it would get about a seventieth, and a long read would wait on it).
constexpr int StoringNice = 10;

} // namespace

void LowerThreadPriorityForStoring() {
    // On Linux a thread's nice value is its own: PRIO_PROCESS with the thread's id sets only it.
    // Raising it needs no privilege; if it fails anyway, storing runs at the usual priority.
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (current < StoringNice)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), StoringNice);
}
