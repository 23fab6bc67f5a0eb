// The stored journal checked for what is missing: per register over a range of days, the document
// numbers of the stored headers must follow each other; days the downloads did not read whole,
// days with receipt texts but no journal or the other way round, and receipts whose rebuilt total
// disagrees with the register's are named. Works from stored data only, opens and releases its own
// connection, and returns its findings as values; errors of the database and of stored rows that
// cannot be read are raised.
#pragma once

#include "JournalDays.h"
#include "Till.h"

#include <QDate>
#include <QString>
#include <array>
#include <vector>

class TServiceContext;

// The kinds of findings, in the order the summary counts them.
enum class TAuditKind : uint8_t {
    akGap,           // "ПРОПУСК": documents First to Last missing
    akIncompleteDay, // "НЕПОЛНЫЙ ДЕНЬ": First the last document stored that day, Last one left out
    akNoTexts,       // "НЕТ ТЕКСТОВ": the day's journal, First to Last, has no receipt texts
    akNoJournal,     // "НЕТ ЖУРНАЛА": the day's receipt texts, First to Last, have no journal
    akMismatch,      // "НЕСОВПАДЕНИЕ": receipt First (= Last) does not add up to its total
};
inline constexpr int AuditKindCount = 5;

QString AuditKindName(TAuditKind Kind);

// One finding. CSV: Serial;Finding;First;Last;Text (an unknown number is an empty field).
struct TAuditFinding {
    QString Serial;
    TAuditKind Kind = TAuditKind::akGap;
    QDate Day;         // the day it concerns (of the document before a gap)
    qint64 First = -1; // -1: none
    qint64 Last = -1;  // -1: none
    QString Text;      // the sentence shown, naming the register
    bool operator==(const TAuditFinding&) const = default;
};

// How many findings of each kind, and how many documents the gaps leave out.
struct TAuditSummary {
    std::array<int, AuditKindCount> Counts{};
    qint64 MissingDocuments = 0;
    int Total() const;
    int Count(TAuditKind Kind) const { return Counts[static_cast<std::size_t>(Kind)]; }
    void Add(const TAuditFinding& Finding);
    // "замечаний нет", or the kinds found: "пропусков 1 (документов 3), неполных дней 1, ...".
    QString Text() const;
    bool operator==(const TAuditSummary&) const = default;
};

struct TAuditResult {
    // Empty when the audit went through; otherwise why it could not (a serial number of the wrong form).
    QString Error;
    // By register (in the order of their serial numbers), then by day and document.
    std::vector<TAuditFinding> Findings;
    TAuditSummary Summary;
    explicit operator bool() const { return Error.isEmpty(); }
};

class TJournalAudit {
public:
    explicit TJournalAudit(TServiceContext& Context) : C(Context) {}

    // The query's registers and days checked. The first stored document of the range is not
    // compared with what lies before it. Days whose documents a download of this version checked
    // against their totals are not rebuilt again; the others are.
    TAuditResult Audit(const TTillQuery& Query);
    // The journal days of the query a download left incomplete, by register and day.
    std::vector<TJournalDay> IncompleteDays(const TTillQuery& Query);
    // The earliest day of the register a download of its journal records (or, Texts, of its
    // receipt texts) left incomplete; none when there is none.
    std::optional<QDate> EarliestIncompleteDay(const QString& Serial, bool Texts);
    // The registers that have journal rows from First to Last, by serial number: those of Known
    // with their names, the others by their serial numbers alone.
    QList<TSalesRegister> StoredRegisters(const QDate& First, const QDate& Last, const QList<TSalesRegister>& Known);

private:
    TServiceContext& C;
};

QStringList AuditCsvColumns();
QStringList AuditFields(const TAuditFinding& Finding);
QString AuditCsvLine(const TAuditFinding& Finding);
