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
    // The receipt number the text asks for (a text that is one whole number); -1 otherwise.
    qint64 Number() const;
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

// The receipts the filter finds, one row each, in the given order: SERIAL, SDATE, DOCNUM,
// CHECKTYPE, TIMELINE (the receipt's first printed line that holds a time of day) and TOTALLINE
// (its last printed total line). A filter adds FOUND (the receipts it finds) and, with words,
// BYNUMBER (1 for a receipt whose number is the number asked for; those come first), BYTEXT (1 when
// the receipt's text holds every word) and NUMBERHITS (the receipts found by their number).
TPagedSelect ReceiptListSelect(const TReceiptFilter& Filter, TReceiptOrder Order = TReceiptOrder::BySerial);

// The receipts whose number is the number the filter asks for, within its dates, with the columns
// of ReceiptListSelect: found by the number's index without a pass over the lines, so they can be
// shown before the text is searched. A filter without a number raises TAppError.
TPagedSelect ReceiptNumberSelect(const TReceiptFilter& Filter, TReceiptOrder Order = TReceiptOrder::BySerial);

// The time of day in a printed line ("13-12-26 09:30:15" -> "09:30:15"); empty when it holds none.
QString ReceiptTimeOf(const QString& Line);
// The amount of a printed total line ("СУМА        21.84" -> "21.84"); empty for any other line.
QString ReceiptTotalOf(const QString& Line);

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

// The printed lines of one receipt in order, as stored (its header row left out). Database errors
// raise EDatabaseError.
QStringList ReceiptText(TMyDB& DB, const QString& Serial, const QDate& Date, int DocNum);

// Adds the indexes the receipts and journal pages read through to a database made before they
// existed. An empty text when they are there; otherwise why they could not be made (the pages
// still work, only slower).
QString EnsureReceiptIndexes(TMyDB& DB);
