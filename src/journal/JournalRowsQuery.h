// The stored journal rows of one register and period, read forward only in document and record
// order, so that memory does not grow with the period.
#pragma once

#include "JournalRowSource.h"

#include <QDate>
#include <memory>
#include <vector>

class QSqlQuery;
class TMyDB;
class TMyTransaction;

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
    std::unique_ptr<TMyTransaction> FTransaction;
    std::unique_ptr<QSqlQuery> FQuery;
    int FDocNum = -1;
    int FRecNum = -1;
    int FTransString = -1;
};

// The same rows, read by a thread of its own a few batches ahead of the caller, so that the
// database's work and the caller's overlap. The thread has the select's attachment and read
// transaction to itself; the connection db is not touched by either side while rows are read.
class TJournalRowsAhead : public IJournalRowSource {
public:
    // Runs the select at once; raises its EDatabaseError.
    TJournalRowsAhead(TMyDB& db, const QString& serial, const QDate& first, const QDate& last);
    // Stops the reading where it is and ends its read transaction.
    ~TJournalRowsAhead() override;
    TJournalRowsAhead(const TJournalRowsAhead&) = delete;
    TJournalRowsAhead& operator=(const TJournalRowsAhead&) = delete;

    // Rows come in the select's order; an error of the database comes after the rows read before it.
    bool Next(TJournalRowData& row) override;
    // Waits until the read transaction has ended; raises the error of ending it.
    void Close();

private:
    struct TShared;
    std::unique_ptr<TShared> FShared;
    std::vector<TJournalRowData> FBatch;
    std::size_t FAt = 0;
};
