// A plain description of journal documents (what the cashier did, step by step) and its writing
// into records. Tests read the same description to know what the journal must add up to.
#pragma once

#include "JournalDocument.h"

#include <vector>

namespace jw {

enum class TStep {
    Sale,       // Line
    Void,       // Line, and Cancelled when the voided line carried a discount or markup
    Adjust,     // Adjustment
    WholeVoid,  // the whole receipt so far
    Total,      // the register's total record
    TotalCheck, // Amount when given, else the register's own total and Off
    Payment,    // Amount (0: what is still due) or Share per cent of what is due, in PayName; the
                // money handed over rounded up to a multiple of RoundUp, the rest given as change
    ZReport,    // the records of a Z report
    Record,     // Bytes as given
};

struct TReceiptStep {
    explicit TReceiptStep(TStep kind = TStep::Sale) : Kind(kind) {}

    TStep Kind;
    TSellFields Line;
    TAdjustment Adjustment;
    std::optional<TAdjustment> Cancelled;
    std::optional<int64_t> Amount;
    int64_t Off = 0;        // TotalCheck: hundredths off the register's own total
    QString PayName;        // Payment: empty for cash
    int SharePercent = 100; // Payment without Amount: this share of what is due
    int64_t RoundUp = 0;    // Payment: hundredths the money handed over is rounded up to; 0: exact
    uint8_t PayMode = 1;    // Payment: the record's subtype
    QByteArray Bytes;
};

struct TDocumentDescription {
    uint32_t DocNumber = 0;
    QDateTime When;
    char CheckType = 'F'; // S: a return receipt, Z: a Z report
    uint32_t ZNum = 0;
    std::vector<TReceiptStep> Steps;
};

TJournalDocument WriteDocument(const TDocumentDescription& description, uint16_t firstOperation = 1);

} // namespace jw
