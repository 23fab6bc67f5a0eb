// The sales of a period rebuilt from the stored journal, once, for every front end: the merged
// sales list, the tables the page and the report show, the receipts whose totals disagree and a
// result code; and the messages that go with them.
#pragma once

#include "ChecksCreate.h"
#include "RegisterList.h"
#include "SalesSums.h"
#include "SalesTables.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSalesList;
class TTvRROInit;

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

struct TSalesResult {
    TSalesCode Code = TSalesCode::scNoSales;
    std::unique_ptr<TSalesList> List; // in group mode; empty, never null
    TSalesTables Tables;
    // The same receipts summed per day, hour and department, for the other views.
    TSalesSums Sums;
    std::vector<TReceiptMismatch> Mismatches;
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

// The sales of the query's registers and period rebuilt from the journal stored in the service's
// database. A serial number of the wrong form is shown by the service and gives scRefused with an
// empty list. Database and journal errors are raised as the rebuild raises them.
TSalesResult ComputeSales(TTvRROInit& Service, const TSalesQuery& Query);
