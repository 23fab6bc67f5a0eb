// Sale lines of one receipt being rebuilt (group mode off) or the sales of a period merged per
// article code and shift (group mode on). Returns are lines with the article code negated.
#pragma once

#include "Currency.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TSaleItemRec {
    static constexpr int NameLength = 30;

    QString Serial;
    int32_t Code = 0;
    int32_t ZetNum = 0;
    QString Name; // at most NameLength characters
    Currency Count;
    Currency OrigSum; // as added, before discounts and markups
    Currency Sum;
    Currency DiscountKoef; // the line's share of the total while an amount is spread over the lines
    Currency Price;        // 0 in lines added in group mode
    // The line belongs to a shift the user removed from the sales table: it counts for nothing
    // (its code stays, so that article 0 remains an article like any other).
    bool Removed = false;
    uint8_t Dep = 0; // the article's department, as the sale record gives it

    bool operator==(const TSaleItemRec&) const = default;
};

// Sale lines in blocks of a fixed count: the list grows without moving its lines or ever holding
// twice its size, and a list emptied keeps its first block for the next receipt.
class TSaleLines {
public:
    static constexpr std::size_t BlockLines = 256;

    template <typename List, typename Line> class TIterator {
    public:
        TIterator(List* Lines, std::size_t Index) : FLines(Lines), FIndex(Index) {}
        Line& operator*() const { return (*FLines)[FIndex]; }
        Line* operator->() const { return &(*FLines)[FIndex]; }
        TIterator& operator++() {
            ++FIndex;
            return *this;
        }
        bool operator!=(const TIterator& Other) const { return FIndex != Other.FIndex; }

    private:
        List* FLines;
        std::size_t FIndex;
    };

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    TSaleItemRec& operator[](std::size_t i) { return FBlocks[i / BlockLines][i % BlockLines]; }
    const TSaleItemRec& operator[](std::size_t i) const { return FBlocks[i / BlockLines][i % BlockLines]; }
    TSaleItemRec& back() { return (*this)[FSize - 1]; }
    void push_back(TSaleItemRec&& Line) {
        if (FSize == FBlocks.size() * BlockLines)
            FBlocks.push_back(std::make_unique<TSaleItemRec[]>(BlockLines));
        (*this)[FSize++] = std::move(Line);
    }
    void erase(std::size_t Index) {
        for (std::size_t i = Index; i + 1 < FSize; ++i)
            (*this)[i] = std::move((*this)[i + 1]);
        (*this)[--FSize] = TSaleItemRec();
    }
    void clear() {
        for (std::size_t i = 0; i < FSize; ++i)
            (*this)[i] = TSaleItemRec();
        if (FBlocks.size() > 1)
            FBlocks.resize(1);
        FSize = 0;
    }
    TIterator<TSaleLines, TSaleItemRec> begin() { return {this, 0}; }
    TIterator<TSaleLines, TSaleItemRec> end() { return {this, FSize}; }
    TIterator<const TSaleLines, const TSaleItemRec> begin() const { return {this, 0}; }
    TIterator<const TSaleLines, const TSaleItemRec> end() const { return {this, FSize}; }

private:
    std::vector<std::unique_ptr<TSaleItemRec[]>> FBlocks;
    std::size_t FSize = 0;
};

class TSalesList {
public:
    bool GroupMode() const { return FGroupMode; }
    // Set right after creation, before lines are added.
    void SetGroupMode(bool value) {
        FGroupMode = value;
        FIndexValid = false;
    }

    void Clear();
    int GetCount() const { return static_cast<int>(FItems.size()); }
    int Count() const { return GetCount(); }
    // Index outside 0..Count-1 throws std::out_of_range.
    TSaleItemRec GetItems(int index) const;
    const TSaleItemRec& Item(int index) const;
    void SetItems(int index, const TSaleItemRec& value);
    // The department of a line; index outside 0..Count-1 throws std::out_of_range.
    void SetDepartment(int index, uint8_t dep);

    // First line with this code and shift, -1 if none.
    int GetItemIndex(int32_t code, int32_t zetNum) const;
    // Appends a line (group mode off, or a new code and shift) or adds the amounts to the line of
    // the same code and shift. Returns the line's index.
    int AddSale(int32_t code, int32_t zetNum, Currency count, Currency sum, Currency price, const QString& name,
                const QString& serial);
    // Group mode off: removes the first line matching code, shift, count, original sum and price and
    // returns the new line count; without a match books a negative line; a count of 0 returns -1.
    // Group mode on: books the negative amounts on the line of the code and shift.
    int DeleteSale(int32_t code, int32_t zetNum, Currency count, Currency sum, Currency price);

    // A positive argument lowers the sums (discount), a negative one raises them (markup).
    void MakeLastPercentDiscount(Currency percent);
    void MakeLastSumDiscount(Currency sum);
    void MakeTotalPercentDiscount(Currency percent);
    // Spreads an amount over the lines by their share of the total; lines stay as they are when the
    // total is 0.
    void MakeTotalSumDiscount(Currency sum);

    // Group mode off: the total of all lines. Group mode on: of returns (code < 0) or sales, of one
    // shift or of all (zetNum -1); removed lines count for nothing.
    Currency GetTotalSum(int32_t zetNum, bool ret) const;
    // Lowest and highest shift of the lines not removed; false for an empty list.
    bool GetMinMaxZetNum(int32_t& minZ, int32_t& maxZ) const;
    void RoundSums();

private:
    static uint64_t Key(int32_t code, int32_t zetNum) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32) | static_cast<uint32_t>(zetNum);
    }
    void CheckIndex(int index) const;
    void RebuildIndex() const;

    bool FGroupMode = true;
    TSaleLines FItems;
    // First line of each code and shift, kept while only appends happen; rebuilt on demand otherwise.
    mutable std::unordered_map<uint64_t, int> FIndex;
    mutable bool FIndexValid = true;
};
