// The register's electronic journal into the local database, document by document: its records
// into JOURNAL, its printed lines into JOURNALTEXT.
#include "JournalDownload.h"

#include "CancelOnStop.h"
#include "ChecksCreate.h"
#include "Clock.h"
#include "EDatabaseError.h"
#include "EcrErrors.h"
#include "FirebirdEnvironment.h"
#include "JournalDays.h"
#include "JournalRowSource.h"
#include "Notifier.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"
#include "StoringQueue.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TTransactionContext.h"
#include "Talvora25Ecr.h"
#include "TransString.h"
#include "Win1251.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Rows keep at most this many characters of a record or line.
constexpr int MaxStoredText = 240;
// Documents read whole are committed together at most this long after the first of them.
constexpr int CommitIntervalMs = 500;

// Rows are stored by their whole identity: register, day, document and row number.
const QString RowKey = QStringLiteral("(Serial = ?) AND (SDate = ?) AND (%1 = ?) AND (DocNum = ?)");

// The statements that keep one table's rows of a document: the journal's records (numbered
// RecNum, with the operation number in TRANSSQ) or its printed lines (numbered StrNum, with the
// document's type code in CHECKTYPE).
struct TRowTable {
    QString Select; // DocNum, number, TransString, extra value of a day
    QString Insert; // Serial, SDate, number, TransString, extra value, DocNum
    QString Update; // TransString, extra value, then the key
    QString Delete; // the key
};

TRowTable RowTable(bool Text) {
    const QString table = Text ? QStringLiteral("JOURNALTEXT") : QStringLiteral("JOURNAL");
    const QString number = Text ? QStringLiteral("StrNum") : QStringLiteral("RecNum");
    const QString extra = Text ? QStringLiteral("CHECKTYPE") : QStringLiteral("TRANSSQ");
    const QString key = RowKey.arg(number);
    return {QStringLiteral("SELECT DocNum, %1, TransString, %2 FROM %3 WHERE (Serial = ?) AND (SDate = ?)")
                .arg(number, extra, table),
            QStringLiteral("INSERT INTO %1 (SERIAL, SDate, %2, TransString, %3, DocNum) VALUES (?, ?, ?, ?, ?, ?)")
                .arg(table, number, extra),
            QStringLiteral("UPDATE %1 SET TransString = ?, %2 = ? WHERE %3").arg(table, extra, key),
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, key)};
}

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

// A document read whole, waiting to be stored; or, Broken, a document of that day whose reading
// broke off and that is left out.
struct TReadDocument {
    QDate SDate;
    int32_t DocNumber = 0;
    int32_t Code = 0;  // receipt texts: the type code of the document
    QString HeaderHex; // records: row 0
    std::vector<TReadRow> Rows;
    bool Broken = false;
};

// How a stored document stands against its own total: checked (or its rows could not be read),
// and the mismatch when it disagrees.
struct TDocumentCheck {
    bool Checked = false;
    std::optional<TReceiptMismatch> Mismatch;
};

// Rebuilds one document from its rows (row 0 the header) and compares it with its total check.
TDocumentCheck CheckDocument(const QString& Serial, int32_t DocNum, std::vector<TJournalRowData> Rows) {
    TDocumentCheck check;
    TJournalRowList rows(std::move(Rows));
    TChecksCreate checks;
    try {
        checks.Rebuild(rows, Serial);
    } catch (const EConvertError&) {
        return check; // left to a pass over the stored journal to name
    }
    check.Checked = true;
    for (const TReceiptMismatch& m : checks.Mismatches())
        if (!check.Mismatch) {
            check.Mismatch = m;
            check.Mismatch->DocNumber = static_cast<uint32_t>(DocNum);
        }
    return check;
}

// What one row of a document holds besides its key: its text and its operation number (records)
// or the document's type code (printed lines). A null text or number stays null.
struct TRowValue {
    int32_t Number = 0;
    QVariant Text;
    QVariant Extra;
    bool SameContent(const TRowValue& Other) const {
        return Text.isNull() == Other.Text.isNull() && Extra.isNull() == Other.Extra.isNull() &&
               Text.toString() == Other.Text.toString() && Extra.toLongLong() == Other.Extra.toLongLong();
    }
};

