// The work behind the web view's pages: a few threads of their own, each with its own exchange
// service, so that the server's threads never wait on the database. Requests that ask the same
// thing while it is being worked out share one answer.
#pragma once

#include "TMyDB.h"
#include "WebRequest.h"

#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TTvRROInit;
class TVekLogFile;

class TWebJobs {
public:
    using TJob = std::function<TWebResponse(TTvRROInit&)>;
    using TDone = std::function<void(const TWebResponse&)>;

    // Threads services over the database Db; at most MaxQueued different jobs wait at once.
    TWebJobs(const TDatabaseAddress& Db, int Threads, qsizetype MaxQueued, TVekLogFile* Log = nullptr);
    ~TWebJobs();
    TWebJobs(const TWebJobs&) = delete;
    TWebJobs& operator=(const TWebJobs&) = delete;

    // Runs Job (or joins the job of the same Key waiting or running) and calls Done with its answer
    // on a thread of the jobs. False, with nothing called, when too many jobs wait already.
    bool Submit(const QString& Key, TJob Job, TDone Done);
    // Runs what waits, then ends the threads; later submissions are refused.
    void Stop();

private:
    struct TEntry {
        QString Key;
        TJob Job;
        std::vector<TDone> Waiting;
    };
    void Work();

    TDatabaseAddress FDb;
    TVekLogFile* FLog;
    qsizetype FMaxQueued;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TEntry>> FQueue;
    QHash<QString, std::shared_ptr<TEntry>> FByKey; // waiting or running
    bool FStopping = false;
    std::vector<std::unique_ptr<QThread>> FThreads;
};
