// What a journal written from descriptions must add up to once its receipts are rebuilt, worked out
// from the descriptions themselves, and the comparison of a rebuilt sales list with it.
#pragma once

#include "JournalGenerator.h"
#include "SalesList.h"

#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// What the journal must add up to, in ten-thousandths, worked out from the descriptions.
class TExpectedSales {
public:
    // One merged line per article code and shift, kept in the order its pair first appeared. Count
    // and Sum add up across documents.
    struct Total {
        int32_t Code, ZetNum;
        int64_t Count = 0, Sum = 0;
    };
    // A row of the exceptions list, amounts in ten-thousandths.
    struct Exception {
        // DocNum and ZetNum are those of the document being added when the row was made. Code is 0
        // and Name empty for rows about the whole receipt: whole voids, mismatches, the return's
        // own row and subtotal adjustments.
        uint32_t DocNum;
        int32_t ZetNum;
        QString Kind;
        int32_t Code;
        QString Name;
        int64_t Count, Sum;
        bool operator==(const Exception&) const = default;
    };
    // Money of a shift in a form, in hundredths.
    struct Paid {
        // Documents counts each document once per form, however many payments of that form it
        // holds.
        int Documents = 0;
        int64_t Received = 0, Change = 0;
        bool operator==(const Paid&) const = default;
    };

    // Steps are replayed in order against FWork, the lines of the current document. totals and
    // sums walk the written document's CheckedTotals and AdjustmentSums in the order the writer
    // produced them, so each step that used a sum must take exactly one. Lines, shift totals and
    // counts change only for documents numbered other than 0, while exceptions and payments are
    // recorded for every document.
    void AddDocument(const jw::TDocumentDescription& d, const jw::TJournalDocument& written) {
        // A return ('S') gets negated codes in LineOf and subtracts its payments.
        FSign = d.CheckType == 'S' ? -1 : 1;
        FZet = static_cast<int32_t>(d.ZNum);
        FDoc = d.DocNumber;
        FWork.clear();
        // Remembered so that a return's own row can be placed ahead of every row this document
        // adds.
        const std::size_t firstException = Exceptions.size();
        std::size_t totals = 0, sums = 0;
        for (const jw::TReceiptStep& s : d.Steps) {
            switch (s.Kind) {
            case jw::TStep::Sale:
                FWork.push_back(LineOf(s.Line, 1));
                ++Counts["sale"];
                break;
            case jw::TStep::Void:
                Void(s, written, sums);
                break;
            case jw::TStep::Adjust:
                Apply(s.Adjustment, written.AdjustmentSums().at(sums++));
                break;
            case jw::TStep::WholeVoid:
                Add("АННУЛИРОВАНИЕ", 0, {}, 0, WorkTotal());
                FWork.clear();
                ++Counts["whole void"];
                break;
            case jw::TStep::TotalCheck: {
                const int64_t actual = WorkTotal();
                // Totals a kopeck or more apart disagree; spreading leaves a few ten-thousandths.
                const int64_t recorded = written.CheckedTotals().at(totals++) * 100;
                // Example: three lines of 0.6667 give 20001 against a recorded 2.00 = 20000, off
                // by 1, so they agree. Against 1.99 = 19900 they are off by 101, which is counted.
                const int64_t off = actual - recorded;
                if (off >= 100 || off <= -100) {
                    ++SumErrors;
                    Add("НЕСОВПАДЕНИЕ", 0, {}, 0, recorded - actual);
                }
                break;
            }
            default:
                break;
            }
        }
        for (const jw::TPaid& p : written.Payments()) {
            Paid& paid = Payments[{FZet, p.Name}];
            // The map holds the number plus 1 because a fresh entry reads 0, which would otherwise
            // look like document 0 already counted.
            if (FPaidDoc[{FZet, p.Name}] != d.DocNumber + 1) {
                FPaidDoc[{FZet, p.Name}] = d.DocNumber + 1;
                ++paid.Documents;
            }
            paid.Received += FSign * p.Input;
            paid.Change += FSign * p.Change;
        }
        if (d.CheckType == 'S') {
            // The return's own row comes first, with the lines and the total it was merged with.
            const Exception own{d.DocNumber,
                                FZet,
                                QStringLiteral("ВОЗВРАТ"),
                                0,
                                {},
                                d.DocNumber == 0 ? 0 : int64_t(FWork.size()) * 10000,
                                d.DocNumber == 0 ? 0 : WorkTotal()};
            Exceptions.insert(Exceptions.begin() + static_cast<std::ptrdiff_t>(firstException), own);
        }
        // Documents numbered 0 are never merged into Lines or ShiftTotals and are not counted.
        if (d.DocNumber == 0)
            return;
        for (const TLine& l : FWork) {
            const auto key = std::pair(l.Code, l.ZetNum);
            auto it = FIndex.find(key);
            if (it == FIndex.end()) {
                // The new entry's index is its position at the end of Lines.
                it = FIndex.emplace(key, Lines.size()).first;
                Lines.push_back({l.Code, l.ZetNum});
            }
            Lines[it->second].Count += l.Count;
            Lines[it->second].Sum += l.Sum;
            // Keyed by the sign of the merged code. Negative codes, as a return's negation
            // produces, go to the returns total.
            ShiftTotals[{l.ZetNum, l.Code < 0}] += l.Sum;
        }
        ++Counts[d.CheckType == 'S' ? "return receipt" : "document"];
    }

