// The thread that carries the register channel's notifications while the caller's thread runs
// the exchanges.
#pragma once

#include <atomic>
#include <latch>
#include <thread>

class TTalvora25Ecr;

class TMessageLoopThread {
public:
    // Created suspended: nothing runs until Start.
    explicit TMessageLoopThread(TTalvora25Ecr* Ecr);
    ~TMessageLoopThread();
    TMessageLoopThread(const TMessageLoopThread&) = delete;
    TMessageLoopThread& operator=(const TMessageLoopThread&) = delete;

    void Start();
    // Asks the loop to end; it leaves its wait at once.
    void Terminate();
    // Waits for the thread itself to end (after Terminate).
    void WaitFor();
    // Waits until the started thread has attached the channel and runs its loop.
    void WaitStarted() { FAttached.wait(); }

    bool Started() const { return FStarted.load(); }
    bool Terminated_() const { return FTerminated_.load(); }
    void SetTerminated_(bool Value) { FTerminated_ = Value; }

private:
    void Execute();

    TTalvora25Ecr* FEcr;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FTerminated_{false};
    std::atomic<bool> FTerminateRequested{false};
    std::latch FAttached{1};
    std::thread FThread;
};
