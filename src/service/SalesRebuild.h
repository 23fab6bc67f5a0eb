// The sales of one register rebuilt from the journal records stored in the database.
#pragma once

#include "ChecksCreate.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TServiceContext;

// The sales a rebuild produced.
struct TSalesRebuildResult {
    // The sales list; null when the serial number was refused.
    std::unique_ptr<TSalesList> List;
    // The receipts whose rebuilt total disagreed with the register's, in the order they were met.
    std::vector<TReceiptMismatch> Mismatches;
    // 0, or erSumMismatch (101) when there are such receipts.
    int32_t Code = 0;
    explicit operator bool() const { return List != nullptr; }
};

class TSalesRebuild {
public:
    explicit TSalesRebuild(TServiceContext& Context) : C(Context) {}

    // The sales of register Serial from Date1 to Date2 rebuilt from JOURNAL. A blank Serial gives
    // an empty list without touching the database; a Serial of the wrong form is refused with a
    // message and gives no list. EachReceipt, when given, sees every receipt as it is merged.
    TSalesRebuildResult GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial,
                                      const TReceiptProc& EachReceipt = {});

private:
    TServiceContext& C;
};
