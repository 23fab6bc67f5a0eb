/*
 * Opens a read transaction, runs the journal select for one serial and date range, and hands out
 * rows forward only through Next until the end or Close. The constructor resolves the column
 * positions once, and Next reads values by those indexes. Close or the destructor resets the query
 * before ending the transaction.
 */
#include "JournalRowsQuery.h"

#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"
#include "TTransactionContext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// The ORDER BY gives the document and record order the row source promises. The three placeholders
// take the serial, the first date and the last date, in that order.
const QString TJournalRowsQuery::SelectText = QStringLiteral(
    "SELECT * FROM JOURNAL WHERE (Serial = ?) AND (SDATE >= ?) AND (SDATE <= ?)  ORDER BY DocNum, RecNum");

TJournalRowsQuery::TJournalRowsQuery(TMyDB& db, const QString& serial, const QDate& first, const QDate& last)
    : FTransaction(std::make_unique<TTransactionContext>(&db, false)) {
    FTransaction->StartTransaction();
    FQuery = std::make_unique<QSqlQuery>(FTransaction->Connection());
    FQuery->setForwardOnly(true);
    auto fail = [&](const QString& what) {
        // The engine message is taken before the query is reset, since it comes from the query
        // itself.
        const QString detail = EngineMessage(FQuery->lastError());
        FQuery.reset();
        FTransaction->Rollback();
        throw EDatabaseError(what.arg(db.Location()), detail);
    };
    if (!FQuery->prepare(SelectText))
        fail(QStringLiteral("Ошибка в запросе к журналу (база данных %1)"));
    FQuery->addBindValue(serial);
    FQuery->addBindValue(first);
    FQuery->addBindValue(last);
    if (!FQuery->exec())
        fail(QStringLiteral("Ошибка чтения журнала (база данных %1)"));
    const QSqlRecord rec = FQuery->record();
    FDocNum = rec.indexOf(QStringLiteral("DOCNUM"));
    FRecNum = rec.indexOf(QStringLiteral("RECNUM"));
    FTransString = rec.indexOf(QStringLiteral("TRANSSTRING"));
    if (FDocNum < 0 || FRecNum < 0 || FTransString < 0)
        fail(QStringLiteral("В таблице JOURNAL нет нужных столбцов (база данных %1)"));
}

TJournalRowsQuery::~TJournalRowsQuery() {
    FQuery.reset();
    // A read transaction: ending it without commit loses nothing.
    FTransaction->Release();
}

bool TJournalRowsQuery::Next(TJournalRowData& row) {
    // After Close the query is gone and Next reports the end.
    if (!FQuery)
        return false;
    if (!FQuery->next()) {
        // next() returns false both at the end and on failure; a valid last error tells the two
        // apart.
        if (FQuery->lastError().isValid())
            throw EDatabaseError(QStringLiteral("Ошибка чтения журнала"), EngineMessage(FQuery->lastError()));
        return false;
    }
    row.DocNum = FQuery->value(FDocNum).toLongLong();
    row.RecNum = FQuery->value(FRecNum).toLongLong();
    row.TransString = FQuery->value(FTransString).toString();
    return true;
}

void TJournalRowsQuery::Close() {
    FQuery.reset();
    FTransaction->Commit();
}
