// What happened at the till besides the sales, as the receipt rebuilding meets it in the stored
// journal: every payment record, and every void, return, discount, markup and total that does not
// add up, each named with its register, shift and document.
#pragma once

#include "Currency.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

// The kinds of events the exceptions list names, in the order their totals are shown.
enum class TExceptionKind : uint8_t {
    ekVoid,      // "СТОРНО": a line void record
    ekWholeVoid, // "АННУЛИРОВАНИЕ": the whole receipt voided
    ekReturn,    // "ВОЗВРАТ": a return document
    ekDiscount,  // "СКИДКА": a discount or markup record that lowered the receipt's total or left it
    ekMarkup,    // "НАДБАВКА": a discount or markup record that raised it
    ekMismatch,  // "НЕСОВПАДЕНИЕ": a total check a kopeck or more away from the rebuilt total
};
inline constexpr int ExceptionKindCount = 6;

// The kind's name as files and pages show it ("СТОРНО", ...).
QString ExceptionKindName(TExceptionKind Kind);
// The kind of a name; none for any other text.
std::optional<TExceptionKind> ExceptionKindFromName(const QString& Name);
// Decimals of the kind's Sum: four for discounts and markups (subtotal shares are kept in
// ten-thousandths), two for the others.
int ExceptionSumDecimals(TExceptionKind Kind);

// The document an event belongs to, as its header row gives it.
struct TTillDocument {
    QString Serial;
    uint32_t DocNum = 0; // the stored document number
    int32_t ZetNum = 0;  // the shift; 0 for rows of a document without its header
    QDate Date;          // the header's date and time; null without a header or for a date that
    QTime Time;          // cannot be read
    bool Return = false; // a return document ("S")
    bool operator==(const TTillDocument&) const = default;
};

// One row of the exceptions list.
struct TTillException {
    TTillDocument Document;
    TExceptionKind Kind = TExceptionKind::ekVoid;
    // The article's code (never with the return sign) and name; 0 and empty where no line is meant.
    int32_t Code = 0;
    QString Name;
    Currency Count;
    Currency Sum;
    bool operator==(const TTillException&) const = default;
};

// Receives the events of a rebuild in journal order.
class ITillEvents {
public:
    virtual ~ITillEvents() = default;
    // A payment record as it is met: the money received and the change given in the form named
    // (Windows-1251 text of the record, cut at its first zero byte, trailing blanks removed). Both
    // are negated in return documents: that money went out of the drawer.
    virtual void Payment(const TTillDocument& Document, const QString& PayName, Currency Received, Currency Change) = 0;
    // The rows of one document come together once the rebuilding is done with it; a return
    // document's own row comes first.
    virtual void Exception(const TTillException& Exception) = 0;
};
