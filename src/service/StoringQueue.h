// The hand-over between a thread exchanging packets with the register and a thread of its own that
// stores what arrives, so that the register's next answers are awaited while the database works.
#pragma once

#include "CancelOnStop.h"
#include "ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The exchanging thread Puts items; the storing thread, started with a body that opens its
// connection, says Ready and then Takes what has gathered until Take says the exchanges are over.
// An error the body raises stops the storing: it reaches the exchanging thread at its next Put or
// at Finish, once, and every later Put raises Failed. However the exchanges end, Finish (or the
// destructor) lets the body store everything handed over before the thread ends.
template <typename T> class TStoringQueue {
public:
    struct TOptions {
        // At most this many items wait; a full queue holds Put back. 0: no bound.
        std::size_t MaxWaiting = 0;
        // The storing thread is woken once this many items wait...
        std::size_t Block = 1;
        // ...or, when above 0, after this long with fewer.
        int GatherMs = 0;
        // Raises the error every Put after a failure meets.
        std::function<void()> Failed;
        // Called on the exchanging thread every WaitSliceMs while a full queue holds Put back: it
        // raises the operation's stop, so that a stop never waits for the storing thread.
        std::function<void()> Waiting;
        // A Put held back this long (the storing thread took nothing meanwhile) raises through
        // Stalled; 0: no bound. The storing thread's own waits on the database are bounded, so
        // this is only reached when the database keeps it from storing.
        int MaxPutWaitMs = 0;
        std::function<void()> Stalled;
        // Once Stopped says a stop was requested, a storing thread that has not ended a second
        // after it was told to is made to end its wait on the database through Cancel.
        std::function<bool()> Stopped;
        std::function<void()> Cancel;
    };
    static constexpr int WaitSliceMs = 50;

    explicit TStoringQueue(TOptions Options) : FOptions(std::move(Options)) {}
    ~TStoringQueue() {
        if (FThread.joinable()) {
            Stop(false);
            Join();
        }
    }
    TStoringQueue(const TStoringQueue&) = delete;
    TStoringQueue& operator=(const TStoringQueue&) = delete;

    // Starts the storing thread with Body and returns once Body has said Ready; raises what Body
    // raised before that.
    void Start(std::function<void()> Body) {
        FThread = std::thread([this, Body = std::move(Body), stopped = TCancelOnStop::Current()] {
            LowerThreadPriorityForStoring();
            // The stop of the operation that started the store reaches the storing thread's
            // statements once Finish has waited a second for them.
            std::optional<TCancelOnStop> cancelOnStop;
            if (stopped)
                cancelOnStop.emplace([this, stopped] { return FCancelDue.load() && stopped(); });
            try {
                Body();
            } catch (...) {
                std::lock_guard<std::mutex> guard(FLock);
                FError = std::current_exception();
                FQueue.clear();
            }
            {
                std::lock_guard<std::mutex> guard(FLock);
                FEnded = true;
            }
            FChanged.notify_all();
        });
        std::unique_lock<std::mutex> lock(FLock);
        // Opening the connection waits on the database at most as long as any statement does.
        FChanged.wait(lock, [this] { return FReady || FError; });
        RethrowLocked();
    }

    // On the exchanging thread: hands Item over; raises the storing thread's error.
    void Put(T&& Item) {
        std::unique_lock<std::mutex> lock(FLock);
        const auto room = [this] {
            return FOptions.MaxWaiting == 0 || FQueue.size() < FOptions.MaxWaiting || FError || FFailed;
        };
        const auto since = std::chrono::steady_clock::now();
        while (!room()) {
            FChanged.wait_for(lock, std::chrono::milliseconds(WaitSliceMs), room);
            if (room())
                break;
            lock.unlock();
            if (FOptions.Waiting)
                FOptions.Waiting();
            const auto waited = std::chrono::steady_clock::now() - since;
            if (FOptions.MaxPutWaitMs > 0 && FOptions.Stalled &&
                waited > std::chrono::milliseconds(FOptions.MaxPutWaitMs))
                FOptions.Stalled();
            lock.lock();
        }
        RethrowLocked();
        FQueue.push_back(std::move(Item));
        if (FIdle && FQueue.size() >= FOptions.Block)
            FChanged.notify_all();
    }

    // On the exchanging thread: the storing thread stores what was handed over and ends; raises
    // its error. Whole: the exchanges went through to their end (Whole() on the storing thread).
    void Finish(bool Whole = false) {
        if (FThread.joinable()) {
            Stop(Whole);
            Join();
        }
        std::lock_guard<std::mutex> guard(FLock);
        RethrowLocked();
    }

    // On the storing thread, once its connection is open.
    void Ready() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FReady = true;
        }
        FChanged.notify_all();
    }

    // On the storing thread: waits for items and moves them into the empty Into; false once the
    // exchanges are over and nothing is left. After a wait of GatherMs, Into may stay empty.
    bool Take(std::deque<T>& Into) {
        {
            std::unique_lock<std::mutex> lock(FLock);
            FIdle = true;
            const auto ready = [this] { return FStopping || FQueue.size() >= FOptions.Block; };
            if (FOptions.GatherMs > 0)
                FChanged.wait_for(lock, std::chrono::milliseconds(FOptions.GatherMs), ready);
            else
                FChanged.wait(lock, ready);
            FIdle = false;
            if (FQueue.empty() && FStopping)
                return false;
            Into.swap(FQueue);
        }
        // Room again for the exchanging thread.
        FChanged.notify_all();
        return true;
    }

    // On the storing thread, after Take said false: whether Finish was told the exchanges were whole.
    bool Whole() {
        std::lock_guard<std::mutex> guard(FLock);
        return FWhole;
    }

private:
    // Waits for the storing thread to end; a stop that was requested does not wait for the
    // database longer than a second.
    void Join() {
        {
            std::unique_lock<std::mutex> lock(FLock);
            while (!FChanged.wait_for(lock, std::chrono::seconds(1), [this] { return FEnded; })) {
                FCancelDue.store(true);
                if (!FOptions.Stopped || !FOptions.Cancel || !FOptions.Stopped())
                    continue;
                lock.unlock();
                FOptions.Cancel();
                lock.lock();
            }
        }
        FThread.join();
    }
    void Stop(bool Whole) {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
        FWhole = Whole;
        FChanged.notify_all();
    }
    void RethrowLocked() {
        if (FError) {
            std::exception_ptr e = FError;
            FError = nullptr; // reported once
            FFailed = true;
            std::rethrow_exception(e);
        }
        if (FFailed && FOptions.Failed)
            FOptions.Failed();
    }

    const TOptions FOptions;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<T> FQueue;
    bool FReady = false;
    bool FIdle = false;
    bool FStopping = false;
    bool FWhole = false;
    bool FFailed = false;
    bool FEnded = false;
    std::exception_ptr FError;
    // Finish has waited a second for the storing thread.
    std::atomic<bool> FCancelDue{false};
};
