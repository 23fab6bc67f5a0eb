// The register's electronic journal into the local database, document by document: its records
// into JOURNAL, its printed lines into JOURNALTEXT; and the sales rebuilt from stored records.
#include "TvRROInit.h"

#include "ChecksCreate.h"
#include "EcrErrors.h"
#include "Notifier.h"
#include "SalesList.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"
#include "Talvora25Ecr.h"
#include "TransString.h"
#include "Win1251.h"

#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Rows keep at most this many characters of a record or line.
constexpr int MaxStoredText = 240;
// Documents read whole are committed together at most this long after the first of them.
constexpr int CommitIntervalMs = 500;

// The rows a document of a day has stored, and the deletion of one of them by its whole identity.
const QString StoredJournalRows =
    QStringLiteral("SELECT DocNum, RecNum FROM JOURNAL WHERE (Serial = ?) AND (SDate = ?)");
const QString StoredTextRows =
    QStringLiteral("SELECT DocNum, StrNum FROM JOURNALTEXT WHERE (Serial = ?) AND (SDate = ?)");
const QString DeleteJournalRow =
    QStringLiteral("DELETE FROM JOURNAL WHERE (Serial = ?) AND (SDate = ?) AND (RecNum = ?) AND (DocNum = ?)");
const QString DeleteTextRow =
    QStringLiteral("DELETE FROM JOURNALTEXT WHERE (Serial = ?) AND (SDate = ?) AND (StrNum = ?) AND (DocNum = ?)");
const QString UpsertJournalRow =
    QStringLiteral("UPDATE OR INSERT INTO Journal (SERIAL, SDate, RecNum, TransString, TRANSSQ, DocNum) VALUES "
                   "(?, ?, ?, ?, ?, ?) MATCHING (Serial, SDate, RecNum, DocNum)");
const QString UpsertTextLine =
    QStringLiteral("UPDATE OR INSERT INTO JOURNALTEXT (SERIAL, SDate, StrNum, TransString, DocNum, CHECKTYPE) VALUES "
                   "(?, ?, ?, ?, ?, ?) MATCHING (Serial, SDate, StrNum, DocNum)");

QString DateText(const QDate& D) {
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

QString NothingHeldMessage(const QDate& Date1, const QDate& Date2) {
    const QString period = Date1 == Date2 ? DateText(Date1) : DateText(Date1) + QStringLiteral(" - ") + DateText(Date2);
    return QStringLiteral("В ЭККА нет документов за %1. Сохраненные ранее данные оставлены без изменений.").arg(period);
}

// One record or printed line of the document being read.
struct TReadRow {
    QString Text;
    int32_t TransSq = 0;
};


// A document read whole, waiting to be stored.
struct TReadDocument {
    QDate SDate;
    int32_t DocNumber = 0;
    int32_t Code = 0;  // receipt texts: the type code of the document
    QString HeaderHex; // records: row 0
    std::vector<TReadRow> Rows;
};

// Stores the documents of a download on a thread and a connection of its own, so that the
// register's next answers are awaited while the database works. Documents are committed in
// groups; whatever way the download ends, Finish commits every document handed over. A database
// error stops the storing and reaches the downloading thread at its next Put or at Finish.
// Replacing, a document's stored rows that its new copy does not have are deleted in the same
// transaction as the new copy is written, so a stored document is either its old copy or the
// whole new one, whenever the download ends or the process stops; documents the download does
// not bring are never touched.
class TJournalWriter {
public:
    TJournalWriter(const TDatabaseAddress& Database, bool Text, const QString& Serial)
        : FDatabase(Database), FText(Text), FSerial(Serial) {}
    ~TJournalWriter() {
        if (FThread.joinable()) {
            Stop();
            FThread.join();
        }
    }
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // Opens the connection; returns when done. Raises the database's error. Replace: each
    // document handed over replaces that document's stored rows; otherwise rows are updated
    // or added and none deleted.
    void Start(bool Replace) {
        FReplace = Replace;
        FThread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FReady || FError; });
        RethrowLocked();
    }
    void Put(TReadDocument&& Document) {
        std::lock_guard<std::mutex> guard(FLock);
        RethrowLocked();
        FQueue.push_back(std::move(Document));
        FChanged.notify_all();
    }
    // Stores and commits what was handed over, then ends the thread. Raises the database's error.
    void Finish() {
        Stop();
        FThread.join();
        std::lock_guard<std::mutex> guard(FLock);
        RethrowLocked();
    }

