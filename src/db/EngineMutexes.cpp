// The engine's process-shared mutexes made robust, so that a process killed while it holds one does
// not leave every other process of the machine waiting on it for good.
//
// The embedded engine keeps its shared tables (the lock table of each database, the trace sessions
// of every database, monitoring) in files under its lock folder, mapped by every process that uses
// the engine, each table guarded by a process-shared mutex. The system's engine makes them plain
// mutexes. A process killed (kill -9, a crash, the machine's out-of-memory killer) while it holds
// one, which happens when it is killed during an attachment or a statement, leaves the mutex locked
// by nobody: every other process then waits on it for ever, at its next attachment, statement or
// even as it ends, and so does every process started after them. The trace sessions' table is one
// for all databases, so one killed command stops the window and every other command at once.
//
// A robust mutex whose owner died is handed to the next process that locks it with EOWNERDEAD.
// The engine looks for dead processes in its tables itself (that is how it releases their locks),
// so the mutex is marked consistent and the lock taken as usual. The program's own definitions of
// the functions below take the place of the system library's for the engine too (the executables
// export them, as they do isc_start_transaction); every other mutex behaves as before.
#include "FirebirdEnvironment.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>

namespace {

using TLock = int (*)(pthread_mutex_t*);
using TTimedLock = int (*)(pthread_mutex_t*, const timespec*);
using TSetShared = int (*)(pthread_mutexattr_t*, int);

thread_local bool lookingUp = false;

// The next definition of Name after the program's own: the sanitizers' when they run, else the
// system library's; null when there is none. The loader takes its own lock directly, never through
// these functions, so a look-up does not come back here; were it to, it gets null, not a hang.
template <typename F> F Next(std::atomic<F>& Cache, const char* Name) {
    F f = Cache.load(std::memory_order_acquire);
    if (f || lookingUp)
        return f;
    lookingUp = true;
    f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, Name));
    lookingUp = false;
    Cache.store(f, std::memory_order_release);
    return f;
}

std::atomic<TLock> nextLock{nullptr};
std::atomic<TLock> nextTryLock{nullptr};
std::atomic<TTimedLock> nextTimedLock{nullptr};
std::atomic<TSetShared> nextSetShared{nullptr};

// A mutex locked after its owner died is taken as it is.
int Recovered(pthread_mutex_t* Mutex, int Result) {
    if (Result != EOWNERDEAD)
        return Result;
    return ::pthread_mutex_consistent(Mutex);
}

} // namespace

extern "C" int pthread_mutexattr_setpshared(pthread_mutexattr_t* Attributes, int Shared) {
    const TSetShared next = Next(nextSetShared, "pthread_mutexattr_setpshared");
    if (!next)
        return EINVAL;
    const int result = next(Attributes, Shared);
    if (result == 0 && Shared == PTHREAD_PROCESS_SHARED)
        return ::pthread_mutexattr_setrobust(Attributes, PTHREAD_MUTEX_ROBUST);
    return result;
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* Mutex) {
    const TLock next = Next(nextLock, "pthread_mutex_lock");
    return next ? Recovered(Mutex, next(Mutex)) : EDEADLK;
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* Mutex) {
    const TLock next = Next(nextTryLock, "pthread_mutex_trylock");
    return next ? Recovered(Mutex, next(Mutex)) : EBUSY;
}

extern "C" int pthread_mutex_timedlock(pthread_mutex_t* Mutex, const timespec* Until) {
    const TTimedLock next = Next(nextTimedLock, "pthread_mutex_timedlock");
    return next ? Recovered(Mutex, next(Mutex, Until)) : EDEADLK;
}

void KeepEngineMutexesRecoverable() {
    // Looked up here at the latest, before the engine's first attachment. The call from
    // PrepareFirebirdEnvironment is also what links this file, and with it the definitions above,
    // into every program with the database layer: they come from a static library.
    Next(nextSetShared, "pthread_mutexattr_setpshared");
    Next(nextLock, "pthread_mutex_lock");
    Next(nextTryLock, "pthread_mutex_trylock");
    Next(nextTimedLock, "pthread_mutex_timedlock");
}
