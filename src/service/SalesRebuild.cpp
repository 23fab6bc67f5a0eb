// The sales of one register rebuilt from the journal records stored in the database.
#include "SalesRebuild.h"

#include "EcrErrors.h"
#include "Notifier.h"
#include "SalesList.h"
#include "ServiceContext.h"
#include "TMyDB.h"

// Trims only for the blank check; the untrimmed Serial is what gets checked for form and passed to
// the rebuild.
TSalesRebuildResult TSalesRebuild::GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial,
                                                 const TReceiptProc& EachReceipt) {
    TSalesRebuildResult R;
    // A blank serial number gives an empty, non-null list without opening the database, so callers
    // see no sales rather than a refusal.
    if (Serial.trimmed().isEmpty()) {
        R.List = std::make_unique<TSalesList>();
        return R;
    }
    // A refused serial number leaves List null, which is what makes the result false.
    if (!SerialHasRightForm(Serial)) {
        C.Notifier.ShowError(WrongSerialMessage(Serial));
        return R;
    }
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    TChecksCreate checks;
    checks.AddConsoleProc = [this](const QString& S) { C.LogMessage(S); };
    checks.ReceiptProc = EachReceipt;
    checks.CreateChecks(db, Serial, Date1, Date2, R.List);
    R.Mismatches = checks.Mismatches();
    // The list is still returned when totals disagree; only Code marks it.
    if (checks.SumErrors() > 0)
        R.Code = ecrerr::erSumMismatch;
    return R;
}
