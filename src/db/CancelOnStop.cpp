// The cancel of a stopped operation's statements: one watching thread, running while any
// operation that may be stopped runs, looks at their stops and cancels on their attachments.
#include "CancelOnStop.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <ibase.h>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct TStopWatched {
    std::thread::id Thread;
    std::function<bool()> Stopped;
    // The last cancel while Stopped said so.
    std::optional<std::chrono::steady_clock::time_point> Cancelled;
};

namespace {

using TClock = std::chrono::steady_clock;
using TStop = TStopWatched;
// How often the stops are looked at: a stop is felt at once by whoever waits on the database.
constexpr auto LookEvery = std::chrono::milliseconds(40);
// A statement started after a cancel (the operation had not reached its stop yet) is cancelled
// this long after the one before.
constexpr auto CancelAgainAfter = std::chrono::milliseconds(500);

struct TAttachment {
    isc_db_handle Handle = 0;
    std::thread::id Thread;
    int Uncancelled = 0; // commits and rollbacks under way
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
        FAttachments.insert(Name, {Handle, std::this_thread::get_id(), 0});
    }
    void Forget(const QString& Name) {
        const std::lock_guard<std::mutex> lock(FLock);
        FAttachments.remove(Name);
    }
    void Uncancelled(const QString& Name, int Change) {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto a = FAttachments.find(Name);
        if (a != FAttachments.end())
            a->Uncancelled += Change;
    }

    void Add(TStop* Stop) {
        const std::lock_guard<std::mutex> life(FLife);
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStops.push_back(Stop);
        }
        if (FStops.size() == 1) {
            FQuit = false;
            FWatcher = std::thread([this] { Watch(); });
        }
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
        while (!FWake.wait_for(lock, LookEvery, [this] { return FQuit; })) {
            const TClock::time_point now = TClock::now();
            for (TStop* s : FStops) {
                if (!s->Stopped()) {
                    s->Cancelled.reset();
                    continue;
                }
                if (s->Cancelled && now - *s->Cancelled < CancelAgainAfter)
                    continue;
                s->Cancelled = now;
                // The registry's lock keeps the attachment open while the cancel reaches it; on an
                // attachment with nothing running the engine does nothing.
                for (TAttachment& a : FAttachments)
                    if (a.Thread == s->Thread && a.Uncancelled == 0) {
                        ISC_STATUS_ARRAY status{};
                        fb_cancel_operation(status, &a.Handle, fb_cancel_raise);
                    }
            }
        }
    }

    std::mutex FLife; // the watching thread's start and end
    std::mutex FLock; // everything below
    std::condition_variable FWake;
    QHash<QString, TAttachment> FAttachments;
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

namespace attachments {

void Remember(const QString& ConnectionName, unsigned Handle) {
    TRegistry::Instance().Remember(ConnectionName, Handle);
}

void Forget(const QString& ConnectionName) {
    TRegistry::Instance().Forget(ConnectionName);
}

TUncancelled::TUncancelled(const QString& ConnectionName) : FName(ConnectionName) {
    TRegistry::Instance().Uncancelled(FName, 1);
}

TUncancelled::~TUncancelled() {
    TRegistry::Instance().Uncancelled(FName, -1);
}

} // namespace attachments
