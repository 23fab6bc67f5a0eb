/*
 * Runs page-building jobs on a fixed set of threads, each with its own exchange service. Submit
 * queues a job under a key, or adds its callback to a queued or running job with the same key. A
 * worker takes the job, runs it, removes the key and calls every waiting callback with the one
 * answer. FLock guards the queue, the key map, the waiting lists and the stop flag.
 */
#include "WebJobs.h"

#include "AppError.h"
#include "EDatabaseError.h"
#include "Notifier.h"
#include "TvRROInit.h"
#include "VekLogFile.h"

#include <QThread>

namespace {

// What the service would show the user goes to the log: nobody sits at the server.
class TLogNotifier : public INotifier {
public:
    // Sends the service's messages to the log, answers every confirmation with no and drops status
    // updates, since no one is at the server to respond.
    explicit TLogNotifier(TVekLogFile* Log) : FLog(Log) {}
    void ShowMessage(const QString& Text) override {
        if (FLog)
            FLog->AddToConsole(QStringLiteral("Веб-просмотр: ") + Text);
    }
    bool Confirm(const QString&) override { return false; }
    void Status(const QString&, int) override {}

private:
    TVekLogFile* FLog;
};

TWebResponse Failure(const QString& Text) {
    return TWebResponse::Text(500, QStringLiteral("Ошибка: ") + Text);
}

} // namespace

TWebJobs::TWebJobs(const TDatabaseAddress& Db, int Threads, qsizetype MaxQueued, TVekLogFile* Log)
    : FDb(Db), FLog(Log), FMaxQueued(MaxQueued) {
    for (int i = 0; i < Threads; ++i) {
        // Each thread runs Work until Stop; the threads hold this object, so it must not move.
        FThreads.emplace_back(QThread::create([this] { Work(); }));
        FThreads.back()->start();
    }
}

TWebJobs::~TWebJobs() {
    Stop();
}

bool TWebJobs::Submit(const QString& Key, TJob Job, TDone Done) {
    std::lock_guard lock(FLock);
    if (FStopping)
        return false;
    // Joining a job with the same key is checked before the queue limit, so identical requests
    // still join when the queue is full. FQueue holds only jobs not yet started, so with MaxQueued
    // 2 and two jobs waiting, a third new key is refused.
    if (const auto i = FByKey.constFind(Key); i != FByKey.cend()) {
        i.value()->Waiting.push_back(std::move(Done));
        return true;
    }
    if (FQueue.size() >= static_cast<size_t>(FMaxQueued))
        return false;
    auto entry = std::make_shared<TEntry>(TEntry{Key, std::move(Job), {}});
    entry->Waiting.push_back(std::move(Done));
    FByKey.insert(Key, entry);
    FQueue.push_back(entry);
    FWake.notify_one();
    return true;
}

// Workers only return once the queue is empty, so jobs already queued still run before the threads
// end. A second call finds no threads left and returns at once.
void TWebJobs::Stop() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    for (const auto& t : FThreads)
        t->wait();
    FThreads.clear();
}

void TWebJobs::Work() {
    TLogNotifier notifier(FLog);
    // Each worker has its own service, so jobs on different threads never share one.
    TTvRROInit service(notifier);
    service.SetDatabase(FDb);
    service.SetLogFile(FLog);
    for (;;) {
        std::shared_ptr<TEntry> entry;
        {
            std::unique_lock lock(FLock);
            // A worker returns only when the queue is empty, which can only stay so after Stop.
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            entry = FQueue.front();
            FQueue.pop_front();
        }
        TWebResponse answer;
        // Database, user and standard errors become a 500 answer instead of ending the thread.
        try {
            answer = entry->Job(service);
        } catch (const EDatabaseError& e) {
            if (FLog)
                FLog->AddToConsole(QStringLiteral("Веб-просмотр: ") + e.Message());
            answer = Failure(e.Text());
        } catch (const TUserError& e) {
            answer = Failure(e.Text());
        } catch (const std::exception& e) {
            answer = Failure(QString::fromUtf8(e.what()));
        }
        std::vector<TDone> waiting;
        {
            std::lock_guard lock(FLock);
            // The key is removed in the same locked step that takes the waiting list, so a later
            // Submit with that key starts a new job instead of joining a list that has already
            // been taken. The callbacks then run outside the lock.
            FByKey.remove(entry->Key);
            waiting.swap(entry->Waiting);
        }
        for (const TDone& done : waiting)
            done(answer);
    }
}