// What a download leaves of a day: JOURNAL_DAYS, and for the records the day's mismatches.
const QString DayRecordText =
    QStringLiteral("UPDATE OR INSERT INTO JOURNAL_DAYS (SERIAL, SDATE, TEXTS, COMPLETE, LASTDOC, BROKENDOC, CHECKED, "
                   "STORED) VALUES (?, ?, ?, ?, ?, ?, ?, ?) MATCHING (SERIAL, SDATE, TEXTS)");
const QString DayMismatchesDeleteText = QStringLiteral("DELETE FROM JOURNAL_MISMATCHES WHERE SERIAL = ? AND SDATE = ?");
const QString DayMismatchInsertText =
    QStringLiteral("INSERT INTO JOURNAL_MISMATCHES (SERIAL, SDATE, DOCNUM, REBUILT, RECORDED) VALUES (?, ?, ?, ?, ?)");

// The statements of the writer on one transaction of its own. A statement is prepared the first
// time a transaction uses it and kept until the transaction ends.
class TRowStatements {
public:
    TRowStatements(TMyDB& Db, bool Text) : FDb(Db), FTable(RowTable(Text)), FTransaction(&Db, false) {}
    ~TRowStatements() { Rollback(); }
    TRowStatements(const TRowStatements&) = delete;
    TRowStatements& operator=(const TRowStatements&) = delete;

    bool Active() const { return FTransaction.Active(); }
    void Commit() {
        Reset();
        FTransaction.Commit();
    }
    void Rollback() {
        Reset();
        FTransaction.Rollback();
    }

    // The rows a day of the register has stored, by document.
    void ReadDay(const QString& Serial, const QDate& Day, std::unordered_map<int32_t, std::vector<TRowValue>>& Docs) {
        QSqlQuery& q = Run(sqSelect, FTable.Select, {Serial, Day});
        while (q.next()) {
            if (q.isNull(0) || q.isNull(1))
                continue;
            Docs[q.value(0).toInt()].push_back({q.value(1).toInt(), q.value(2), q.value(3)});
        }
        if (q.lastError().isValid())
            Fail(q);
        q.finish();
    }
    void Insert(const QString& Serial, const QDate& Day, int32_t DocNum, const TRowValue& Row) {
        Run(sqInsert, FTable.Insert, {Serial, Day, Row.Number, Row.Text, Row.Extra, DocNum});
    }
    void Update(const QString& Serial, const QDate& Day, int32_t DocNum, const TRowValue& Row) {
        Run(sqUpdate, FTable.Update, {Row.Text, Row.Extra, Serial, Day, Row.Number, DocNum});
    }
    void Delete(const QString& Serial, const QDate& Day, int32_t DocNum, int32_t Number) {
        Run(sqDelete, FTable.Delete, {Serial, Day, Number, DocNum});
    }
    // The day's record, and with Mismatches (of a checked day of records) its mismatches alone.
    void RecordDay(const TJournalDay& D, const std::vector<TReceiptMismatch>* Mismatches) {
        const QVariant none(QMetaType::fromType<int>());
        Run(sqDay, DayRecordText,
            {D.Serial, D.Day, D.Texts ? 1 : 0, D.Complete ? 1 : 0, D.LastDoc >= 0 ? QVariant(D.LastDoc) : none,
             D.BrokenDoc >= 0 ? QVariant(D.BrokenDoc) : none, D.Checked ? 1 : 0, CurrentDateTime()});
        if (D.Texts)
            return;
        Run(sqDayClear, DayMismatchesDeleteText, {D.Serial, D.Day});
        if (Mismatches)
            for (const TReceiptMismatch& m : *Mismatches)
                Run(sqDayMismatch, DayMismatchInsertText,
                    {D.Serial, D.Day, static_cast<qint64>(m.DocNumber), qint64(m.Rebuilt.Raw()),
                     qint64(m.Recorded.Raw())});
    }

private:
    enum TWhich { sqSelect, sqInsert, sqUpdate, sqDelete, sqDay, sqDayClear, sqDayMismatch, sqCount };

