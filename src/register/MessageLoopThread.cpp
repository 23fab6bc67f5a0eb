// The message-loop thread: waits on the register's channel and delivers its notifications.
#include "MessageLoopThread.h"

#include "Talvora25Ecr.h"

namespace {
// The longest the loop sleeps in one wait; the channel wakes it earlier for anything it must do.
constexpr int LoopWaitMs = 100;
} // namespace

TMessageLoopThread::TMessageLoopThread(TTalvora25Ecr* Ecr) : FEcr(Ecr) {}

TMessageLoopThread::~TMessageLoopThread() {
    Terminate();
    WaitFor();
}

void TMessageLoopThread::Start() {
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TMessageLoopThread::Terminate() {
    FTerminateRequested = true;
    FEcr->FSocket->Wakeup();
}

void TMessageLoopThread::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

void TMessageLoopThread::Execute() {
    FEcr->DebugLog(QStringLiteral("ML: Start"));
    TMySocket& channel = *FEcr->FSocket;
    channel.ThreadAttach();
    FStarted = true;
    FAttached.count_down();
    const auto dispatched = [this](int message) { FEcr->DebugLogFmt("ML: PeekMessage: %d", message); };
    while (!FTerminateRequested.load())
        channel.ProcessMessages(LoopWaitMs, dispatched);
    FEcr->DebugLog(QStringLiteral("ThreadDetach"));
    channel.ThreadDetach();
    FEcr->DebugLog(QStringLiteral("ML: Stop"));
    FStarted = false;
}
