// Generates a register journal of mixed documents from a seed: sale and return receipts with voids,
// discounts and markups of every kind, whole voids, service documents, and a Z report after every shift.
#pragma once

#include "ReceiptDescription.h"

#include <QDate>
#include <optional>
#include <random>
#include <set>

namespace jw {

struct TGeneratorOptions {
    uint32_t Seed = 1;
    int Receipts = 1000; // documents other than Z reports
    int ReceiptsPerShift = 80;
    int ShiftsPerDay = 1;
    QDate FirstDay = QDate(2024, 3, 1);
    uint32_t FirstDocNumber = 1;
    uint32_t FirstZNum = 1;
    int Articles = 200;
    // Receipts paid in several forms: cash with change given, card, and receipts split between
    // the two; otherwise every receipt is paid exactly in cash.
    bool PaymentForms = false;
    // Per cent of receipts whose total check the register wrote a kopeck or more away from its total.
    int MismatchPercent = 0;
    // Document numbers given out but left out of the journal (documents the register lost).
    std::set<uint32_t> LeftOut;
};

class TJournalGenerator {
public:
    explicit TJournalGenerator(const TGeneratorOptions& options);

    // The next document in journal order; nothing after the last one.
    std::optional<TDocumentDescription> Next();
    // The next document, those left out included.
    std::optional<TDocumentDescription> NextNumbered();

    // The article of a catalogue number 1..Articles: code (some with bits above the lowest 32 set,
    // as the register may write them), price and name.
    TSellFields Article(int number, uint32_t qty) const;

private:
    TDocumentDescription NewDocument(char checkType);
    void FillReceipt(TDocumentDescription& d);
    void FillWholeVoid(TDocumentDescription& d);
    void FillService(TDocumentDescription& d);
    void Close(TDocumentDescription& d);
    TReceiptStep Sale();
    TAdjustment RandomAdjustment(bool onSubtotal);
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }

    TGeneratorOptions FOptions;
    std::mt19937 FRandom;
    std::vector<uint32_t> FPrices;
    int FReceiptsDone = 0;
    int FInShift = 0;
    int FShift = 0;
    uint32_t FDocNumber;
};

} // namespace jw