    [[noreturn]] void Fail(const QSqlQuery& Q) const {
        throw EDatabaseError(QStringLiteral("Ошибка выполнения запроса (база данных %1)").arg(FDb.Location()),
                             EngineMessage(Q.lastError()));
    }
    QSqlQuery& Run(TWhich Which, const QString& Text, std::initializer_list<QVariant> Values) {
        if (!FTransaction.Active())
            FTransaction.StartTransaction();
        std::unique_ptr<QSqlQuery>& q = FQueries[Which];
        if (!q) {
            // The statement binds the transaction that is active when it is prepared.
            auto fresh = std::make_unique<QSqlQuery>(FTransaction.Connection());
            fresh->setForwardOnly(true);
            if (!fresh->prepare(Text))
                throw EDatabaseError(QStringLiteral("Ошибка в запросе (база данных %1)").arg(FDb.Location()),
                                     EngineMessage(fresh->lastError()));
            q = std::move(fresh);
        }
        int i = 0;
        for (const QVariant& v : Values)
            q->bindValue(i++, v);
        bool ok = false;
        {
            const TRunningStatement running;
            ok = q->exec();
        }
        if (!ok)
            Fail(*q);
        return *q;
    }
    void Reset() {
        for (auto& q : FQueries)
            q.reset();
    }

    TMyDB& FDb;
    const TRowTable FTable;
    TTransactionContext FTransaction;
    std::unique_ptr<QSqlQuery> FQueries[sqCount];
};

// Stores the documents of a download on a thread and a connection of its own, so that the
// register's next answers are awaited while the database works. Documents are committed in
// groups; whatever way the download ends, Finish commits every document handed over. A database
// error stops the storing and reaches the downloading thread at its next Put or at Finish.
// The rows a day has stored are read once, when its first document comes: a row the new copy has
// unchanged is left alone, a changed one is updated where it is, a new one added. Replacing, a
// document's stored rows that its new copy does not have are deleted in the same transaction as
// the new copy is written, so a stored document is either its old copy or the whole new one,
// whenever the download ends or the process stops; documents the download does not bring are
// never touched.
class TJournalWriter {
public:
    TJournalWriter(const TDatabaseAddress& Database, bool Text, const QString& Serial)
        : FDatabase(Database), FText(Text), FSerial(Serial),
          FQueue({0, 1, 0, [] {
                      throw EConvertError(QStringLiteral("Запись журнала в базу данных остановлена после ошибки"));
                  }}) {}
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // Opens the connection; returns when done. Raises the database's error. Replace: each
    // document handed over replaces that document's stored rows; otherwise rows are updated
    // or added and none deleted.
    void Start(bool Replace) {
        FReplace = Replace;
        FQueue.Start([this] { Run(); });
    }
    // The writer takes what has gathered when it is done with what it had.
    void Put(TReadDocument&& Document) { FQueue.Put(std::move(Document)); }
    // Stores and commits what was handed over, then ends the thread. Raises the database's error.
    // Whole: the period was read to its end; otherwise its reading stopped at CutDay (invalid: the
    // day of the last document handed over), which is recorded incomplete.
    void Finish(bool Whole = false, const QDate& CutDay = QDate()) {
        FCutDay = CutDay;
        FQueue.Finish(Whole);
    }

private:
    using TStoredDocs = std::unordered_map<int32_t, std::vector<TRowValue>>;
    struct TStoredDay {
        qint64 Key = 0;
        QDate Day;
        TStoredDocs Docs;
        std::unordered_set<int32_t> Written; // the documents of the day this download stored
        // Records: how each document stored stands against its total.
        std::unordered_map<int32_t, TDocumentCheck> Checks;
        qint64 BrokenDoc = -1; // the first document of the day left out
    };

    void Run() {
        const std::unique_ptr<TMyDB> connection = OpenConnection(FDatabase);
        TMyDB& db = *connection;
        TRowStatements statements(db, FText);
        FQueue.Ready();
        QElapsedTimer groupAge;
        std::deque<TReadDocument> taken;
        while (FQueue.Take(taken)) {
            for (; !taken.empty(); taken.pop_front()) {
                try {
                    if (taken.front().Broken)
                        NoteBroken(statements, taken.front());
                    else
                        Store(statements, taken.front());
                } catch (...) {
                    // Nothing of the open group can be trusted any more.
                    statements.Rollback();
                    throw;
                }
                if (!groupAge.isValid())
                    groupAge.start();
                if (groupAge.elapsed() >= CommitIntervalMs) {
                    statements.Commit();
                    groupAge.invalidate();
                }
            }
        }
        try {
            CloseDays(statements, FQueue.Whole());
        } catch (...) {
            statements.Rollback();
            throw;
        }
        statements.Commit();
    }

    // A document of the day left out: the day is not complete.
    void NoteBroken(TRowStatements& S, const TReadDocument& D) {
        TStoredDay& day = StoredDay(S, D.SDate);
        if (day.BrokenDoc < 0)
            day.BrokenDoc = D.DocNumber;
    }

