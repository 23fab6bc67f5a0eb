// A request to stop a long operation at its next safe point. It is set from anywhere (a signal
// handler, another thread, a button) and looked at between two items of the operation's work,
// where every guard of the operation commits or releases what it holds.
#pragma once

#include <QString>
#include <atomic>
#include <stdexcept>

class TCancelFlag {
public:
    // Safe in a signal handler: a lock-free store.
    void Request() noexcept { FRequested.store(true, std::memory_order_relaxed); }
    void Reset() noexcept { FRequested.store(false, std::memory_order_relaxed); }
    bool Requested() const noexcept { return FRequested.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> FRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
};

// Raised at the safe point after a stop was requested. Step is the status the operation showed
// last (empty when it had shown none), Percent its progress then (-1: none).
class ECancelled : public std::runtime_error {
public:
    ECancelled(const QString& Step, int Percent)
        : std::runtime_error("stopped on request"), FStep(Step), FPercent(Percent) {}
    const QString& Step() const { return FStep; }
    int Percent() const { return FPercent; }

private:
    QString FStep;
    int FPercent;
};
