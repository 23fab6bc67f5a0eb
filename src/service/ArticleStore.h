// Stores the articles exchanged with the register on a thread and a connection of its own.
#pragma once

#include "ArticlesRec.h"
#include "StoringQueue.h"
#include "TMyDB.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

struct TArticleValues;

// Stores the articles exchanged with the register on a thread and a connection of its own, so
// that the register's next answers are awaited while the database works: the articles of a read,
// into the table and the register copy, or the articles the register accepted in a write, into
// the copy alone. At most a few hundred articles wait for it; a full queue holds the exchanges
// back, but never for good: a stop requested meanwhile is raised at once, and a storing thread
// the database keeps waiting (another program holding the rows) fails after its bounded wait.
// Articles are committed in groups; whatever way the exchanges end, Finish stores and commits
// every article handed over, each as one row. A database error stops the storing and reaches the
// exchanging thread at its next Put or at Finish.
class TArticleStore {
public:
    enum class TKind { Read, Written };

    // Serial: the serial number rows are stored under when the rows are kept by register
    // (BySerial). CopySerial: the register's serial number, under which what it holds is kept
    // beside the table.
    // WhileWaiting: called on the exchanging thread while a full queue holds a Put back; it
    // raises the operation's stop (TServiceContext::CheckStop).
    TArticleStore(const TDatabaseAddress& Database, std::optional<QString> Serial, bool BySerial,
                  const QString& CopySerial, TKind Kind = TKind::Read, std::function<void()> WhileWaiting = {});
    ~TArticleStore();
    TArticleStore(const TArticleStore&) = delete;
    TArticleStore& operator=(const TArticleStore&) = delete;

    // Opens the connection and prepares the statement; returns when done. Raises the database's error.
    void Start();
    // An article read (TKind::Read).
    void Put(const TArticlesRec& Article);
    // An article the register accepted, with the values as they were sent (TKind::Written).
    void Put(const TArticleValues& Article);
    // Stores and commits what was handed over, then ends the thread. Raises the database's error.
    // WholeTable: the register's whole table was read, so the codes not handed over are gone
    // from the register and go from its copy too.
    void Finish(bool WholeTable = false);

private:
    void Put(QVariantList Values);
    void Run();

    const TDatabaseAddress FDatabase;
    const std::optional<QString> FSerial;
    const bool FBySerial;
    const QString FCopySerial;
    const TKind FKind;
    // Last: its thread ends before the members it uses go.
    TStoringQueue<QVariantList> FQueue;
};