    // The days still open are recorded: complete, unless the reading stopped before the period's
    // end; then the day it stopped at is not.
    void CloseDays(TRowStatements& S, bool Whole) {
        QDate cut;
        if (!Whole) {
            cut = FCutDay.isValid() ? FCutDay : FLastDay;
            if (cut.isValid())
                StoredDay(S, cut);
        }
        for (TStoredDay& d : FDays)
            CloseDay(S, d, d.Day != cut);
        FDays.clear();
    }

    // Records what this download left of the day: whether it was read to its end, its last stored
    // document, a document left out; and for the records, the documents that disagree with their
    // totals, the stored documents this download did not bring checked from their stored rows.
    void CloseDay(TRowStatements& S, TStoredDay& Day, bool Complete) {
        TJournalDay record;
        record.Serial = FSerial;
        record.Day = Day.Day;
        record.Texts = FText;
        record.Complete = Complete;
        record.BrokenDoc = Day.BrokenDoc;
        for (const int32_t d : Day.Written)
            record.LastDoc = std::max<qint64>(record.LastDoc, d);
        for (const auto& [docNum, rows] : Day.Docs)
            record.LastDoc = std::max<qint64>(record.LastDoc, docNum);
        if (FText) {
            S.RecordDay(record, nullptr);
            return;
        }
        for (auto& [docNum, rows] : Day.Docs)
            if (!Day.Checks.count(docNum))
                Day.Checks[docNum] = CheckDocument(FSerial, docNum, StoredRows(docNum, rows));
        record.Checked = true;
        std::vector<TReceiptMismatch> mismatches;
        for (const auto& [docNum, check] : Day.Checks) {
            record.Checked = record.Checked && check.Checked;
            if (check.Mismatch)
                mismatches.push_back(*check.Mismatch);
        }
        std::sort(mismatches.begin(), mismatches.end(),
                  [](const TReceiptMismatch& a, const TReceiptMismatch& b) { return a.DocNumber < b.DocNumber; });
        S.RecordDay(record, &mismatches);
    }

    // A stored document's rows in their order, as the rebuilding reads them.
    static std::vector<TJournalRowData> StoredRows(int32_t DocNum, std::vector<TRowValue> Rows) {
        std::sort(Rows.begin(), Rows.end(), [](const TRowValue& a, const TRowValue& b) { return a.Number < b.Number; });
        std::vector<TJournalRowData> rows;
        rows.reserve(Rows.size());
        for (const TRowValue& r : Rows)
            rows.push_back({DocNum, r.Number, r.Text.toString()});
        return rows;
    }

    // Row N of the new copy of D: row 0 is the header (records: the header's bytes; printed
    // lines: no text), rows 1 on the records or lines.
    TRowValue NewRow(const TReadDocument& D, std::size_t N) const {
        if (N == 0)
            return FText ? TRowValue{0, QVariant(QMetaType::fromType<QString>()), D.Code}
                         : TRowValue{0, D.HeaderHex, -1};
        const TReadRow& r = D.Rows[N - 1];
        return {static_cast<int32_t>(N), r.Text, FText ? D.Code : r.TransSq};
    }

    void Store(TRowStatements& S, const TReadDocument& D) {
        TStoredDay& day = StoredDay(S, D.SDate);
        // A document is stored once a download: its stored rows are let go once it is, so that
        // the rows kept shrink as the day goes by. A number the register sends again finds the
        // day read anew, with what this download wrote.
        if (!day.Written.insert(D.DocNumber).second) {
            day.Docs.clear();
            day.Written = {D.DocNumber};
            day.Checks.clear();
            S.ReadDay(FSerial, D.SDate, day.Docs);
        }
        std::vector<TRowValue> stored;
        if (const auto held = day.Docs.find(D.DocNumber); held != day.Docs.end()) {
            stored = std::move(held->second);
            day.Docs.erase(held);
        }
        const std::size_t count = D.Rows.size() + 1;
        // Where each row of the new copy stands among the stored ones.
        std::vector<int> at(count, -1);
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (stored[i].Number >= 0 && static_cast<std::size_t>(stored[i].Number) < count)
                at[static_cast<std::size_t>(stored[i].Number)] = static_cast<int>(i);
        for (std::size_t n = 0; n < count; ++n) {
            const TRowValue row = NewRow(D, n);
            if (at[n] < 0)
                S.Insert(FSerial, D.SDate, D.DocNumber, row);
            else if (!stored[static_cast<std::size_t>(at[n])].SameContent(row))
                S.Update(FSerial, D.SDate, D.DocNumber, row);
        }
        std::vector<TRowValue> kept; // the stored rows beyond the new copy that stay
        for (const TRowValue& old : stored) {
            if (old.Number >= 0 && static_cast<std::size_t>(old.Number) < count)
                continue;
            if (FReplace)
                S.Delete(FSerial, D.SDate, D.DocNumber, old.Number);
            else
                kept.push_back(old);
        }
        FLastDay = D.SDate;
        if (FText)
            return;
        std::vector<TRowValue> now;
        now.reserve(count + kept.size());
        for (std::size_t n = 0; n < count; ++n)
            now.push_back(NewRow(D, n));
        now.insert(now.end(), kept.begin(), kept.end());
        day.Checks[D.DocNumber] = CheckDocument(FSerial, D.DocNumber, StoredRows(D.DocNumber, std::move(now)));
    }