    std::vector<Total> Lines;
    std::map<std::pair<int32_t, bool>, int64_t> ShiftTotals; // (shift, returns) -> sum
    int SumErrors = 0;
    std::map<std::string, int> Counts;
    std::vector<Exception> Exceptions;
    std::map<std::pair<int32_t, QString>, Paid> Payments; // (shift, form)

private:
    // Orig is the sum as sold and is never touched by adjustments, so a later void can still find
    // the line. Sum is the current sum.
    struct TLine {
        int32_t Code, ZetNum;
        int64_t Count, Orig, Sum, Price;
        QString Name;
    };

    // Qty in thousandths and Sum and Price in hundredths are scaled to ten-thousandths: Qty 2000
    // becomes 20000 (2 units) and Sum 300 becomes 30000. Only the low 32 bits of Code count, read
    // as signed, and a return negates them. Names are cut to 30 characters.
    TLine LineOf(const jw::TSellFields& f, int sign) const {
        const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(f.Code));
        const int64_t sum = f.Sum * 100 * sign;
        return {FSign < 0 ? -code : code, FZet,           int64_t(f.Qty) * 10 * sign, sum, sum,
                int64_t(f.Price) * 100,   f.Name.left(30)};
    }

    int64_t WorkTotal() const {
        int64_t total = 0;
        for (const TLine& l : FWork)
            total += l.Sum;
        return total;
    }
    void Add(const QString& kind, int32_t code, const QString& name, int64_t count, int64_t sum) {
        Exceptions.push_back({FDoc, FZet, kind, code, name, count, sum});
    }
    // A discount or markup row: the last line's code and name unless it went on the subtotal.
    void AddAdjustment(bool onSubtotal, int64_t before) {
        // A change of zero is written as a discount of 0.
        const int64_t change = WorkTotal() - before;
        const bool line = !onSubtotal && FHasLast;
        Add(change > 0 ? QStringLiteral("НАДБАВКА") : QStringLiteral("СКИДКА"), line ? FLastCode : 0,
            line ? FLast : QString(), 0, change > 0 ? change : -change);
    }
    // Return lines hold negated codes. Negating again in unsigned arithmetic gives the article's
    // own code back without signed overflow, so -12 becomes 12.
    void NoteLast() {
        FHasLast = !FWork.empty();
        FLast = FHasLast ? FWork.back().Name : QString();
        const uint32_t code = FHasLast ? static_cast<uint32_t>(FWork.back().Code) : 0;
        FLastCode = static_cast<int32_t>(FSign < 0 ? 0u - code : code);
    }

    // hundredthsOfPercent 1000 is 10 %. The cut is rounded to hundredths before being scaled back:
    // 30000 × 1000 / 1000000 = 30, so 3.00 loses 3000 and becomes 2.70. A negative value raises
    // the line, and the 128-bit product cannot overflow.
    void LastPercent(int64_t hundredthsOfPercent) {
        if (FWork.empty())
            return;
        int64_t& sum = FWork.back().Sum;
        sum -= jw::RoundedDiv(static_cast<__int128>(sum) * hundredthsOfPercent, 1000000) * 100;
    }

    // Each line's share is rounded to ten-thousandths of the total before the amount is split, so
    // the parts need not add up to amount. Three lines of 1.00 get shares of 3333 and lose 3333
    // each of 1.00, leaving 0.6667 each and 2.0001 in all.
    void Spread(int64_t amount) {
        int64_t total = 0;
        for (const TLine& l : FWork)
            total += l.Sum;
        if (FWork.empty() || total == 0)
            return;
        std::vector<int64_t> share;
        for (const TLine& l : FWork)
            share.push_back(jw::RoundedDiv(static_cast<__int128>(l.Sum) * 10000, total));
        for (std::size_t i = 0; i < FWork.size(); ++i)
            FWork[i].Sum -= jw::RoundedDiv(static_cast<__int128>(share[i]) * amount, 10000);
    }

    void Apply(const jw::TAdjustment& a, int64_t sSuma) {
        // Taken before the sums change, so the row names the line as it stood before the
        // adjustment.
        NoteLast();
        const int64_t before = WorkTotal();
        ApplySums(a, sSuma);
        AddAdjustment(a.OnSubtotal, before);
    }

    void ApplySums(const jw::TAdjustment& a, int64_t sSuma) {
        // A raising flag forces the markup direction whatever the kind. s = -1 turns the
        // subtractions below into additions.
        const bool raise = a.RaisingType || a.Kind == jw::akPercentMarkup || a.Kind == jw::akAmountMarkup;
        const int s = raise ? -1 : 1;
        const bool percent = a.Kind == jw::akPercentMarkup || a.Kind == jw::akPercentDiscount;
        // A percentage on the subtotal spreads the register's resulting amount sSuma, with its
        // sign dropped, instead of working out the percentage again.
        if (percent && a.OnSubtotal)
            Spread((sSuma < 0 ? -sSuma : sSuma) * 100 * s);
        else if (percent)
            LastPercent(int64_t(a.Value) * s);
        else if (a.OnSubtotal)
            Spread(int64_t(a.Value) * 100 * s);
        else if (!FWork.empty())
            FWork.back().Sum -= int64_t(a.Value) * 100 * s;
        // These keys are the ones the random journal test requires to be nonzero.
        ++Counts[std::string(a.RaisingType ? "raising " : "") + (percent ? "percent " : "amount ") +
                 (raise ? "markup" : "discount") + (a.OnSubtotal ? " on subtotal" : " on line")];
    }

    void Void(const jw::TReceiptStep& s, const jw::TJournalDocument& written, std::size_t& sums) {
        // The void row carries the voided line's own code, not negated, with its count and sum
        // scaled to ten-thousandths.
        Add(QStringLiteral("СТОРНО"), static_cast<int32_t>(static_cast<uint32_t>(s.Line.Code)), s.Line.Name,
            int64_t(s.Line.Qty) * 10, s.Line.Sum * 100);
        // The record after the void undoes the voided line's adjustment on the last line.
        if (s.Cancelled && !s.Cancelled->OnSubtotal && s.Cancelled->Value != 0) {
            // The look-ahead record takes a sum slot although its value is not used. The
            // percentage lands on whatever line is last before the voided line is removed.
            ++sums;
            NoteLast();
            const int64_t before = WorkTotal();
            LastPercent(int64_t(s.Cancelled->Value) * (s.Cancelled->RaisingType ? -1 : 1));
            AddAdjustment(false, before);
            ++Counts["void with its adjustment"];
        }
        const TLine v = LineOf(s.Line, 1);
        // Matching uses Orig rather than Sum, so a line changed by adjustments still matches. Only
        // the first match is removed.
        auto it = std::find_if(FWork.begin(), FWork.end(), [&](const TLine& l) {
            return l.Code == v.Code && l.Count == v.Count && l.Orig == v.Orig && l.ZetNum == v.ZetNum &&
                   l.Price == v.Price;
        });
        if (it != FWork.end()) {
            FWork.erase(it);
        } else {
            // With no match the void is booked as a negative line without a name.
            FWork.push_back({v.Code, v.ZetNum, -v.Count, -v.Sum, -v.Sum, v.Price});
            ++Counts["void without a match"];
        }
        ++Counts["void"];
        // A subtotal adjustment looked ahead to is applied only once the voided line is gone, and
        // it takes the next sum.
        if (s.Cancelled && s.Cancelled->OnSubtotal)
            Apply(*s.Cancelled, written.AdjustmentSums().at(sums++));
    }

    // -1 while a return is being added, otherwise 1.
    int FSign = 1;
    int32_t FZet = 0;
    uint32_t FDoc = 0;
    // The last line before a discount or markup: whether there is one, its name and code.
    bool FHasLast = false;
    QString FLast;
    int32_t FLastCode = 0;
    std::map<std::pair<int32_t, QString>, uint32_t> FPaidDoc; // the last document counted, plus 1
    // FWork holds the current document's lines, cleared at each document and by a whole void.
    // FIndex maps (code, shift) to a position in Lines.
    std::vector<TLine> FWork;
    std::map<std::pair<int32_t, int32_t>, std::size_t> FIndex;
};

