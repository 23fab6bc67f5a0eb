// Several selects over the stored journal read in one transaction, so that they see the same data:
// each runs forward only with its values bound by position, and hands its rows over one by one. A
// select run again (the same text for the next register) reuses its prepared statement.
#pragma once

#include "TTransactionContext.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>

class TMyDB;

class TJournalRead {
public:
    // Starts the read transaction on the connection's own attachment. Raises EDatabaseError.
    explicit TJournalRead(TMyDB& Db);
    ~TJournalRead();
    TJournalRead(const TJournalRead&) = delete;
    TJournalRead& operator=(const TJournalRead&) = delete;

    // Runs Text and calls Row for every row of its result. Raises EDatabaseError.
    void ForEach(const QString& Text, const QVariantList& Values, const std::function<void(const QSqlQuery&)>& Row);
    // Ends the read; the destructor does it when this was not called.
    void Close();

private:
    struct TPrepared {
        QSqlQuery Query;
        bool Running = false; // a select run from within its own rows gets a statement of its own
    };
    [[noreturn]] void Fail(const QSqlQuery& Query) const;

    TMyDB& FDb;
    TTransactionContext FTransaction;
    std::map<QString, std::unique_ptr<TPrepared>> FPrepared;
};
