// The stored journal rows of one register and period, read forward only in document and record
// order, so that memory does not grow with the period.
#pragma once

#include "JournalRowSource.h"

#include <QDate>
#include <memory>
#include <vector>

class QSqlQuery;
class TMyDB;
class TTransactionContext;

class TJournalRowsQuery : public IJournalRowSource {
public:
    // Runs the select at once in a read transaction of its own. Raises EDatabaseError.
    TJournalRowsQuery(TMyDB& db, const QString& serial, const QDate& first, const QDate& last);
    ~TJournalRowsQuery() override;
    TJournalRowsQuery(const TJournalRowsQuery&) = delete;
    TJournalRowsQuery& operator=(const TJournalRowsQuery&) = delete;

    bool Next(TJournalRowData& row) override;
    // Ends the read transaction; the destructor does it when this was not called.
    void Close();

    static const QString SelectText;

private:
    std::unique_ptr<TTransactionContext> FTransaction;
    std::unique_ptr<QSqlQuery> FQuery;
    int FDocNum = -1;
    int FRecNum = -1;
    int FTransString = -1;
};
