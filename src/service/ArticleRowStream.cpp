/*
 * Reads the rows of ARTICLES one at a time, all of them or only those whose SERIAL matches the
 * given one. The constructor starts the transaction if none is active, counts the matching rows
 * and then opens a forward-only query over them in that same transaction. Callers then step with
 * Next and read with Value. The destructor finishes the query and commits.
 */
#include "ArticleRowStream.h"

#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TTransactionContext.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

// Binds the one parameter only when Serial is given, so the text must hold a "?" exactly then; a
// failed prepare or exec raises EDatabaseError with the engine's message.
void Run(QSqlQuery& Q, const QString& Text, const std::optional<QString>& Serial) {
    Q.setForwardOnly(true);
    if (!Q.prepare(Text))
        throw EDatabaseError(QStringLiteral("Не удалось прочитать таблицу ARTICLES"), EngineMessage(Q.lastError()));
    if (Serial)
        Q.addBindValue(*Serial);
    if (!Q.exec())
        throw EDatabaseError(QStringLiteral("Не удалось прочитать таблицу ARTICLES"), EngineMessage(Q.lastError()));
}

} // namespace

TArticleRowStream::TArticleRowStream(TTransactionContext& Transaction, const std::optional<QString>& Serial)
    : FTransaction(Transaction) {
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    const QString where = Serial ? QStringLiteral(" WHERE SERIAL = ?") : QString();
    {
        QSqlQuery count(FTransaction.Connection());
        Run(count, QStringLiteral("SELECT COUNT(*) FROM ARTICLES") + where, Serial);
        // A count query that returns no row leaves FCount at 0.
        if (count.next())
            FCount = count.value(0).toLongLong();
    }
    FQuery = QSqlQuery(FTransaction.Connection());
    Run(FQuery, QStringLiteral("SELECT * FROM ARTICLES") + where, Serial);
}

TArticleRowStream::~TArticleRowStream() {
    // The query is finished and dropped before the commit ends the transaction it reads in.
    FQuery.finish();
    FQuery = QSqlQuery();
    // Nothing was changed: ending the read commits nothing and cannot fail in a way that matters.
    if (FTransaction.Active()) {
        try {
            FTransaction.Commit();
        } catch (...) {
        }
    }
}

// Column facts come from the open row query's record, so they are available as soon as the
// constructor returns.
int TArticleRowStream::ColumnCount() const {
    return FQuery.record().count();
}

QString TArticleRowStream::ColumnName(int Index) const {
    return FQuery.record().fieldName(Index);
}

int TArticleRowStream::IndexOf(const QString& Name) const {
    return FQuery.record().indexOf(Name);
}

bool TArticleRowStream::Next() {
    return FQuery.next();
}