    // The rows each document of the day has stored, less those of the documents stored since.
    // Documents come in the order of their numbers, so of a long period only the day being
    // stored and the one before are kept.
    TStoredDay& StoredDay(TRowStatements& S, const QDate& Day) {
        const qint64 key = Day.toJulianDay();
        for (TStoredDay& d : FDays)
            if (d.Key == key)
                return d;
        if (FDays.size() >= 2) {
            // The download has gone on past the day.
            CloseDay(S, FDays.front(), true);
            FDays.erase(FDays.begin());
        }
        FDays.push_back({key, Day, {}, {}, {}, -1});
        S.ReadDay(FSerial, Day, FDays.back().Docs);
        return FDays.back();
    }

    const TDatabaseAddress FDatabase;
    const bool FText;
    const QString FSerial;
    bool FReplace = false;
    std::vector<TStoredDay> FDays;
    QDate FLastDay; // the day of the last document stored
    QDate FCutDay;  // set before the storing thread is told to end
    // Last: its thread ends before the members it uses go.
    TStoringQueue<TReadDocument> FQueue;
};
} // namespace

TJournalDownloadResult TJournalDownload::ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, false);
}

TJournalDownloadResult TJournalDownload::ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, true);
}

TJournalDownloadResult TJournalDownload::DownloadJournal(const QDate& Date1, const QDate& Date2, bool DelExisting,
                                                         bool Text) {
    TJournalDownloadResult R;
    if (!C.CheckSerialForm())
        return R;
    C.LastError = C.Ecr->FindEJRecByDates(Date1, Date2);
    if (!FLink.CheckLastError())
        return R;
    const uint32_t first = C.Ecr->FirstCheckNum();
    const uint32_t last = C.Ecr->LastCheckNum();
    const QString serial = C.StoredText(C.CashSerialText());

    TOperation op(C, true);
    TJournalWriter writer(C.Database, Text, serial);
    writer.Start(DelExisting);
    if (last < first) {
        writer.Finish(true);
        // The register no longer holds the period (or never did): what was stored stays.
        C.Notifier.ShowMessage(NothingHeldMessage(Date1, Date2));
        R.Ok = true;
        return R;
    }

    int64_t done = 0; // documents whose header the register sent
    QDate reading;    // the day of the document being read
    bool whole = false;
    const auto body = [&]() -> bool {
        const int64_t total = int64_t(last) - int64_t(first) + 1;
        std::vector<TReadRow> rows;
        for (int64_t number = first; number <= last; ++number) {
            const int32_t docNum = static_cast<int32_t>(number);
            int32_t e = ecrerr::erOK;
            try {
                C.LastError = C.Ecr->ReadCheck(docNum);
                if (C.LastError == ecrerr::erFailureAnswer && C.Ecr->LastCashErrorCode() == "-5000")
                    continue; // the journal holds no such document
                if (!FLink.CheckLastError())
                    return false;
                ++done;
                C.ReportItems(done, total);
                reading = C.Ecr->CheckHeaderDate();
                const int32_t percent = TOperation::Percent(done, total);
                const int32_t docNumber = static_cast<int32_t>(C.Ecr->CheckHeaderRec().DocNumber);
                rows.clear();
                for (;;) {
                    e = Text ? C.Ecr->ReadTextCheckNext() : C.Ecr->ReadCheckNext();
                    if (e != ecrerr::erOK)
                        break;
                    const int32_t n = static_cast<int32_t>(rows.size()) + 1;
                    TReadRow row;
                    if (Text) {
                        row.Text = win1251::Decode(C.Ecr->EjStrAsHex()).left(MaxStoredText);
                        row.Text.replace(QLatin1Char('\''), QLatin1Char('"'));
                        C.UpdateStatus(QStringLiteral("Чтение записи [%1:%2]").arg(docNumber).arg(n), percent);
                    } else {
                        row.Text = QString::fromLatin1(C.Ecr->EjStrAsHex().left(MaxStoredText));
                        row.TransSq = static_cast<int16_t>(C.Ecr->RecBase().SeqOperation);
                        C.UpdateStatus(
                            QStringLiteral("Чтение записи [%1:%2]: %3").arg(docNumber).arg(n).arg(row.Text.left(10)),
                            percent);
                    }
                    rows.push_back(std::move(row));
                }
            } catch (const EConvertError& err) {
                const QString text = QStringLiteral("Документ %1: %2").arg(docNum).arg(err.Message());
                C.LogMessage(text);
                throw EConvertError(text);
            }

            if (e != ecrerr::erFailureAnswer) {
                // The document broke off: none of it is stored.
                C.LogMessage(QStringLiteral("Документ %1 прочитан не полностью: %2")
                                 .arg(docNum)
                                 .arg(C.Ecr->GetLastErrorMessage(e)));
                if (FLink.LinkFailed(e)) {
                    C.LastError = e;
                    FLink.CheckLastError();
                    return false;
                }
                // The day lacks this document: it is recorded so.
                TReadDocument broken;
                broken.SDate = reading;
                broken.DocNumber = static_cast<int32_t>(C.Ecr->CheckHeaderRec().DocNumber);
                broken.Broken = true;
                writer.Put(std::move(broken));
                continue;
            }

            const TCheckHeaderRec& header = C.Ecr->CheckHeaderRec();
            TReadDocument document;
            document.SDate = C.Ecr->CheckHeaderDate();
            document.DocNumber = static_cast<int32_t>(header.DocNumber);
            if (Text) {
                document.Code = CheckTypeCode(header.CheckTypeLetter());
            } else {
                const auto bytes = header.ToBytes();
                document.HeaderHex = BytesToHexString(bytes.data(), TCheckHeaderRec::Size);
            }
            ++R.Documents;
            R.Rows += static_cast<int64_t>(rows.size());
            document.Rows = std::move(rows);
            rows.clear();
            writer.Put(std::move(document));
        }
        whole = true;
        return true;
    };
    // However the reading ends, the documents read whole are stored, and the day it stopped at is
    // recorded incomplete.
    R.Ok = FinishAfter(body, [&] { writer.Finish(whole, reading); });
    if (R.Ok && done == 0)
        // Every number of the period answered that the journal holds no such document.
        C.Notifier.ShowMessage(NothingHeldMessage(Date1, Date2));
    return R;
}

