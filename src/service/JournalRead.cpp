/*
 * Runs selects on the stored journal inside the one transaction opened by the constructor, keeping
 * one prepared forward-only statement per select text and reusing it on later calls. A select run
 * again from inside its own rows gets a one-off query instead. Close commits; otherwise the
 * destructor rolls back.
 */
#include "JournalRead.h"

#include "BoundQuery.h"
#include "CancelOnStop.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QSqlError>

TJournalRead::TJournalRead(TMyDB& Db) : FDb(Db), FTransaction(&Db, true) {
    FTransaction.StartTransaction();
}

TJournalRead::~TJournalRead() {
    // Statements are dropped before the transaction ends, here and in Close alike.
    FPrepared.clear();
    // A read: ending it without a commit loses nothing.
    FTransaction.Rollback();
}

void TJournalRead::Fail(const QSqlQuery& Query) const {
    throw EDatabaseError(QStringLiteral("Ошибка чтения журнала (база данных %1)").arg(FDb.Location()),
                         EngineMessage(Query.lastError()));
}

void TJournalRead::ForEach(const QString& Text, const QVariantList& Values,
                           const std::function<void(const QSqlQuery&)>& Row) {
    // operator[] makes an empty slot for a new text, and std::map keeps this reference valid when
    // Row adds other texts.
    std::unique_ptr<TPrepared>& kept = FPrepared[Text];
    // The kept statement is still stepping through an outer call's rows, and rebinding it would
    // end them, so a separate query runs.
    if (kept && kept->Running) {
        QSqlQuery q(FTransaction.Connection());
        if (!ExecBound(q, Text, Values))
            Fail(q);
        while (q.next())
            Row(q);
        if (q.lastError().isValid())
            Fail(q);
        return;
    }
    if (!kept) {
        auto made = std::make_unique<TPrepared>(TPrepared{QSqlQuery(FTransaction.Connection())});
        made->Query.setForwardOnly(true);
        if (!made->Query.prepare(Text))
            Fail(made->Query);
        kept = std::move(made);
    }
    TPrepared& p = *kept;
    for (int i = 0; i < Values.size(); ++i)
        p.Query.bindValue(i, Values[i]);
    bool ok = false;
    {
        const TRunningStatement running;
        ok = p.Query.exec();
    }
    if (!ok)
        Fail(p.Query);
    p.Running = true;
    // Clears Running and finishes the query even when Row or Fail throws, so the statement can be
    // bound and run again.
    struct TDone {
        TPrepared& P;
        ~TDone() {
            P.Running = false;
            P.Query.finish();
        }
    } done{p};
    while (p.Query.next())
        Row(p.Query);
    if (p.Query.lastError().isValid())
        Fail(p.Query);
}

void TJournalRead::Close() {
    FPrepared.clear();
    FTransaction.Commit();
}
