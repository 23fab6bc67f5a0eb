// A transaction context of a TMyDB.
#include "TTransactionContext.h"

#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QSqlError>
#include <cstdarg>
#include <ibase.h>
#include <vector>

namespace {

// The parameters of a transaction started without any: the engine's defaults (read and write,
// snapshot, waiting for a lock another connection holds), but the wait bounded by LockWaitSeconds.
struct TBoundedWaitParameters {
    char Bytes[10] = {isc_tpb_version3,
                      isc_tpb_write,
                      isc_tpb_concurrency,
                      isc_tpb_wait,
                      isc_tpb_lock_timeout,
                      4,
                      static_cast<char>(LockWaitSeconds & 0xFF),
                      static_cast<char>((LockWaitSeconds >> 8) & 0xFF),
                      static_cast<char>((LockWaitSeconds >> 16) & 0xFF),
                      static_cast<char>((LockWaitSeconds >> 24) & 0xFF)};
};
const TBoundedWaitParameters boundedWait;

// One database of a transaction, as isc_start_multiple takes it.
struct TTransactionDatabase {
    isc_db_handle* Database;
    long ParametersLength;
    const char* Parameters;
};

} // namespace

// Qt's Firebird driver starts its transactions with isc_start_transaction and no parameters, and
// such a transaction waits for a lock for ever: one program holding a row would stop every other
// one for good. The program's own definition takes the place of the client library's for the
// driver too (the executables export it), and gives a transaction without parameters the bounded
// wait; parameters given are passed on as they are.
extern "C" ISC_STATUS isc_start_transaction(ISC_STATUS* Status, isc_tr_handle* Transaction, short Count, ...) {
    std::vector<TTransactionDatabase> databases(Count > 0 ? static_cast<size_t>(Count) : 0);
    va_list args;
    va_start(args, Count);
    for (TTransactionDatabase& d : databases) {
        d.Database = va_arg(args, isc_db_handle*);
        d.ParametersLength = va_arg(args, int);
        d.Parameters = va_arg(args, const char*);
        if (d.ParametersLength == 0) {
            d.Parameters = boundedWait.Bytes;
            d.ParametersLength = sizeof boundedWait.Bytes;
        }
    }
    va_end(args);
    return isc_start_multiple(Status, Transaction, Count, databases.data());
}

TTransactionContext::TTransactionContext(TMyDB* DB, bool Shared) : FDB(DB), FShared(Shared) {
    FDB->RegisterTransaction(this);
}

TTransactionContext::~TTransactionContext() {
    Release();
    FDB->UnregisterTransaction(this);
}

QSqlDatabase TTransactionContext::Connection() {
    if (FShared)
        return FDB->DBObject();
    if (FConnectionName.isEmpty()) {
        QSqlDatabase db = FDB->NewAttachment();
        FConnectionName = db.connectionName();
        return db;
    }
    return QSqlDatabase::database(FConnectionName, false);
}

void TTransactionContext::StartTransaction() {
    if (FActive)
        throw EDatabaseError(QStringLiteral("Транзакция уже начата (база данных %1)").arg(FDB->Location()));
    QSqlDatabase db = Connection();
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("Не удалось начать транзакцию в базе данных %1").arg(FDB->Location()),
                             EngineMessage(db.lastError()));
    FActive = true;
    ++FEpoch;
}

void TTransactionContext::Commit() {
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

void TTransactionContext::Rollback() {
    if (!FActive)
        return;
    Connection().rollback();
    FActive = false;
    ++FEpoch;
}

void TTransactionContext::Release() {
    if (FActive)
        Rollback();
    if (FShared || FConnectionName.isEmpty())
        return;
    FDB->ForgetAttachment(FConnectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}
