// The sales of a period rebuilt from the stored journal, once, for every front end: the merged
// sales list, the tables the page and the report show, their totals, the receipts whose totals
// disagree and a result code; the journal downloaded first when the sales are the register's; and
// the messages that go with them.
#pragma once

#include "ChecksCreate.h"
#include "JournalDownload.h"
#include "RegisterList.h"
#include "SalesSums.h"
#include "SalesTables.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TJournalAudit;
class TSalesList;
class TSalesRebuild;
class TServiceConnection;
class TServiceContext;

struct TSalesQuery {
    QDate First;
    QDate Last;
    // The registers whose sales are put together, in the order their sections are shown; a blank
    // serial number adds nothing.
    QList<TSalesRegister> Registers;

    // One register known by its serial number alone.
    static QList<TSalesRegister> Single(const QString& Serial) { return {TSalesRegister{QString(), Serial}}; }
};

enum class TSalesCode {
    scSales,   // lines were found
    scNoSales, // nothing sold in the period
    scRefused, // a serial number of the wrong form: nothing was read, the service said why
};

// What the lines of the tables add up to: of one register, or of all (Register empty).
struct TSalesTotal {
    TSalesRegister Register;
    Currency Count;
    Currency Sum;
    Currency RetCount;
    Currency RetSum;
};

struct TSalesResult {
    TSalesCode Code = TSalesCode::scNoSales;
    std::unique_ptr<TSalesList> List; // in group mode; empty, never null
    TSalesTables Tables;
    // The same receipts summed per day, hour and department, for the other views.
    TSalesSums Sums;
    std::vector<TReceiptMismatch> Mismatches;
    // With several registers, the totals of each in the query's order; and the total of all.
    std::vector<TSalesTotal> RegisterTotals;
    TSalesTotal Total;
};

// Whose sales of a period are read, and how.
struct TSalesReadRequest {
    QDate First = {};
    QDate Last = {};
    // Registers of the shop's list: what their polls stored, put together, without a connection.
    QList<TSalesRegister> Registers = {};
    // Without Registers: with Download, the register at the service's address is connected to,
    // its journal of the period downloaded (ReplaceStored: each document's new copy replaces its
    // stored rows) and its sales computed; otherwise those of Serial, or, when that is empty, of
    // the register whose journal row was stored last.
    bool Download = false;
    bool ReplaceStored = true;
    QString Serial = {};
};

// Why the sales were not computed; the service has shown the reason to the user.
enum class TSalesReadFailure {
    sfNone,
    sfNoConnection, // the register did not answer
    sfDownload,     // the journal's download failed
    sfRefused,      // a serial number of the wrong form: nothing was read
};

struct TSalesReadResult {
    TSalesReadFailure Failure = TSalesReadFailure::sfNone;
    // What the download stored (nothing was downloaded without Download).
    TJournalDownloadResult Downloaded;
    // Whose sales: the registers asked for, or the one register by the serial number it answered,
    // was named by or stored last.
    QList<TSalesRegister> Registers;
    TSalesResult Sales;
    // A line per day of the period a download did not read whole: its figures may lack documents
    // ("ЭККА «Касса 1», 05.03.2024: день загружен не полностью (до документа 1203)").
    QStringList IncompleteDays;
    explicit operator bool() const { return Failure == TSalesReadFailure::sfNone; }
};

namespace salesmessages {
inline const QString NoSales = QStringLiteral("На данную дату нет продаж.");
inline const QString SumMismatch =
    QStringLiteral("В некоторых чеках обнаружено несовпадение сумм. Обратитесь к разработчику.");
// How many receipts a warning lists before "и ещё N".
constexpr int ListedMismatches = 10;
// SumMismatch followed by a line per receipt: its number, the sum of its lines and its recorded
// total; after Listed receipts the rest is counted ("и ещё 3"). When the sales are of several
// Registers, each line names the receipt's register first.
QString SumMismatchText(const std::vector<TReceiptMismatch>& Mismatches, int Listed = ListedMismatches,
                        const QList<TSalesRegister>& Registers = {});
// One receipt's line of that text: "Чек № 6: по строкам 3.00, итог чека 3.01"; with several
// registers "ЭККА "Касса 2", чек № 6: по строкам 3.00, итог чека 3.01".
QString MismatchLine(const TReceiptMismatch& M, const QList<TSalesRegister>& Registers = {});
// The period as the report's title and the messages name it: one day, or "first - last".
QString PeriodText(const QDate& First, const QDate& Last);
} // namespace salesmessages

// The registers of the list as the sales know them: their names and the serial numbers their
// polls learnt (kept in the data folder DataDir). A register never polled has no serial number
// yet and is named in Unknown instead.
QList<TSalesRegister> SalesRegisters(const QList<TRegisterEntry>& List, const QString& DataDir,
                                     QStringList* Unknown = nullptr);
// "ЭККА "Касса 2" еще не опрашивался: его серийный номер неизвестен, продаж по нему нет."
QString UnknownSerialText(const QString& Name);

class TSales {
public:
    TSales(TServiceContext& Context, TServiceConnection& Link, TJournalDownload& Journal, TSalesRebuild& Rebuild,
           TJournalAudit& Audit)
        : C(Context), FLink(Link), FJournal(Journal), FRebuild(Rebuild), FAudit(Audit) {}

    // The sales of the query's registers and period rebuilt from the journal stored in the
    // service's database. A serial number of the wrong form is shown by the service and gives
    // scRefused with an empty list. Database and journal errors are raised as the rebuild raises
    // them.
    TSalesResult Compute(const TSalesQuery& Query);
    // The sales of the request, as "Прочитать продажи" reads them: downloaded first when asked,
    // then computed, with the days the downloads did not read whole. The status says what the
    // service is busy with. A stop (ECancelled) ends the connection and is raised; what the
    // download read before it is stored.
    TSalesReadResult Read(const TSalesReadRequest& Request);

private:
    TServiceContext& C;
    TServiceConnection& FLink;
    TJournalDownload& FJournal;
    TSalesRebuild& FRebuild;
    TJournalAudit& FAudit;
};
