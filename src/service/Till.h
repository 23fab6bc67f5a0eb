// What happened at the till, from the journal stored in the database: the money of every shift
// by payment form, and every void, return, discount, markup and total mismatch with the document
// it belongs to. Both come from one pass of the receipt rebuilding per register. Every operation
// works from stored data only (a poll or a download brings them), opens and releases its own
// connection, and returns its result as a value; errors of the database and of stored rows that
// cannot be read are raised as the rebuilding raises them.
//
// The rows are those of the files the command line writes, field for field (the column names are
// given with each row type), so that every front end shows the same figures.
#pragma once

#include "ChecksCreate.h"
#include "JournalDays.h"
#include "RegisterList.h"
#include "TillEvents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

class TServiceContext;

// The registers and days asked about.
struct TTillQuery {
    QDate First;
    QDate Last;
    // The registers, each once; the results follow their serial numbers in ascending order. A
    // blank serial number adds nothing.
    QList<TSalesRegister> Registers;
};

// Money of one form in one shift of a register.
// CSV: Serial;ZetNum;PayName;Documents;Received;Change;Net
struct TPaymentRow {
    QString Serial;
    int32_t ZetNum = 0;
    QString PayName;
    // Documents with at least one payment record of this form (never negative).
    int Documents = 0;
    // Received and change of return documents count negated.
    Currency Received;
    Currency Change;
    Currency Net() const { return Received - Change; }
    bool operator==(const TPaymentRow&) const = default;
};

// The totals the exceptions are summed by.
enum class TExceptionsBy { ebKind, ebShift, ebHour, ebArticle };
// "kind", "shift", "hour", "article"; none for another name.
std::optional<TExceptionsBy> ExceptionsByFromName(const QString& Name);

// The exceptions of one kind within a group of the view.
// CSV by kind:    Kind;Rows;Count;Sum
//     by shift:   Serial;ZetNum;Kind;Rows;Count;Sum
//     by hour:    Hour;Kind;Rows;Count;Sum            (Hour "09", empty for an unknown time)
//     by article: Code;Name;Kind;Rows;Count;Sum
struct TExceptionSumRow {
    QString Serial;     // by shift
    int32_t ZetNum = 0; // by shift
    int Hour = -1;      // by hour; -1: the document's time is not known
    int32_t Code = 0;   // by article (0: no article, as for whole voids and returns)
    QString Name;       // by article: the first name met with the code
    TExceptionKind Kind = TExceptionKind::ekVoid;
    qint64 Rows = 0;
    Currency Count;
    Currency Sum;
    bool operator==(const TExceptionSumRow&) const = default;
};

// The exception rows summed as they come, in every view at once; memory grows with the groups,
// not with the rows.
class TExceptionSums {
public:
    TExceptionSums() = default;
    // A copy or a move forgets the shift met last: it points into the groups of the one copied.
    TExceptionSums(const TExceptionSums& Other) { *this = Other; }
    TExceptionSums(TExceptionSums&& Other) noexcept { *this = std::move(Other); }
    TExceptionSums& operator=(const TExceptionSums& Other);
    TExceptionSums& operator=(TExceptionSums&& Other) noexcept;
    ~TExceptionSums() = default;

    void Add(const TTillException& E);
    void Clear();
    // The view's rows ordered by their group, then by kind.
    std::vector<TExceptionSumRow> Rows(TExceptionsBy By) const;
    // Rows of every kind together.
    qint64 RowCount() const;

private:
    struct TSum {
        qint64 Rows = 0;
        Currency Count;
        Currency Sum;
    };
    // The sums of each kind within one group.
    struct TKinds {
        std::array<TSum, ExceptionKindCount> Sums;
        QString Name; // by article: the first name met with the code
    };
    static void AddTo(TKinds& K, const TTillException& E);
    // The rows of a group, a row per kind that has rows.
    static void RowsOf(const TKinds& K, const TExceptionSumRow& Key, std::vector<TExceptionSumRow>& Rows);

    TKinds FByKind;
    std::map<std::pair<QString, int32_t>, TKinds> FByShift;
    std::array<TKinds, 25> FByHour{}; // hour + 1: the first for an unknown time
    std::unordered_map<int32_t, TKinds> FByArticle;
    // The shift the rows came in last: rows of one shift come together. The serial number is held,
    // so its text stays where it is and the same address means the same register.
    TKinds* FShift = nullptr;
    QString FShiftSerial;
    int32_t FShiftZet = 0;
};

