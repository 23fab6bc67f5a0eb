// A transaction context of a TMyDB.
#include "TMyTransaction.h"

#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QSqlError>

// The transaction registers itself at once, so ForceCloseTransactions on the connection can reach
// it until the destructor unregisters it.
TMyTransaction::TMyTransaction(TMyDB* DB, bool Shared) : FDB(DB), FShared(Shared) {
    FDB->RegisterTransaction(this);
}

// Release runs first, so an open transaction is rolled back and a private attachment is removed
// before the connection forgets this object.
TMyTransaction::~TMyTransaction() {
    Release();
    FDB->UnregisterTransaction(this);
}

// A shared transaction uses the connection's main database object. Otherwise a private attachment
// is made on first use and then looked up by name; passing false means it is not reopened by the
// lookup.
QSqlDatabase TMyTransaction::Connection() {
    if (FShared)
        return FDB->DBObject();
    if (FConnectionName.isEmpty()) {
        QSqlDatabase db = FDB->NewAttachment();
        FConnectionName = db.connectionName();
        return db;
    }
    return QSqlDatabase::database(FConnectionName, false);
}

// FEpoch grows by one at every start, commit and rollback.
void TMyTransaction::StartTransaction() {
    if (FActive)
        throw EDatabaseError(QStringLiteral("Транзакция уже начата (база данных %1)").arg(FDB->Location()));
    QSqlDatabase db = Connection();
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("Не удалось начать транзакцию в базе данных %1").arg(FDB->Location()),
                             EngineMessage(db.lastError()));
    FActive = true;
    ++FEpoch;
}

// The engine message is taken before the rollback, which could replace lastError. The state is
// reset before the throw, so the object can start a new transaction afterwards.
void TMyTransaction::Commit() {
    if (!FActive)
        return;
    QSqlDatabase db = Connection();
    const bool ok = db.commit();
    if (!ok) {
        const QString detail = EngineMessage(db.lastError());
        db.rollback();
        FActive = false;
        ++FEpoch;
        throw EDatabaseError(QStringLiteral("Не удалось завершить транзакцию в базе данных %1").arg(FDB->Location()),
                             detail);
    }
    FActive = false;
    ++FEpoch;
}

// A rollback with nothing active does nothing.
void TMyTransaction::Rollback() {
    if (!FActive)
        return;
    Connection().rollback();
    FActive = false;
    ++FEpoch;
}

// The database handle lives in an inner scope, so no QSqlDatabase copy still refers to the
// connection when removeDatabase runs. Clearing the name makes the next Connection call make a
// fresh attachment.
void TMyTransaction::Release() {
    if (FActive)
        Rollback();
    if (FShared || FConnectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}
