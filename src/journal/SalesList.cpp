/*
 * Keeps sale lines in a TSaleLines block list. In group mode it also keeps a map from article code
 * and shift to the first matching line, rebuilt lazily after any change that can move lines. Sales
 * are added or merged, and voids remove a matching line or book a negative one. Discounts and
 * markups change line sums at two or four decimals, and RoundSums brings every line to hundredths.
 */
#include "SalesList.h"

#include <stdexcept>

namespace {

// value x percent / 100, rounded once to the given number of decimals, ties to even.
Currency PercentOf(Currency value, Currency percent, int decimals) {
    // raw(value) x raw(percent) / (10^4 x 100) is the exact result in ten-thousandths.
    int64_t step = 1;
    // step is 10 to the power 4 - decimals: 2 decimals give 100, 4 give 1. For 10% of 12.34 at 2
    // decimals, the exact 1.234 becomes 123.4 hundredths, rounds to 123 and scales back to 1.23.
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    const __int128 num = static_cast<__int128>(value.Raw()) * percent.Raw();
    const __int128 den = static_cast<__int128>(Currency::Scale) * 100 * step;
    return Currency::FromRaw(DivRoundHalfEven(num, den) * step);
}

} // namespace

void TSalesList::Clear() {
    FItems.clear();
    FIndex.clear();
    // An empty map matches an empty list, so the index is valid again.
    FIndexValid = true;
}

void TSalesList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("sale line index " + std::to_string(index) + " outside 0.." +
                                std::to_string(GetCount() - 1));
}

TSaleItemRec TSalesList::GetItems(int index) const {
    return Item(index);
}

const TSaleItemRec& TSalesList::Item(int index) const {
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TSalesList::SetItems(int index, const TSaleItemRec& value) {
    CheckIndex(index);
    FItems[static_cast<std::size_t>(index)] = value;
    FItems[static_cast<std::size_t>(index)].Name.truncate(TSaleItemRec::NameLength);
    // The new value may carry another code or shift, so the index is marked stale.
    FIndexValid = false;
}

void TSalesList::SetDepartment(int index, uint8_t dep) {
    CheckIndex(index);
    // The department is not part of the key, so the index stays valid.
    FItems[static_cast<std::size_t>(index)].Dep = dep;
}

void TSalesList::RebuildIndex() const {
    FIndex.clear();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FIndex.try_emplace(Key(FItems[i].Code, FItems[i].ZetNum), static_cast<int>(i));
    FIndexValid = true;
}

int TSalesList::GetItemIndex(int32_t code, int32_t zetNum) const {
    if (!FGroupMode) {
        // The list of one receipt is short: a scan is cheaper than keeping an index.
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].Code == code && FItems[i].ZetNum == zetNum)
                return static_cast<int>(i);
        return -1;
    }
    if (!FIndexValid)
        RebuildIndex();
    auto it = FIndex.find(Key(code, zetNum));
    return it == FIndex.end() ? -1 : it->second;
}

int TSalesList::AddSale(int32_t code, int32_t zetNum, Currency count, Currency sum, Currency price, const QString& name,
                        const QString& serial) {
    if (FGroupMode) {
        const int index = GetItemIndex(code, zetNum);
        if (index >= 0) {
            TSaleItemRec& line = FItems[static_cast<std::size_t>(index)];
            line.Count += count;
            line.Sum += sum;
            line.OrigSum += sum;
            return index;
        }
    }
    TSaleItemRec line;
    line.Serial = serial;
    line.Code = code;
    line.ZetNum = zetNum;
    line.Name = name.left(TSaleItemRec::NameLength);
    line.Count = count;
    line.OrigSum = sum;
    line.Sum = sum;
    line.Price = FGroupMode ? Currency() : price;
    FItems.push_back(std::move(line));
    const int index = GetCount() - 1;
    // In group mode a key that reaches here has no line yet and can be added directly; outside
    // group mode the index is not kept up to date.
    if (FGroupMode && FIndexValid)
        FIndex.try_emplace(Key(code, zetNum), index);
    else
        FIndexValid = false;
    return index;
}

int TSalesList::DeleteSale(int32_t code, int32_t zetNum, Currency count, Currency sum, Currency price) {
    if (!FGroupMode) {
        if (count.IsZero())
            return -1;
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            const TSaleItemRec& line = FItems[i];
            // The match uses OrigSum, so a line whose Sum a discount changed can still be voided.
            if (line.Code == code && line.Count == count && line.OrigSum == sum && line.ZetNum == zetNum &&
                line.Price == price) {
                FItems.erase(i);
                FIndexValid = false;
                return GetCount();
            }
        }
    }
    // Reached in group mode, or when no line matched; in group mode the negated amounts merge into
    // the line of that code and shift.
    return AddSale(code, zetNum, -count, -sum, price, QString(), QString());
}

void TSalesList::MakeLastPercentDiscount(Currency percent) {
    if (FItems.empty())
        return;
    TSaleItemRec& last = FItems.back();
    // Only the last line changes, rounded to hundredths.
    last.Sum -= PercentOf(last.Sum, percent, 2);
}

void TSalesList::MakeLastSumDiscount(Currency sum) {
    if (FItems.empty())
        return;
    FItems.back().Sum -= sum;
}

void TSalesList::MakeTotalPercentDiscount(Currency percent) {
    for (TSaleItemRec& line : FItems)
        line.Sum -= PercentOf(line.Sum, percent, 4);
}

void TSalesList::MakeTotalSumDiscount(Currency sum) {
    if (FItems.empty())
        return;
    // In group mode this total counts only the sales of all shifts, without returns or removed
    // lines. Lines of 30 and 70 with 10 to spread get shares 0.3 and 0.7 and become 27 and 63.
    const Currency total = GetTotalSum(-1, false);
    if (total.IsZero())
        return; // no shares to spread the amount by
    for (TSaleItemRec& line : FItems)
        line.DiscountKoef = line.Sum / total;
    for (TSaleItemRec& line : FItems)
        line.Sum -= line.DiscountKoef * sum;
}

Currency TSalesList::GetTotalSum(int32_t zetNum, bool ret) const {
    Currency total;
    for (const TSaleItemRec& line : FItems) {
        if (line.Removed)
            continue;
        if (FGroupMode) {
            if ((line.Code < 0) != ret)
                continue;
            if (zetNum != -1 && line.ZetNum != zetNum)
                continue;
        }
        total += line.Sum;
    }
    return total;
}

bool TSalesList::GetMinMaxZetNum(int32_t& minZ, int32_t& maxZ) const {
    minZ = 2147483647;
    // maxZ starts at 0, so it never goes below 0. When every line is removed the result is still
    // true, with minZ 2147483647 and maxZ 0.
    maxZ = 0;
    for (const TSaleItemRec& line : FItems) {
        if (line.Removed)
            continue; // a shift the user removed from the sales table
        if (line.ZetNum > maxZ)
            maxZ = line.ZetNum;
        if (line.ZetNum < minZ)
            minZ = line.ZetNum;
    }
    return !FItems.empty();
}

void TSalesList::RoundSums() {
    for (TSaleItemRec& line : FItems)
        line.Sum = line.Sum.Rounded(2);
}
