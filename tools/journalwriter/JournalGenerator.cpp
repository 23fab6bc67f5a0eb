/*
 * Draws a journal of document descriptions from FRandom, seeded by Seed. NextNumbered chooses
 * between a Z report and the next receipt and picks the receipt's kind. The Fill methods add the
 * cashier's steps, and Close ends each receipt with its total, check and payments. FShift,
 * FInShift and FReceiptsDone carry the position between calls. Adding or moving any draw changes
 * every document after it.
 */
#include "JournalGenerator.h"

namespace jw {

TJournalGenerator::TJournalGenerator(const TGeneratorOptions& options)
    : FOptions(options), FRandom(options.Seed), FDocNumber(options.FirstDocNumber) {
    // Index 0 stays unused so that catalogue numbers index directly; prices run from 0.50 to
    // 500.00.
    FPrices.resize(static_cast<std::size_t>(options.Articles) + 1);
    for (int i = 1; i <= options.Articles; ++i)
        FPrices[i] = static_cast<uint32_t>(Uniform(50, 50000));
}

TSellFields TJournalGenerator::Article(int number, uint32_t qty) const {
    // Every seventh number gets 3 in the upper 32 bits: 14 becomes 3 x 4294967296 + 14 =
    // 12884901902.
    const int64_t code = number % 7 == 0 ? (int64_t(3) << 32) + number : number;
    return TJournalDocument::Line(code, qty, FPrices[number], QStringLiteral("Товар №%1").arg(number));
}

TDocumentDescription TJournalGenerator::NewDocument(char checkType) {
    TDocumentDescription d;
    d.DocNumber = FDocNumber++;
    // With ShiftsPerDay 2, shift 3 falls on FirstDay + 1 and starts at 09:00.
    const QDate day = FOptions.FirstDay.addDays(FShift / FOptions.ShiftsPerDay);
    // Documents are 20 seconds apart. FInShift is counted up before a receipt is made, so the
    // first receipt of a shift is at 08:00:20, and the clamp holds the time inside the day.
    const int secondOfShift = 8 * 3600 + (FShift % FOptions.ShiftsPerDay) * 3600 + FInShift * 20;
    d.When = QDateTime(day, QTime(0, 0).addSecs(std::min(secondOfShift, 86399)));
    d.CheckType = checkType;
    // A Z report is made before FShift moves on, so it carries the same Z number as its shift's
    // receipts.
    d.ZNum = FOptions.FirstZNum + static_cast<uint32_t>(FShift);
    return d;
}

std::optional<TDocumentDescription> TJournalGenerator::Next() {
    // A document left out is made all the same, so that the others stay as they would be.
    std::optional<TDocumentDescription> d = NextNumbered();
    while (d && FOptions.LeftOut.count(d->DocNumber) > 0)
        d = NextNumbered();
    return d;
}

std::optional<TDocumentDescription> TJournalGenerator::NextNumbered() {
    // A shift closes after ReceiptsPerShift receipts or after the last receipt. A shift with no
    // receipts gets no Z report, so the journal ends right after the final one.
    if (FInShift == FOptions.ReceiptsPerShift || (FReceiptsDone == FOptions.Receipts && FInShift > 0)) {
        TDocumentDescription z = NewDocument('Z');
        z.Steps.emplace_back(TStep::ZReport);
        FInShift = 0;
        ++FShift;
        return z;
    }
    if (FReceiptsDone == FOptions.Receipts)
        return std::nullopt;
    ++FReceiptsDone;
    ++FInShift;
    // One draw fixes the kind: 0-9 a return receipt, 10-13 a service document, 14-18 a whole void,
    // 19-99 a sale; returns are filled like sales.
    const int kind = Uniform(0, 99);
    TDocumentDescription d = NewDocument(kind < 10 ? 'S' : kind < 14 ? 'N' : 'F');
    if (kind >= 10 && kind < 14)
        FillService(d);
    else if (kind >= 14 && kind < 19)
        FillWholeVoid(d);
    else
        FillReceipt(d);
    return d;
}

TReceiptStep TJournalGenerator::Sale() {
    // Pieces mostly, sometimes a weighed quantity in thousandths.
    const uint32_t qty =
        Chance(80) ? static_cast<uint32_t>(1000 * Uniform(1, 5)) : static_cast<uint32_t>(Uniform(1, 3000));
    TReceiptStep s;
    s.Kind = TStep::Sale;
    s.Line = Article(Uniform(1, FOptions.Articles), qty);
    return s;
}

TAdjustment TJournalGenerator::RandomAdjustment(bool onSubtotal) {
    TAdjustment a;
    a.Kind = static_cast<TAdjustKind>(Uniform(1, 4));
    a.OnSubtotal = onSubtotal;
    a.RaisingType = Chance(20);
    const bool percent = a.Kind == akPercentMarkup || a.Kind == akPercentDiscount;
    // Percent kinds run from 0.25% to 20.00% in steps of 0.25%; amount kinds run from 0.01 to
    // 2.00.
    a.Value = static_cast<uint16_t>(percent ? 25 * Uniform(1, 80) : Uniform(1, 200));
    return a;
}

void TJournalGenerator::FillReceipt(TDocumentDescription& d) {
    const int lines = Uniform(1, 6);
    std::vector<TSellFields> sold;
    std::optional<TAdjustment> lastAdjusted; // the adjustment on the line sold last, if any
    for (int i = 0; i < lines; ++i) {
        TReceiptStep sale = Sale();
        sold.push_back(sale.Line);
        d.Steps.push_back(sale);
        lastAdjusted.reset();
        if (Chance(15)) {
            TReceiptStep adj{TStep::Adjust};
            adj.Adjustment = RandomAdjustment(false);
            d.Steps.push_back(adj);
            lastAdjusted = adj.Adjustment;
        }
        if (Chance(8)) {
            TReceiptStep v{TStep::Void};
            // Voiding the adjusted line names its adjustment. Otherwise any line still in sold is
            // drawn, and erasing it means no line is voided twice.
            if (lastAdjusted && Chance(50)) {
                v.Line = sold.back(); // the adjusted line, with its adjustment undone
                v.Cancelled = lastAdjusted;
                sold.pop_back();
            } else {
                const auto k = static_cast<std::size_t>(Uniform(0, static_cast<int>(sold.size()) - 1));
                v.Line = sold[k];
                sold.erase(sold.begin() + static_cast<std::ptrdiff_t>(k));
            }
            d.Steps.push_back(v);
            lastAdjusted.reset();
        } else if (Chance(3) && sold.back().Qty > 1) {
            // Part of the last line taken back: no sold line has this quantity.
            TReceiptStep v{TStep::Void};
            // The halved quantity rounds down, so 3001 voids 1500; the line stays in sold at its
            // full quantity.
            v.Line = TJournalDocument::Line(sold.back().Code, sold.back().Qty / 2, sold.back().Price, sold.back().Name);
            d.Steps.push_back(v);
            lastAdjusted.reset();
        }
    }
    if (Chance(10)) {
        TReceiptStep adj{TStep::Adjust};
        adj.Adjustment = RandomAdjustment(true);
        d.Steps.push_back(adj);
    }
    Close(d);
}

void TJournalGenerator::FillWholeVoid(TDocumentDescription& d) {
    for (int i = Uniform(1, 3); i > 0; --i)
        d.Steps.push_back(Sale());
    d.Steps.emplace_back(TStep::WholeVoid);
    for (int i = Uniform(0, 2); i > 0; --i)
        d.Steps.push_back(Sale());
    Close(d);
}

void TJournalGenerator::FillService(TDocumentDescription& d) {
    // A cash-in of 1.00 to 1000.00 and a client record, as raw bytes with their own operation
    // numbers 1 and 2; no total or payment follows.
    TReceiptStep cashIn{TStep::Record};
    cashIn.Bytes = RapoRecord(1, 1, 100 * Uniform(1, 1000), QStringLiteral("UAH"));
    d.Steps.push_back(cashIn);
    TReceiptStep client{TStep::Record};
    client.Bytes = ClientRecord(2, QStringLiteral("0501234567"), QStringLiteral("4000"));
    d.Steps.push_back(client);
}

void TJournalGenerator::Close(TDocumentDescription& d) {
    d.Steps.emplace_back(TStep::Total);
    TReceiptStep check{TStep::TotalCheck};
    // Off moves the check 0.01 to 3.00 either way from the register's total.
    if (FOptions.MismatchPercent > 0 && Chance(FOptions.MismatchPercent))
        check.Off = Chance(50) ? Uniform(1, 300) : -Uniform(1, 300);
    d.Steps.push_back(check);
    if (!FOptions.PaymentForms) {
        d.Steps.emplace_back(TStep::Payment);
        return;
    }
    TReceiptStep pay{TStep::Payment};
    // One draw picks the form: 0-2 card (30%), 3-4 card share plus cash (20%), 5-9 cash only
    // (50%).
    const int form = Uniform(0, 9);
    if (form < 3) {
        pay.PayName = CardForm;
        pay.PayMode = 2;
    } else if (form < 5) {
        // Split: a share by card, the rest in cash with change.
        TReceiptStep card{TStep::Payment};
        card.PayName = CardForm;
        card.PayMode = 2;
        card.SharePercent = Uniform(20, 80);
        d.Steps.push_back(card);
        // The cash step keeps SharePercent 100, so it pays what the card left, handed over rounded
        // up to 10.00.
        pay.RoundUp = 1000;
    } else {
        // Cash alone is handed over rounded up to 1.00 or 50.00.
        pay.RoundUp = Chance(50) ? 100 : 5000;
    }
    d.Steps.push_back(pay);
}

} // namespace jw