// Compares position by position, so the rebuilt list must keep the same order of first appearance.
// Counts and sums are compared raw, in ten-thousandths.
inline void ExpectSales(const TSalesList& all, const TExpectedSales& expected, const char* what) {
    ASSERT_EQ(all.Count(), static_cast<int>(expected.Lines.size())) << what;
    for (int i = 0; i < all.Count(); ++i) {
        const TSaleItemRec& got = all.Item(i);
        const TExpectedSales::Total& want = expected.Lines[static_cast<std::size_t>(i)];
        // Asserted because every later position would be off once the pairs differ.
        ASSERT_EQ(std::pair(got.Code, got.ZetNum), std::pair(want.Code, want.ZetNum)) << what << " line " << i;
        EXPECT_EQ(got.Count.Raw(), want.Count) << what << " code " << want.Code << " shift " << want.ZetNum;
        EXPECT_EQ(got.Sum.Raw(), want.Sum) << what << " code " << want.Code << " shift " << want.ZetNum;
    }
    // Only the shifts and sides present in the expected totals are checked.
    for (const auto& [key, sum] : expected.ShiftTotals)
        EXPECT_EQ(all.GetTotalSum(key.first, key.second).Raw(), sum)
            << what << " shift " << key.first << (key.second ? " returns" : " sales");
}