private:
    void Stop() {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
        FChanged.notify_all();
    }
    void RethrowLocked() {
        if (FError) {
            std::exception_ptr e = FError;
            FError = nullptr; // reported once
            FFailed = true;
            std::rethrow_exception(e);
        }
        if (FFailed)
            throw EConvertError(QStringLiteral("Запись журнала в базу данных остановлена после ошибки"));
    }

    void Run() {
        try {
            const std::unique_ptr<TMyDB> connection = OpenConnection(FDatabase);
            TMyDB& db = *connection;
            TMyQuery q(&db);
            q.SetAutoCommit(false);
            TMyTransaction* t = q.Transaction();
            const auto commit = [&] {
                if (t->Active())
                    t->Commit();
            };
            {
                std::lock_guard<std::mutex> guard(FLock);
                FReady = true;
            }
            FChanged.notify_all();
            QElapsedTimer groupAge;
            for (;;) {
                TReadDocument d;
                {
                    std::unique_lock<std::mutex> lock(FLock);
                    FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                    if (FQueue.empty())
                        break;
                    d = std::move(FQueue.front());
                    FQueue.pop_front();
                }
                try {
                    Store(q, d);
                } catch (...) {
                    // Nothing of the open group can be trusted any more.
                    if (t->Active())
                        t->Rollback();
                    throw;
                }
                if (!groupAge.isValid())
                    groupAge.start();
                if (groupAge.elapsed() >= CommitIntervalMs) {
                    commit();
                    groupAge.invalidate();
                }
            }
            commit();
        } catch (...) {
            std::lock_guard<std::mutex> guard(FLock);
            FError = std::current_exception();
            FQueue.clear();
        }
        FChanged.notify_all();
    }

    void Store(TMyQuery& Q, const TReadDocument& D) {
        // What the document has stored is read before its new copy is written.
        std::vector<int32_t>* stored = FReplace ? &StoredRows(Q, D.SDate)[D.DocNumber] : nullptr;
        if (FText) {
            // One statement for the header row (no text) and the lines keeps it prepared.
            Q.ExecuteSQL(UpsertTextLine,
                         {FSerial, D.SDate, 0, QVariant(QMetaType::fromType<QString>()), D.DocNumber, D.Code});
            for (std::size_t i = 0; i < D.Rows.size(); ++i)
                Q.ExecuteSQL(UpsertTextLine,
                             {FSerial, D.SDate, static_cast<int32_t>(i + 1), D.Rows[i].Text, D.DocNumber, D.Code});
        } else {
            Q.ExecuteSQL(UpsertJournalRow, {FSerial, D.SDate, 0, D.HeaderHex, -1, D.DocNumber});
            for (std::size_t i = 0; i < D.Rows.size(); ++i)
                Q.ExecuteSQL(UpsertJournalRow, {FSerial, D.SDate, static_cast<int32_t>(i + 1), D.Rows[i].Text,
                                                D.Rows[i].TransSq, D.DocNumber});
        }
        if (stored)
            DeleteLeftovers(Q, D, *stored);
    }

    // Deletes the stored rows of D that its new copy (rows 0 to its row count) does not have.
    void DeleteLeftovers(TMyQuery& Q, const TReadDocument& D, std::vector<int32_t>& Stored) {
        const auto newRows = static_cast<int64_t>(D.Rows.size());
        for (const int32_t n : Stored)
            if (n < 0 || n > newRows)
                Q.ExecuteSQL(FText ? DeleteTextRow : DeleteJournalRow, {FSerial, D.SDate, n, D.DocNumber});
        Stored.clear();
        for (int32_t n = 0; n <= newRows; ++n)
            Stored.push_back(n);
    }

    // The numbers of the rows each document of the day has stored, read once per day.
    std::unordered_map<int32_t, std::vector<int32_t>>& StoredRows(TMyQuery& Q, const QDate& Day) {
        const auto known = FStored.find(Day.toJulianDay());
        if (known != FStored.end())
            return known->second;
        auto& day = FStored[Day.toJulianDay()];
        Q.ExecuteSQL(FText ? StoredTextRows : StoredJournalRows, {FSerial, Day});
        for (; !Q.Eof(); Q.Next()) {
            TMyField& doc = Q.QueryObject()->Fields(0);
            TMyField& row = Q.QueryObject()->Fields(1);
            if (doc.IsNull() || row.IsNull())
                continue;
            day[static_cast<int32_t>(doc.AsInt64())].push_back(static_cast<int32_t>(row.AsInt64()));
        }
        Q.QueryObject()->Close(); // the transaction stays open
        return day;
    }

    const TDatabaseAddress FDatabase;
    const bool FText;
    const QString FSerial;
    bool FReplace = false;
    std::unordered_map<qint64, std::unordered_map<int32_t, std::vector<int32_t>>> FStored;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TReadDocument> FQueue;
    bool FReady = false;
    bool FStopping = false;
    bool FFailed = false;
    std::exception_ptr FError;
};
} // namespace

