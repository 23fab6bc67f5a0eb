// Stores the articles of a read from the register on a thread and a connection of its own.
#pragma once

#include "ArticlesRec.h"
#include "TMyDB.h"

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// Stores the articles of a read on a thread and a connection of its own, so that the register's
// next answers are awaited while the database works. At most a few hundred articles wait for it;
// a full queue holds the reading back. Articles are committed in groups; whatever way the reading
// ends, Finish stores and commits every article handed over, each as one row. A database error
// stops the storing and reaches the reading thread at its next Put or at Finish.
class TArticleStore {
public:
    // Serial: the serial number rows are stored under when the rows are kept by register
    // (BySerial). CopySerial: the register's serial number, under which what it holds is kept
    // beside the table.
    TArticleStore(const TDatabaseAddress& Database, std::optional<QString> Serial, bool BySerial,
                  const QString& CopySerial);
    ~TArticleStore();
    TArticleStore(const TArticleStore&) = delete;
    TArticleStore& operator=(const TArticleStore&) = delete;

    // Opens the connection and prepares the statement; returns when done. Raises the database's error.
    void Start();
    void Put(const TArticlesRec& Article);
    // Stores and commits what was handed over, then ends the thread. Raises the database's error.
    // WholeTable: the register's whole table was read, so the codes not handed over are gone
    // from the register and go from its copy too.
    void Finish(bool WholeTable = false);

private:
    static constexpr std::size_t MaxWaiting = 256;
    static constexpr int GatherMs = 50;

    void Stop(bool WholeTable = false);
    void RethrowLocked();
    void Run();

    const TDatabaseAddress FDatabase;
    const std::optional<QString> FSerial;
    const bool FBySerial;
    const QString FCopySerial;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TArticlesRec> FQueue;
    bool FReady = false;
    bool FIdle = false;
    bool FStopping = false;
    bool FWholeTable = false;
    bool FFailed = false;
    std::exception_ptr FError;
};
