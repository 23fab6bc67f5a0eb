#include "SalesService.h"

#include "FormatSettings.h"
#include "SalesList.h"
#include "TvRROInit.h"

namespace salesmessages {

QString MismatchLine(const TReceiptMismatch& M) {
    return QStringLiteral("Чек № %1: по строкам %2, итог чека %3")
        .arg(M.DocNumber)
        .arg(M.Rebuilt.ToFixed(2), M.Recorded.ToFixed(2));
}

QString SumMismatchText(const std::vector<TReceiptMismatch>& Mismatches, int Listed) {
    QString text = SumMismatch;
    const size_t shown = std::min(Mismatches.size(), static_cast<size_t>(std::max(Listed, 0)));
    for (size_t i = 0; i < shown; ++i)
        text += u'\n' + MismatchLine(Mismatches[i]);
    if (shown < Mismatches.size())
        text += QStringLiteral("\nи ещё %1").arg(Mismatches.size() - shown);
    return text;
}

QString PeriodText(const QDate& First, const QDate& Last) {
    const QString first = FormatShortDate(First);
    return Last == First ? first : first + QStringLiteral(" - ") + FormatShortDate(Last);
}

} // namespace salesmessages

namespace {

// Lines of another register's list after those of Into; both in group mode.
void Append(TSalesList& Into, const TSalesList& From) {
    Into.SetGroupMode(false);
    for (int i = 0; i < From.GetCount(); ++i) {
        const TSaleItemRec& line = From.Item(i);
        Into.SetItems(Into.AddSale(line.Code, line.ZetNum, line.Count, line.Sum, line.Price, line.Name, line.Serial),
                      line);
    }
    Into.SetGroupMode(true);
}

} // namespace

TSalesResult ComputeSales(TTvRROInit& Service, const TSalesQuery& Query) {
    TSalesResult result;
    result.List = std::make_unique<TSalesList>();
    result.List->SetGroupMode(true);
    for (const QString& serial : Query.Serials) {
        std::unique_ptr<TSalesList> list = Service.GenerateSales(Query.First, Query.Last, serial, &result.Mismatches);
        if (!list) {
            result.Code = TSalesCode::scRefused;
            result.List = std::make_unique<TSalesList>();
            result.List->SetGroupMode(true);
            result.Mismatches.clear();
            return result;
        }
        if (Query.Serials.size() == 1)
            result.List = std::move(list);
        else
            Append(*result.List, *list);
    }
    result.Tables.FillMemDSFFromSalesList(*result.List);
    result.Code = result.List->GetCount() > 0 ? TSalesCode::scSales : TSalesCode::scNoSales;
    return result;
}
