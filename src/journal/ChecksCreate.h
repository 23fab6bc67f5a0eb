// Rebuilds the receipts of one register and period from the stored journal rows and merges their
// lines into the sales of the period, per article code and shift.
#pragma once

#include "CheckHeaderRec.h"
#include "JournalRecords.h"
#include "JournalRowSource.h"
#include "SalesList.h"
#include "TillEvents.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TMyDB;

// A receipt whose lines add up to another total than the one the register recorded.
struct TReceiptMismatch {
    QString Serial;
    uint32_t DocNumber = 0;
    Currency Rebuilt;  // the sum of its lines
    Currency Recorded; // the receipt's total
    bool operator==(const TReceiptMismatch&) const = default;
};

using TAddConsoleProc = std::function<void(const QString& S)>;
using TStatusUpdateFunc = std::function<bool(const QString& StrStatus)>;
// A receipt as it is merged into the sales of the period: its header and its lines (returns under
// the article code negated), after its voids, discounts and markups.
using TReceiptProc = std::function<void(const TCheckHeaderRec& Header, const TSalesList& Lines)>;

class TChecksCreate {
public:
    // Reads the rows of the register CashSerial dated ADate1 to ADate2 (both included) through DB
    // and hands the sales of the period to AllSales. Always returns 0. A row that cannot be read
    // ends the pass with EJournalRowError and AllSales stays empty; database errors reach the
    // caller unchanged.
    int CreateChecks(TMyDB& DB, const QString& CashSerial, const QDate& ADate1, const QDate& ADate2,
                     std::unique_ptr<TSalesList>& AllSales);
    // The same pass over rows already in document and record order.
    std::unique_ptr<TSalesList> Rebuild(IJournalRowSource& rows, const QString& CashSerial);

    void AddToConsole(const QString& S) const;

    // Receipts of the last pass whose rebuilt total disagreed with the register's.
    int SumErrors() const { return FSumErrors; }
    // Those receipts, in the order of the pass.
    const std::vector<TReceiptMismatch>& Mismatches() const { return FMismatches; }

    TAddConsoleProc AddConsoleProc;
    TStatusUpdateFunc StatusUpdateFunc;
    // Optional: sees every receipt of the pass as it is merged.
    TReceiptProc ReceiptProc;
    // Optional: receives the payments and the exceptions of the same pass (the payment records
    // are then read as well, and one too short for its layout ends the pass like any other).
    ITillEvents* TillEvents = nullptr;

private:
    class TPass;
    int FSumErrors = 0;
    std::vector<TReceiptMismatch> FMismatches;
};
