/*
 * Replays a description's steps in order on a TJournalDocument. Each step reads the document's
 * sums as the earlier steps left them.
 */
#include "ReceiptDescription.h"

namespace jw {

TJournalDocument WriteDocument(const TDocumentDescription& d, uint16_t firstOperation) {
    TJournalDocument doc(d.DocNumber, d.When, d.CheckType, d.ZNum);
    doc.SetNextOperation(firstOperation);
    for (const TReceiptStep& s : d.Steps) {
        switch (s.Kind) {
        case TStep::Sale:
            doc.Sale(s.Line);
            break;
        case TStep::Void:
            doc.Void(s.Line, s.Cancelled);
            break;
        case TStep::Adjust:
            doc.Adjust(s.Adjustment);
            break;
        case TStep::WholeVoid:
            doc.WholeVoid();
            break;
        case TStep::Total:
            doc.Total();
            break;
        case TStep::TotalCheck:
            // Without a fixed Amount, the check is the register's total so far, shifted by Off.
            if (s.Amount)
                doc.TotalCheck(*s.Amount);
            else
                doc.TotalCheck(doc.RegisterTotal() + s.Off);
            break;
        case TStep::Payment: {
            // Due is read at this point, so a default cash step after a card share pays the rest.
            // A share of 30 on 12345 due is 3703.5, which rounds to even as 3704.
            const int64_t amount = s.Amount.value_or(0) != 0 ? *s.Amount
                                   : s.SharePercent == 100   ? doc.Due()
                                                             : RoundedDiv(__int128(doc.Due()) * s.SharePercent, 100);
            int64_t given = amount;
            // With 8642 due and RoundUp 1000, the customer hands over 9000; a zero or negative
            // amount is handed over as it is.
            if (s.RoundUp > 0 && amount > 0)
                given = (amount + s.RoundUp - 1) / s.RoundUp * s.RoundUp;
            doc.Payment(amount, s.PayMode, given, s.PayName.isEmpty() ? CashForm : s.PayName);
            break;
        }
        case TStep::ZReport:
            doc.ZReport();
            break;
        case TStep::Record:
            doc.Record(s.Bytes);
            break;
        }
    }
    return doc;
}

} // namespace jw
