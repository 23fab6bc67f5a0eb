#include "JournalRowsQuery.h"

#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"
#include "TMyTransaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

const QString TJournalRowsQuery::SelectText = QStringLiteral(
    "SELECT * FROM JOURNAL WHERE (Serial = ?) AND (SDATE >= ?) AND (SDATE <= ?)  ORDER BY DocNum, RecNum");

TJournalRowsQuery::TJournalRowsQuery(TMyDB& db, const QString& serial, const QDate& first, const QDate& last)
    : FTransaction(std::make_unique<TMyTransaction>(&db, false)) {
    FTransaction->StartTransaction();
    FQuery = std::make_unique<QSqlQuery>(FTransaction->Connection());
    FQuery->setForwardOnly(true);
    auto fail = [&](const QString& what) {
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
    if (!FQuery)
        return false;
    if (!FQuery->next()) {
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

namespace {

// Rows handed over at a time, and how many such batches may wait for the caller.
constexpr std::size_t RowsPerBatch = 256;
constexpr std::size_t BatchesAhead = 4;

} // namespace

struct TJournalRowsAhead::TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::vector<TJournalRowData>> Ready;
    bool Opened = false;     // the select ran, or failed
    bool OpenFailed = false; // the select failed: Error
    bool Finished = false;   // no more batches come
    bool Stop = false;       // the caller wants no more rows
    std::exception_ptr Error;
    std::thread Reader;

    // Waits for room and hands Batch over; false when the caller stopped the reading.
    bool Hand(std::vector<TJournalRowData>& Batch) {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [this] { return Stop || Ready.size() < BatchesAhead; });
        if (Stop)
            return false;
        Ready.push_back(std::move(Batch));
        Batch = {};
        Batch.reserve(RowsPerBatch);
        Changed.notify_all();
        return true;
    }

    void Read(TMyDB& Db, const QString& Serial, const QDate& First, const QDate& Last) {
        try {
            TJournalRowsQuery query(Db, Serial, First, Last);
            {
                std::lock_guard<std::mutex> guard(Lock);
                Opened = true;
            }
            Changed.notify_all();
            std::vector<TJournalRowData> batch;
            batch.reserve(RowsPerBatch);
            TJournalRowData row;
            while (query.Next(row)) {
                batch.push_back(std::move(row));
                if (batch.size() == RowsPerBatch && !Hand(batch))
                    return; // the query's destructor ends the read transaction
            }
            query.Close();
            if (!batch.empty() && !Hand(batch))
                return;
        } catch (...) {
            std::lock_guard<std::mutex> guard(Lock);
            Error = std::current_exception();
            OpenFailed = !Opened;
        }
        {
            std::lock_guard<std::mutex> guard(Lock);
            Opened = true;
            Finished = true;
        }
        Changed.notify_all();
    }
};

TJournalRowsAhead::TJournalRowsAhead(TMyDB& db, const QString& serial, const QDate& first, const QDate& last)
    : FShared(std::make_unique<TShared>()) {
    TShared& s = *FShared;
    s.Reader = std::thread([&s, &db, serial, first, last] { s.Read(db, serial, first, last); });
    std::unique_lock<std::mutex> lock(s.Lock);
    s.Changed.wait(lock, [&s] { return s.Opened; });
    if (s.OpenFailed) {
        std::exception_ptr e = s.Error;
        s.Error = nullptr;
        lock.unlock();
        s.Reader.join();
        std::rethrow_exception(e);
    }
}

TJournalRowsAhead::~TJournalRowsAhead() {
    TShared& s = *FShared;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        s.Stop = true;
    }
    s.Changed.notify_all();
    if (s.Reader.joinable())
        s.Reader.join();
}

bool TJournalRowsAhead::Next(TJournalRowData& row) {
    if (FAt == FBatch.size()) {
        TShared& s = *FShared;
        std::unique_lock<std::mutex> lock(s.Lock);
        s.Changed.wait(lock, [&s] { return !s.Ready.empty() || s.Finished; });
        if (s.Ready.empty()) {
            if (s.Error) {
                std::exception_ptr e = s.Error;
                s.Error = nullptr; // raised once
                std::rethrow_exception(e);
            }
            return false;
        }
        FBatch = std::move(s.Ready.front());
        s.Ready.pop_front();
        FAt = 0;
        lock.unlock();
        s.Changed.notify_all();
    }
    row = std::move(FBatch[FAt++]);
    return true;
}

void TJournalRowsAhead::Close() {
    TShared& s = *FShared;
    {
        // Rows nobody took are not wanted any more; a reader stopped half-way ends its read
        // transaction without commit, which loses nothing.
        std::lock_guard<std::mutex> guard(s.Lock);
        s.Stop = true;
        s.Ready.clear();
    }
    s.Changed.notify_all();
    if (s.Reader.joinable())
        s.Reader.join();
    FBatch.clear();
    FAt = 0;
    if (s.Error) {
        std::exception_ptr e = s.Error;
        s.Error = nullptr;
        std::rethrow_exception(e);
    }
}
