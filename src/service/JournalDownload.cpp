// The register's electronic journal into the local database, document by document: its records
// into JOURNAL, its printed lines into JOURNALTEXT; and the sales rebuilt from stored records.
#include "TvRROInit.h"

#include "ChecksCreate.h"
#include "EcrErrors.h"
#include "SalesList.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"
#include "Talvora25Ecr.h"
#include "TransString.h"
#include "Win1251.h"

#include <vector>

namespace {

// Rows keep at most this many characters of a record or line.
constexpr int MaxStoredText = 240;
// Rebuilt receipts whose totals disagreed with the register's.
constexpr int32_t SumMismatchError = 101;

const QString DeleteJournalRange =
    QStringLiteral("DELETE FROM JOURNAL WHERE (SDate >= ?) AND (SDATE <= ?) AND (Serial = ?)");
const QString DeleteTextRange =
    QStringLiteral("DELETE FROM JOURNALTEXT WHERE (SDate >= ?) AND (SDATE <= ?) AND (Serial = ?)");
const QString UpsertJournalRow =
    QStringLiteral("UPDATE OR INSERT INTO Journal (SERIAL, SDate, RecNum, TransString, TRANSSQ, DocNum) VALUES "
                   "(?, ?, ?, ?, ?, ?) MATCHING (Serial, SDate, RecNum, DocNum)");
const QString UpsertTextHeader =
    QStringLiteral("UPDATE OR INSERT INTO JOURNALTEXT (SERIAL, SDate, StrNum, DocNum, CHECKTYPE) VALUES "
                   "(?, ?, ?, ?, ?) MATCHING (Serial, SDate, StrNum, DocNum)");
const QString UpsertTextLine =
    QStringLiteral("UPDATE OR INSERT INTO JOURNALTEXT (SERIAL, SDate, StrNum, TransString, DocNum, CHECKTYPE) VALUES "
                   "(?, ?, ?, ?, ?, ?) MATCHING (Serial, SDate, StrNum, DocNum)");

QString DateText(const QDate& D) {
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

// One record or printed line of the document being read.
struct TReadRow {
    QString Text;
    int32_t TransSq = 0;
};

// The exchange with the register cannot go on: no answer, or no connection any more.
bool ExchangeLost(int32_t Result, const TTalvora25Ecr& Ecr) {
    return Result == ecrerr::erTimeout || Result == ecrerr::erNotConnected || !Ecr.SocketConnected();
}

} // namespace

bool TTvRROInit::ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, false);
}

bool TTvRROInit::ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    return DownloadJournal(Date1, Date2, DelExisting, true);
}

bool TTvRROInit::DownloadJournal(const QDate& Date1, const QDate& Date2, bool DelExisting, bool Text) {
    FLastError = FEcr->FindEJRecByDates(Date1, Date2);
    if (!CheckLastError())
        return false;
    const uint32_t first = FEcr->FirstCheckNum();
    const uint32_t last = FEcr->LastCheckNum();
    const QString serial = StoredText(CashSerialText());

    TOperation op(*this, true);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    // Statements are committed by hand: the range deletion on its own, then each document whole.
    q.SetAutoCommit(false);
    TMyTransaction* transaction = q.Transaction();
    const auto commit = [&] {
        if (transaction->Active())
            transaction->Commit();
    };

    if (DelExisting) {
        q.ExecuteSQL(Text ? DeleteTextRange : DeleteJournalRange, {Date1, Date2, serial});
        commit();
        if (!Text)
            LogMessage(QStringLiteral("DE: DELETE FROM JOURNAL WHERE (SDate >= '%1') AND (SDATE <= '%2') AND "
                                      "(Serial = '%3')")
                           .arg(DateText(Date1), DateText(Date2), serial));
    }
    if (last < first)
        return true;

    const int64_t total = int64_t(last) - int64_t(first) + 1;
    int64_t done = 0;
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
            if (ExchangeLost(e, *FEcr)) {
                FLastError = e;
                CheckLastError();
                return false;
            }
            continue;
        }

        const TCheckHeaderRec& header = FEcr->CheckHeaderRec();
        const QDate sdate = FEcr->CheckHeaderDate();
        const int32_t docNumber = static_cast<int32_t>(header.DocNumber);
        try {
            if (Text) {
                const int code = CheckTypeCode(header.CheckTypeLetter());
                q.ExecuteSQL(UpsertTextHeader, {serial, sdate, 0, docNumber, code});
                for (std::size_t i = 0; i < rows.size(); ++i)
                    q.ExecuteSQL(UpsertTextLine,
                                 {serial, sdate, static_cast<int32_t>(i + 1), rows[i].Text, docNumber, code});
            } else {
                const auto bytes = header.ToBytes();
                q.ExecuteSQL(UpsertJournalRow, {serial, sdate, 0, BytesToHexString(bytes.data(), TCheckHeaderRec::Size),
                                                -1, docNumber});
                for (std::size_t i = 0; i < rows.size(); ++i)
                    q.ExecuteSQL(UpsertJournalRow, {serial, sdate, static_cast<int32_t>(i + 1), rows[i].Text,
                                                    rows[i].TransSq, docNumber});
            }
            commit();
        } catch (...) {
            if (transaction->Active())
                transaction->Rollback();
            throw;
        }
    }
    return true;
}

void TTvRROInit::ClearJournalTable() {
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (FFilterDataBySerial)
        q.ExecuteSQL(QStringLiteral("DELETE FROM Journal WHERE Serial = ?"), {StoredText(CashSerialText())});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM Journal"));
}

void TTvRROInit::ClearTextJournalTable() {
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (FFilterDataBySerial)
        q.ExecuteSQL(QStringLiteral("DELETE FROM JournalText WHERE Serial = ?"), {StoredText(CashSerialText())});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM JournalText"));
}

std::unique_ptr<TSalesList> TTvRROInit::GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial) {
    if (Serial.trimmed().isEmpty())
        return std::make_unique<TSalesList>();
    TOperation op(*this, false);
    TMyDB& db = op.OpenDB();
    TChecksCreate checks;
    checks.AddConsoleProc = [this](const QString& S) { LogMessage(S); };
    std::unique_ptr<TSalesList> all;
    checks.CreateChecks(&db, Serial, Date1, Date2, all);
    if (checks.SumErrors() > 0)
        FLastError = SumMismatchError;
    return all;
}
