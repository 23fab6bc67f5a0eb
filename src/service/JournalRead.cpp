#include "JournalRead.h"

#include "BoundQuery.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QSqlError>

TJournalRead::TJournalRead(TMyDB& Db) : FDb(Db), FTransaction(&Db, true) {
    FTransaction.StartTransaction();
}

TJournalRead::~TJournalRead() {
    // A read: ending it without a commit loses nothing.
    FTransaction.Rollback();
}

void TJournalRead::ForEach(const QString& Text, const QVariantList& Values,
                           const std::function<void(const QSqlQuery&)>& Row) {
    QSqlQuery q(FTransaction.Connection());
    if (!ExecBound(q, Text, Values))
        throw EDatabaseError(QStringLiteral("Ошибка чтения журнала (база данных %1)").arg(FDb.Location()),
                             EngineMessage(q.lastError()));
    while (q.next())
        Row(q);
    if (q.lastError().isValid())
        throw EDatabaseError(QStringLiteral("Ошибка чтения журнала (база данных %1)").arg(FDb.Location()),
                             EngineMessage(q.lastError()));
}

void TJournalRead::Close() {
    FTransaction.Commit();
}
