// One transaction context of a TMyDB: the connection's own, or a separate attachment to the same
// database that a table view or statement reads or writes in, so their work commits on its own.
#pragma once

#include <QSqlDatabase>
#include <QString>

class TMyDB;

class TTransactionContext {
public:
    // Shared: the transaction of the connection itself; otherwise a separate attachment,
    // opened when first used.
    TTransactionContext(TMyDB* DB, bool Shared);
    ~TTransactionContext();
    TTransactionContext(const TTransactionContext&) = delete;
    TTransactionContext& operator=(const TTransactionContext&) = delete;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool Active() const { return FActive; }
    // Changes each time a transaction starts or ends; prepared statements are renewed then.
    unsigned Epoch() const { return FEpoch; }

    // The attachment this transaction runs on, opened if needed.
    QSqlDatabase Connection();
    // Ends the transaction without commit and gives the attachment back.
    void Release();

private:
    TMyDB* FDB;
    bool FShared;
    bool FActive = false;
    unsigned FEpoch = 0;
    QString FConnectionName;
};
