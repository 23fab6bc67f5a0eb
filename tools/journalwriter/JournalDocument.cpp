/*
 * Builds one cash-register journal document in memory for the journal writer tool. The constructor
 * fixes the header and the first receipt lines. Then each chained call (Sale, Void, Adjust,
 * WholeVoid, Total, TotalCheck, Payment, ZReport, Record) appends binary records to FRecords in
 * the order it is called, and most also add printed text to FText. FLines and FSubtotalAdjust hold
 * the running register total that later records embed, so calling Adjust or Void before or after
 * another step changes the sums written. The finished document is read out as base64, as hex, or
 * as journal rows keyed by a register serial.
 */
#include "JournalDocument.h"

#include <algorithm>

namespace jw {

// Formats a fixed-point integer with the given number of decimals: Money(-12345, 2) gives scale
// 100 and magnitude 12345, so "-123.45"; Money(5, 3) gives "0.005".
QString Money(int64_t value, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The magnitude is computed in unsigned arithmetic, so even the most negative int64_t converts
    // without signed overflow.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return QStringLiteral("%1%2.%3")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
}

// Divides and rounds half to even. 25/10 gives q 2, r 5, a tie with even q, so 2; 35/10 gives 4.
// For -25/10, C++ gives q -2, r -5; the adjustment makes q -3, r 5, a tie with odd q, so -2. The
// adjustment adds den, so it relies on den being positive.
int64_t RoundedDiv(__int128 num, __int128 den) {
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += 1;
    return static_cast<int64_t>(q);
}

TJournalDocument::TJournalDocument(uint32_t docNumber, const QDateTime& when, char checkType, uint32_t zNum,
                                   const QString& zn) {
    FHeader.DocNumber = docNumber;
    FHeader.When = when;
    FHeader.CheckType = checkType;
    FHeader.ZNum = zNum;
    FHeader.ZN = zn;
    const QString title = checkType == 'S'   ? QStringLiteral("ВИДАТКОВИЙ ЧЕК")
                          : checkType == 'Z' ? QStringLiteral("ЗВІТ")
                                             : QStringLiteral("ЧЕК");
    FText << QStringLiteral("%1 № %2").arg(title).arg(docNumber) << EcrDateTimeText(when);
}

TSellFields TJournalDocument::Line(int64_t code, uint32_t qty, uint32_t price, const QString& name) {
    TSellFields l;
    l.Code = code;
    l.Qty = qty;
    l.Price = price;
    // Quantity is in thousandths and price in hundredths: qty 1500 times price 1999 is 2998500,
    // and divided by 1000 that is 2998.5, a tie that rounds to even 2998 (29.98).
    l.Sum = RoundedDiv(static_cast<__int128>(qty) * price, 1000);
    l.Name = name.isEmpty() ? QStringLiteral("Товар %1").arg(code) : name;
    return l;
}

TJournalDocument& TJournalDocument::Sale(const TSellFields& line) {
    FRecords.append(SellRecord(rtSell, NextSeq(), line));
    FText << QStringLiteral("%1 %2 x %3").arg(line.Name, Money(line.Qty, 3), Money(line.Price, 2))
          << QStringLiteral("    = %1").arg(Money(line.Sum, 2));
    // Each line keeps its own current sum, which a later Adjust may change, apart from the
    // original Fields.Sum.
    FLines.push_back({line, line.Sum});
    return *this;
}

TJournalDocument& TJournalDocument::Void(const TSellFields& line, const std::optional<TAdjustment>& cancelled) {
    FRecords.append(SellRecord(rtVoidSell, NextSeq(), line));
    FText << QStringLiteral("СТОРНО %1 = -%2").arg(line.Name, Money(line.Sum, 2));
    // Matching compares Fields.Sum, the original sum, so a line changed by Adjust still matches
    // its void.
    auto same = [&](const TRegisterLine& l) {
        return l.Fields.Code == line.Code && l.Fields.Qty == line.Qty && l.Fields.Price == line.Price &&
               l.Fields.Sum == line.Sum;
    };
    auto it = std::find_if(FLines.begin(), FLines.end(), same);
    // The first matching line is removed; without a match, a negative line is added so the
    // register total still drops.
    if (it != FLines.end()) {
        FLines.erase(it);
    } else {
        TSellFields negative = line;
        negative.Sum = -line.Sum;
        FLines.push_back({negative, -line.Sum});
    }
    // The cancelled adjustment becomes a record after the void, with SSTL set to the total after
    // the void; it writes 0 when no SSuma was given and changes no line.
    if (cancelled) {
        TPercFields p;
        p.Type = cancelled->RaisingType ? rtPercRaise : rtPerc;
        p.Subtype = cancelled->Kind;
        p.FlagSTL = cancelled->OnSubtotal ? 1 : 0;
        p.PercIncDec = cancelled->Value;
        p.SSuma = cancelled->SSuma.value_or(0);
        p.SSTL = RegisterTotal();
        FRecords.append(PercRecord(NextSeq(), p));
        FAdjustmentSums.push_back(p.SSuma);
    }
    return *this;
}

TJournalDocument& TJournalDocument::Adjust(const TAdjustment& a) {
    const bool percent = a.Kind == akPercentMarkup || a.Kind == akPercentDiscount;
    const bool raise = a.RaisingType || a.Kind == akPercentMarkup || a.Kind == akAmountMarkup;
    const int64_t subtotal = RegisterTotal();
    int64_t amount = 0;
    // The percent value is in hundredths of a percent: a subtotal of 10000 with Value 500 gives
    // 10000*500/10000 = 500, so 5% of 100.00 is 5.00.
    if (a.OnSubtotal) {
        amount = percent ? RoundedDiv(static_cast<__int128>(subtotal) * a.Value, 10000) : a.Value;
        FSubtotalAdjust += raise ? amount : -amount;
    } else if (!FLines.empty()) {
        TRegisterLine& last = FLines.back();
        amount = percent ? RoundedDiv(static_cast<__int128>(last.Sum) * a.Value, 10000) : a.Value;
        last.Sum += raise ? amount : -amount;
    }
    TPercFields p;
    p.Type = a.RaisingType ? rtPercRaise : rtPerc;
    p.Subtype = a.Kind;
    p.FlagSTL = a.OnSubtotal ? 1 : 0;
    p.PercIncDec = a.Value;
    // An explicit SSuma overrides the computed signed amount.
    p.SSuma = a.SSuma.value_or(raise ? amount : -amount);
    // SSTL holds the total before this adjustment is applied.
    p.SSTL = subtotal;
    FRecords.append(PercRecord(NextSeq(), p));
    FText << QStringLiteral("%1 %2%3 = %4%5")
                 .arg(raise ? QStringLiteral("НАДБАВКА") : QStringLiteral("ЗНИЖКА"), Money(a.Value, 2),
                      percent ? QStringLiteral("%") : QString(), raise ? QString() : QStringLiteral("-"),
                      Money(amount, 2));
    FAdjustmentSums.push_back(p.SSuma);
    return *this;
}

TJournalDocument& TJournalDocument::WholeVoid() {
    // The void record carries the total before the lines are cleared.
    FRecords.append(AllVoidRecord(RegisterTotal()));
    FText << QStringLiteral("ЧЕК АНУЛЬОВАНО");
    FLines.clear();
    FSubtotalAdjust = 0;
    return *this;
}

TJournalDocument& TJournalDocument::Total() {
    FRecords.append(TotalRecord(RegisterTotal(), QStringLiteral("UAH")));
    FText << QStringLiteral("СУМА %1").arg(Money(RegisterTotal(), 2));
    return *this;
}

TJournalDocument& TJournalDocument::TotalCheck(int64_t total) {
    FRecords.append(TotalCheckRecord(total));
    FCheckedTotals.push_back(total);
    return *this;
}

TJournalDocument& TJournalDocument::Payment(int64_t amount, uint8_t mode, int64_t given, const QString& name) {
    // A given amount below the amount due counts as the exact amount with no change; given 10000
    // against amount 7550 writes input 10000 and change 2450.
    const int64_t input = given > amount ? given : amount;
    FRecords.append(PayRecord(NextSeq(), mode, input, input - amount, name));
    FPayments.push_back({name, input, input - amount});
    FText << QStringLiteral("%1 %2").arg(name, Money(input, 2));
    if (input > amount)
        FText << QStringLiteral("РЕШТА %1").arg(Money(input - amount, 2));
    return *this;
}

// The amount still owed is the register total minus each payment's input less its change.
int64_t TJournalDocument::Due() const {
    int64_t due = RegisterTotal();
    for (const TPaid& p : FPayments)
        due -= p.Input - p.Change;
    return due;
}

TJournalDocument& TJournalDocument::Close() {
    // Close writes the total, a total check and one payment of the full register total.
    return Total().TotalCheck().Payment(RegisterTotal());
}

TJournalDocument& TJournalDocument::ZReport() {
    // Two records share the Z number, a start record and an end record.
    FRecords.append(ZReportRecord(rtZReport, NextSeq(), FHeader.ZNum));
    FRecords.append(ZReportRecord(rtZReportEnd, NextSeq(), FHeader.ZNum));
    FText << QStringLiteral("Z-ЗВІТ № %1").arg(FHeader.ZNum);
    return *this;
}

TJournalDocument& TJournalDocument::Record(const QByteArray& bytes) {
    FRecords.append(bytes);
    return *this;
}

QStringList TJournalDocument::HeaderAnswer() const {
    QStringList f;
    f << QString::number(FHeader.DocNumber) << EcrDateTimeText(FHeader.When) << QString(QChar(FHeader.CheckType))
      << QString::number(FHeader.ZNum);
    // Fields 4 to 9 are filled with "0", so ZN is the eleventh field.
    for (int i = 4; i < 10; ++i)
        f << QStringLiteral("0");
    f << FHeader.ZN;
    return f;
}

QStringList TJournalDocument::Base64Records() const {
    QStringList out;
    for (const QByteArray& r : FRecords)
        out << ToBase64(r);
    return out;
}

QStringList TJournalDocument::HexRecords() const {
    QStringList out;
    for (const QByteArray& r : FRecords)
        out << ToHex(r);
    return out;
}

int64_t TJournalDocument::RegisterTotal() const {
    int64_t total = FSubtotalAdjust;
    for (const TRegisterLine& l : FLines)
        total += l.Sum;
    return total;
}

QList<TJournalRow> TJournalDocument::Rows(const QString& serial) const {
    QList<TJournalRow> rows;
    // One extra slot for the header row.
    rows.reserve(FRecords.size() + 1);
    const QDate date = FHeader.When.date();
    const int docNum = static_cast<int>(FHeader.DocNumber);
    // The header row takes number 0 and transaction -1.
    rows.append({serial, date, 0, ToHex(HeaderBytes()), -1, docNum});
    for (qsizetype i = 0; i < FRecords.size(); ++i)
        rows.append(
            {serial, date, static_cast<int>(i + 1), ToHex(FRecords[i]).left(240), RecordTransSq(FRecords[i]), docNum});
    return rows;
}

} // namespace jw
