// The cancel of a stopped operation's statements: one watching thread, running while any
// operation that may be stopped runs, looks at their stops and cancels on their attachments.
#include "CancelOnStop.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ibase.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct TStopWatched {
    std::thread::id Thread;
    std::function<bool()> Stopped;
    // Since when Stopped has said so, as the watching thread saw it.
    std::optional<std::chrono::steady_clock::time_point> Since;
};

namespace {

using TClock = std::chrono::steady_clock;
using TStop = TStopWatched;
// How often the stops are looked at.
constexpr auto LookEvery = std::chrono::milliseconds(40);
// A statement still running this long after the stop (or after it began, when it began later)
// waits for something: it is cancelled. One that works ends well within it.
constexpr auto CancelAfter = std::chrono::milliseconds(500);

struct TAttachment {
    isc_db_handle Handle = 0;
    std::thread::id Thread;
};

// The statement a thread runs.
struct TRunning {
    int Depth = 0;
    TClock::time_point Began;
    bool Cancelled = false;
};

class TRegistry {
public:
    // Never destroyed: attachments may be forgotten while the program's statics go.
    static TRegistry& Instance() {
        static TRegistry* registry = new TRegistry;
        return *registry;
    }

    void Remember(const QString& Name, isc_db_handle Handle) {
        const std::lock_guard<std::mutex> lock(FLock);
        FAttachments.insert(Name, {Handle, std::this_thread::get_id()});
    }
    void Forget(const QString& Name) {
        const std::lock_guard<std::mutex> lock(FLock);
        FAttachments.remove(Name);
    }
    void Begin() {
        const std::lock_guard<std::mutex> lock(FLock);
        TRunning& r = FRunning[std::this_thread::get_id()];
        if (r.Depth++ == 0)
            r = {1, TClock::now(), false};
    }
    void End() {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto r = FRunning.find(std::this_thread::get_id());
        if (r != FRunning.end() && --r->second.Depth <= 0)
            FRunning.erase(r);
    }

    void Add(TStop* Stop) {
        const std::lock_guard<std::mutex> life(FLife);
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStops.push_back(Stop);
            first = FStops.size() == 1;
            FQuit = false;
        }
        if (first)
            FWatcher = std::thread([this] { Watch(); });
    }
    void Remove(TStop* Stop) {
        const std::lock_guard<std::mutex> life(FLife);
        {
            const std::lock_guard<std::mutex> lock(FLock);
            std::erase(FStops, Stop);
            if (!FStops.empty())
                return;
            FQuit = true;
        }
        FWake.notify_all();
        FWatcher.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FWake.wait_for(lock, LookEvery, [this] { return FQuit; }))
            for (TStop* s : FStops)
                Look(*s);
    }
    // Under FLock: the statement a stopped operation's thread has run long enough is cancelled,
    // once. The lock keeps the statement marked running and the attachment open meanwhile; on an
    // attachment with nothing running the engine does nothing.
    void Look(TStop& S) {
        if (!S.Stopped()) {
            S.Since.reset();
            return;
        }
        const TClock::time_point now = TClock::now();
        if (!S.Since)
            S.Since = now;
        const auto r = FRunning.find(S.Thread);
        if (r == FRunning.end() || r->second.Cancelled || now - std::max(r->second.Began, *S.Since) < CancelAfter)
            return;
        r->second.Cancelled = true;
        for (TAttachment& a : FAttachments)
            if (a.Thread == S.Thread) {
                ISC_STATUS_ARRAY status{};
                fb_cancel_operation(status, &a.Handle, fb_cancel_raise);
            }
    }

    std::mutex FLife; // the watching thread's start and end
    std::mutex FLock; // everything below
    std::condition_variable FWake;
    QHash<QString, TAttachment> FAttachments;
    std::unordered_map<std::thread::id, TRunning> FRunning;
    std::vector<TStop*> FStops;
    bool FQuit = false;
    std::thread FWatcher;
};

// The stops living on this thread, innermost last.
thread_local std::vector<TStop*> threadStops;

} // namespace

TCancelOnStop::TCancelOnStop(std::function<bool()> Stopped)
    : FStop(std::make_unique<TStop>(TStop{std::this_thread::get_id(), std::move(Stopped), std::nullopt})) {
    threadStops.push_back(FStop.get());
    TRegistry::Instance().Add(FStop.get());
}

TCancelOnStop::~TCancelOnStop() {
    std::erase(threadStops, FStop.get());
    TRegistry::Instance().Remove(FStop.get());
}

std::function<bool()> TCancelOnStop::Current() {
    return threadStops.empty() ? std::function<bool()>() : threadStops.back()->Stopped;
}

TRunningStatement::TRunningStatement() {
    TRegistry::Instance().Begin();
}

TRunningStatement::~TRunningStatement() {
    TRegistry::Instance().End();
}

namespace attachments {

void Remember(const QString& ConnectionName, unsigned Handle) {
    TRegistry::Instance().Remember(ConnectionName, Handle);
}

void Forget(const QString& ConnectionName) {
    TRegistry::Instance().Forget(ConnectionName);
}

} // namespace attachments
