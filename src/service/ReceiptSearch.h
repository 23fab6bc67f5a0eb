// Finding receipts among the stored printed lines (JOURNALTEXT): the select the receipts page and
// the command line show, whole receipts whose text holds every word asked for or whose number is
// the number asked for, within a date range.
#pragma once

#include "TPagedTable.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

class TMyDB;

// How many characters a stored printed line holds: a word longer than that is in no receipt.
inline constexpr int ReceiptLineLength = 255;

struct TReceiptFilter {
    QDate From; // null: from the first stored day
    QDate To;   // null: to the last stored day
    // Words separated by blanks, each found anywhere in one of a receipt's lines, letter case
    // ignored; a text that is one whole number also finds the receipt with that number.
    QString Text;

    bool IsEmpty() const { return From.isNull() && To.isNull() && Text.trimmed().isEmpty(); }
    QStringList Words() const;
    // Why the filter cannot be searched with (a word longer than any printed line); empty when
    // it can.
    QString Problem() const;
};

enum class TReceiptOrder {
    BySerial, // the table's order: serial number, date, receipt number, line number
    ByDate,   // date, serial number, receipt number, line number
};

// The lines of JOURNALTEXT the filter finds, whole receipts in the given order. Fields: SERIAL,
// SDATE, DOCNUM, STRNUM, TRANSSTRING, CHECKTYPE. A filter with a Problem raises TAppError.
TPagedSelect ReceiptLinesSelect(const TReceiptFilter& Filter, TReceiptOrder Order = TReceiptOrder::BySerial);

// The whole statement of a select, for reading it straight through: "SELECT ... ORDER BY ...".
QString SelectText(const TPagedSelect& Select);

// One stored line of a receipt; Text is null for the receipt's header row.
struct TReceiptLine {
    QString Serial;
    QDate Date;
    int DocNum = 0;
    int StrNum = 0;
    QString Text;
};

// Adds the indexes the receipts page reads through to a database made before they existed. An
// empty text when they are there; otherwise why they could not be made (the page still works,
// only slower).
QString EnsureReceiptIndexes(TMyDB& DB);