bool TJournalDownload::ClearJournalTable() {
    return ClearTable(QStringLiteral("Journal"));
}

bool TJournalDownload::ClearTextJournalTable() {
    return ClearTable(QStringLiteral("JournalText"));
}

bool TJournalDownload::ClearTable(const QString& Table) {
    if (C.FilterDataBySerial && !C.CheckSerialForm())
        return false;
    TOperation op(C, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    // What the downloads recorded of the days goes with their rows.
    const bool texts = Table.compare(QLatin1String("JournalText"), Qt::CaseInsensitive) == 0;
    QStringList statements{QStringLiteral("DELETE FROM %1").arg(Table),
                           QStringLiteral("DELETE FROM JOURNAL_DAYS WHERE TEXTS = %1").arg(texts ? 1 : 0)};
    if (!texts)
        statements << QStringLiteral("DELETE FROM JOURNAL_MISMATCHES");
    for (const QString& statement : statements) {
        if (C.FilterDataBySerial)
            q.ExecuteSQL(statement + (statement.contains(QLatin1String(" WHERE "))
                                          ? QStringLiteral(" AND Serial = ?")
                                          : QStringLiteral(" WHERE Serial = ?")),
                         {C.StoredText(C.CashSerialText())});
        else
            q.ExecuteSQL(statement);
    }
    return true;
}
