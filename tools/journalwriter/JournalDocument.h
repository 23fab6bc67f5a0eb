// One document of the register's electronic journal described as the register saw it: the header,
// then sales, voids, discounts and markups, payments, totals, whole voids or Z-report records.
// Keeps the register's own running sums to fill totals, and gives the records in every form the
// journal travels in: bytes, Base64, hexadecimal, the header answer and the stored JOURNAL rows.
#pragma once

#include "JournalRecordWriter.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace jw {

// A row of the JOURNAL table as the download stores it.
struct TJournalRow {
    QString Serial;
    QDate SDate;
    int RecNum = 0;
    QString TransString;
    int TransSq = 0;
    int DocNum = 0;
};

// A discount or markup as the cashier gives it.
struct TAdjustment {
    TAdjustKind Kind = akPercentDiscount;
    uint16_t Value = 0; // hundredths of a percent (percentage kinds) or hundredths of money
    bool OnSubtotal = false;
    bool RaisingType = false;     // written as a type 10 record: always raises the sums
    std::optional<int64_t> SSuma; // the record's resulting amount; computed when not given
};

// The names of the cash and card payment forms as the register writes them.
inline const QString CashForm = QStringLiteral("ГОТІВКА");
inline const QString CardForm = QStringLiteral("КАРТКА");

// A payment record as written: the form, the money handed over and the change given, in hundredths.
struct TPaid {
    QString Name;
    int64_t Input = 0;
    int64_t Change = 0;
    bool operator==(const TPaid&) const = default;
};

class TJournalDocument {
public:
    TJournalDocument(uint32_t docNumber, const QDateTime& when, char checkType = 'F', uint32_t zNum = 1,
                     const QString& zn = QStringLiteral("ZN00000001"));

    // A line of qty thousandths at price hundredths; the sum is qty x price rounded to hundredths.
    static TSellFields Line(int64_t code, uint32_t qty, uint32_t price, const QString& name = {});

    TJournalDocument& Sale(const TSellFields& line);
    TJournalDocument& Sale(int64_t code, uint32_t qty, uint32_t price, const QString& name = {}) {
        return Sale(Line(code, qty, price, name));
    }
    // Voids a line sold earlier (the register removes it from its sums). When the line carried a
    // discount or markup, the register follows the void with that adjustment's record again.
    TJournalDocument& Void(const TSellFields& line, const std::optional<TAdjustment>& cancelled = std::nullopt);
    TJournalDocument& Adjust(const TAdjustment& adjustment);
    TJournalDocument& WholeVoid();
    TJournalDocument& Total();
    TJournalDocument& TotalCheck() { return TotalCheck(RegisterTotal()); }
    TJournalDocument& TotalCheck(int64_t total);
    // A payment of amount in the form name; the customer handed over given when it is more, and
    // the rest came back as change.
    TJournalDocument& Payment(int64_t amount, uint8_t mode = 1, int64_t given = 0, const QString& name = CashForm);
    // Total, total check and a cash payment of the register's total.
    TJournalDocument& Close();
    // The two records of a Z-report document.
    TJournalDocument& ZReport();
    // Any record, as given (unknown types, cut or damaged records).
    TJournalDocument& Record(const QByteArray& bytes);
    TJournalDocument& SetNextOperation(uint16_t seq) {
        FNextSeq = seq;
        return *this;
    }

    const THeaderFields& Header() const { return FHeader; }
    QByteArray HeaderBytes() const { return HeaderRecord(FHeader); }
    // The fields of the register's answer to the header request, counted from 0.
    QStringList HeaderAnswer() const;
    const QList<QByteArray>& Records() const { return FRecords; }
    QStringList Base64Records() const;
    QStringList HexRecords() const;
    // The register's receipt total in hundredths.
    int64_t RegisterTotal() const;
    // The totals written in total-check records, in order.
    const std::vector<int64_t>& CheckedTotals() const { return FCheckedTotals; }
    // The resulting amounts (sSuma) written in discount and markup records, in order.
    const std::vector<int64_t>& AdjustmentSums() const { return FAdjustmentSums; }
    // The payment records written, in order.
    const std::vector<TPaid>& Payments() const { return FPayments; }
    // What earlier payments left to pay of the register's total.
    int64_t Due() const;
    // The printed lines of the document, as the register reads them back one by one.
    const QStringList& PrintedLines() const { return FText; }
    // Row 0 holds the header, rows 1, 2, ... the records.
    QList<TJournalRow> Rows(const QString& serial) const;

private:
    struct TRegisterLine {
        TSellFields Fields;
        int64_t Sum = 0;
    };
    uint16_t NextSeq() { return FNextSeq++; }

    THeaderFields FHeader;
    QList<QByteArray> FRecords;
    std::vector<TRegisterLine> FLines;
    int64_t FSubtotalAdjust = 0;
    std::vector<int64_t> FCheckedTotals;
    QStringList FText;
    std::vector<int64_t> FAdjustmentSums;
    std::vector<TPaid> FPayments;
    uint16_t FNextSeq = 1;
};

// An integer amount with implied decimals as text with ".": Money(-305, 2) is "-3.05".
QString Money(int64_t value, int decimals);
// Rounds num / den to the nearest integer, ties to even (den > 0).
int64_t RoundedDiv(__int128 num, __int128 den);

} // namespace jw