// Each exception row as the pass meets it, in the order of the exceptions list.
using TExceptionProc = std::function<void(const TTillException&)>;

// Gathers the payments and exceptions of passes: payments summed per register, shift and form;
// exception rows summed, and kept or handed on one by one.
class TTillCollector : public ITillEvents {
public:
    // Each, when given, receives every exception row; the rows are kept only when Keep is true.
    explicit TTillCollector(TExceptionProc Each = {}, bool Keep = true);
    TTillCollector(const TTillCollector&) = delete;
    TTillCollector& operator=(const TTillCollector&) = delete;

    void Payment(const TTillDocument& Document, const QString& PayName, Currency Received, Currency Change) override;
    void Exception(const TTillException& Exception) override;

    // Sorted by serial number, shift and form.
    std::vector<TPaymentRow> PaymentRows() const;
    const std::vector<TTillException>& ExceptionRows() const { return FRows; }
    std::vector<TTillException> TakeExceptionRows() { return std::move(FRows); }
    const TExceptionSums& Sums() const { return FSums; }

private:
    struct TPaid {
        int Documents = 0;
        qint64 LastDoc = -1; // the last document counted
        Currency Received;
        Currency Change;
    };
    using TKey = std::tuple<QString, int32_t, QString>;
    std::map<TKey, TPaid> FPayments;
    // The form paid in last: documents of a shift pay in one form mostly. Its serial number and
    // name are known by their shared text; they are held, so that text is not freed and its address
    // taken by another's while it is compared.
    TPaid* FLast = nullptr;
    QString FLastSerial;
    QString FLastName;
    int32_t FLastZet = 0;
    TExceptionProc FEach;
    bool FKeep;
    std::vector<TTillException> FRows;
    TExceptionSums FSums;
};

// What a till query found.
struct TTillResult {
    // Empty when the query could be answered; otherwise why not (a serial number of the wrong form).
    QString Error;
    std::vector<TPaymentRow> Payments;
    // The exception rows in the order of the list (serial number, then document, then record);
    // empty when they were handed to a TExceptionProc instead.
    std::vector<TTillException> Exceptions;
    TExceptionSums Sums;
    // Days of the query the downloads did not read whole: their figures may lack documents.
    std::vector<TJournalDay> Incomplete;
    explicit operator bool() const { return Error.isEmpty(); }
};

class TTill {
public:
    explicit TTill(TServiceContext& Context) : C(Context) {}

    // Payments and exceptions of the query's registers and days, from one pass per register. Each,
    // when given, receives the exception rows one by one and they are not kept (a long period
    // needs no memory for them).
    TTillResult Till(const TTillQuery& Query, const TExceptionProc& Each = {});

private:
    TServiceContext& C;
};

// The registers in the order of their serial numbers, each once, blank serial numbers left out;
// or why one cannot be used (empty when all can).
QList<TSalesRegister> SortedRegisters(const QList<TSalesRegister>& Registers, QString* Error = nullptr);

// The files' text of the rows: Windows-1251 is left to the writer; fields separated by ";", text
// quoted as the sales CSV quotes it, lines ended with CR LF, no header line; money with two
// decimals, counts with three.
QString PaymentCsvLine(const TPaymentRow& Row);
QString ExceptionCsvLine(const TTillException& Row);
QString ExceptionSumCsvLine(const TExceptionSumRow& Row, TExceptionsBy By);
// The column names of each file, in order: the keys of the same values elsewhere.
QStringList PaymentCsvColumns();
QStringList ExceptionCsvColumns();
QStringList ExceptionSumCsvColumns(TExceptionsBy By);
// A row's fields as text, in the order of its columns.
QStringList PaymentFields(const TPaymentRow& Row);
QStringList ExceptionFields(const TTillException& Row);
QStringList ExceptionSumFields(const TExceptionSumRow& Row, TExceptionsBy By);
// The header's date and time as the exceptions show it: "dd.mm.yyyy hh:mm:ss"; empty when unknown.
QString TillDateTimeText(const TTillDocument& Document);