bool TTvRROInit::ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, false);
}

bool TTvRROInit::ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, true);
}

bool TTvRROInit::DownloadJournal(const QDate& Date1, const QDate& Date2, bool DelExisting, bool Text) {
    FDownloadedDocuments = 0;
    FDownloadedRows = 0;
    if (!CheckSerialForm())
        return false;
    FLastError = FEcr->FindEJRecByDates(Date1, Date2);
    if (!CheckLastError())
        return false;
    const uint32_t first = FEcr->FirstCheckNum();
    const uint32_t last = FEcr->LastCheckNum();
    const QString serial = StoredText(CashSerialText());

    TOperation op(*this, true);
    TJournalWriter writer(FDatabase, Text, serial);
    writer.Start(DelExisting);
    if (last < first) {
        writer.Finish();
        // The register no longer holds the period (or never did): what was stored stays.
        FNotifier.ShowMessage(NothingHeldMessage(Date1, Date2));
        return true;
    }

    int64_t done = 0; // documents whose header the register sent
    const auto body = [&]() -> bool {
        const int64_t total = int64_t(last) - int64_t(first) + 1;
        std::vector<TReadRow> rows;
        for (int64_t number = first; number <= last; ++number) {
            const int32_t docNum = static_cast<int32_t>(number);
            int32_t e = ecrerr::erOK;
            try {
                FLastError = FEcr->ReadCheck(docNum);
                if (FLastError == ecrerr::erFailureAnswer && FEcr->LastCashErrorCode() == "-5000")
                    continue; // the journal holds no such document
                if (!CheckLastError())
                    return false;
                ++done;
                const int32_t percent = TOperation::Percent(done, total);
                const int32_t docNumber = static_cast<int32_t>(FEcr->CheckHeaderRec().DocNumber);
                rows.clear();
                for (;;) {
                    e = Text ? FEcr->ReadTextCheckNext() : FEcr->ReadCheckNext();
                    if (e != ecrerr::erOK)
                        break;
                    const int32_t n = static_cast<int32_t>(rows.size()) + 1;
                    TReadRow row;
                    if (Text) {
                        row.Text = win1251::Decode(FEcr->EjStrAsHex()).left(MaxStoredText);
                        row.Text.replace(QLatin1Char('\''), QLatin1Char('"'));
                        UpdateStatus(QStringLiteral("Чтение записи [%1:%2]").arg(docNumber).arg(n), percent);
                    } else {
                        row.Text = QString::fromLatin1(FEcr->EjStrAsHex().left(MaxStoredText));
                        row.TransSq = static_cast<int16_t>(FEcr->RecBase().SeqOperation);
                        UpdateStatus(
                            QStringLiteral("Чтение записи [%1:%2]: %3").arg(docNumber).arg(n).arg(row.Text.left(10)),
                            percent);
                    }
                    rows.push_back(std::move(row));
                }
            } catch (const EConvertError& err) {
                const QString text = QStringLiteral("Документ %1: %2").arg(docNum).arg(err.Message());
                LogMessage(text);
                throw EConvertError(text);
            }

            if (e != ecrerr::erFailureAnswer) {
                // The document broke off: none of it is stored.
                LogMessage(QStringLiteral("Документ %1 прочитан не полностью: %2")
                               .arg(docNum)
                               .arg(FEcr->GetLastErrorMessage(e)));
                if (LinkFailed(e)) {
                    FLastError = e;
                    CheckLastError();
                    return false;
                }
                continue;
            }

            const TCheckHeaderRec& header = FEcr->CheckHeaderRec();
            TReadDocument document;
            document.SDate = FEcr->CheckHeaderDate();
            document.DocNumber = static_cast<int32_t>(header.DocNumber);
            if (Text) {
                document.Code = CheckTypeCode(header.CheckTypeLetter());
            } else {
                const auto bytes = header.ToBytes();
                document.HeaderHex = BytesToHexString(bytes.data(), TCheckHeaderRec::Size);
            }
            ++FDownloadedDocuments;
            FDownloadedRows += static_cast<int64_t>(rows.size());
            document.Rows = std::move(rows);
            rows.clear();
            writer.Put(std::move(document));
        }
        return true;
    };
    // However the reading ends, the documents read whole are stored.
    try {
        const bool ok = body();
        writer.Finish();
        if (ok && done == 0)
            // Every number of the period answered that the journal holds no such document.
            FNotifier.ShowMessage(NothingHeldMessage(Date1, Date2));
        return ok;
    } catch (...) {
        try {
            writer.Finish();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}

bool TTvRROInit::ClearJournalTable() {
    if (FFilterDataBySerial && !CheckSerialForm())
        return false;
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (FFilterDataBySerial)
        q.ExecuteSQL(QStringLiteral("DELETE FROM Journal WHERE Serial = ?"), {StoredText(CashSerialText())});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM Journal"));
    return true;
}

bool TTvRROInit::ClearTextJournalTable() {
    if (FFilterDataBySerial && !CheckSerialForm())
        return false;
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (FFilterDataBySerial)
        q.ExecuteSQL(QStringLiteral("DELETE FROM JournalText WHERE Serial = ?"), {StoredText(CashSerialText())});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM JournalText"));
    return true;
}

std::unique_ptr<TSalesList> TTvRROInit::GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial) {
    if (Serial.trimmed().isEmpty())
        return std::make_unique<TSalesList>();
    if (!SerialHasRightForm(Serial)) {
        FNotifier.ShowError(WrongSerialMessage(Serial));
        return nullptr;
    }
    TOperation op(*this, false);
    TMyDB& db = op.OpenDB();
    TChecksCreate checks;
    checks.AddConsoleProc = [this](const QString& S) { LogMessage(S); };
    std::unique_ptr<TSalesList> all;
    checks.CreateChecks(&db, Serial, Date1, Date2, all);
    if (checks.SumErrors() > 0)
        FLastError = ecrerr::erSumMismatch;
    else if (FLastError == ecrerr::erSumMismatch)
        // A mismatch found by an earlier rebuild says nothing about this one.
        FLastError = 0;
    return all;
}
