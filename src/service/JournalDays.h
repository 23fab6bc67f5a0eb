// What the downloads left of each day of a register's journal (JOURNAL_DAYS): whether the day was
// read to its end, the last document stored of it, a document left out because its reading broke
// off, and, for the journal records, whether the day's documents were checked against their own
// totals (the receipts that disagree are kept in JOURNAL_MISMATCHES). A day no download of this
// version stored has no record: nothing is known against it.
#pragma once

#include "Currency.h"
#include "RegisterList.h"

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class TJournalRead;

struct TJournalDay {
    QString Serial;
    QDate Day;
    bool Texts = false;    // the printed lines (JOURNALTEXT) rather than the records (JOURNAL)
    bool Complete = true;  // the download read the day to its end
    qint64 LastDoc = -1;   // the last document it stored of the day; -1: none
    qint64 BrokenDoc = -1; // a document whose reading broke off and that was left out; -1: none
    bool Checked = false;  // records: every stored document of the day was checked against its total
    bool Incomplete() const { return !Complete || BrokenDoc >= 0; }
    bool operator==(const TJournalDay&) const = default;
};

// A receipt of a checked day whose rebuilt total disagrees with the register's.
struct TStoredMismatch {
    QDate Day;
    qint64 DocNum = 0;
    Currency Rebuilt;
    Currency Recorded;
    bool operator==(const TStoredMismatch&) const = default;
};

// The records of the register's days from First to Last, by day.
std::vector<TJournalDay> ReadJournalDays(TJournalRead& Read, const QString& Serial, const QDate& First,
                                         const QDate& Last, bool Texts);
// What the downloads recorded of one register's days: the records of both kinds (the journal's
// days, then the receipt texts' days, each by day) and the mismatches kept (by day and document).
struct TStoredDays {
    std::vector<TJournalDay> Days;
    std::vector<TStoredMismatch> Mismatches;
};
// The records of every register's days from First to Last, by serial number: one read of each
// table, however many registers there are.
std::map<QString, TStoredDays> ReadStoredDays(TJournalRead& Read, const QDate& First, const QDate& Last);
// The earliest day of the register a download left incomplete; none when there is none.
std::optional<QDate> EarliestIncompleteDay(TJournalRead& Read, const QString& Serial, bool Texts);
// The mismatches kept for the register's checked days from First to Last, by day and document.
std::vector<TStoredMismatch> ReadStoredMismatches(TJournalRead& Read, const QString& Serial, const QDate& First,
                                                  const QDate& Last);
// The days of the journal records from First to Last of the registers that a download left
// incomplete, in the registers' order, then by day.
std::vector<TJournalDay> IncompleteJournalDays(TJournalRead& Read, const QList<TSalesRegister>& Registers,
                                               const QDate& First, const QDate& Last);

// "ЭККА «Касса 1»", or "ЭККА 4000000001" for a register without a name.
QString RegisterTitle(const TSalesRegister& Register);
// The register of Serial among Registers (its serial number alone when it is not there).
TSalesRegister RegisterOf(const QList<TSalesRegister>& Registers, const QString& Serial);
// "ЭККА «Касса 1», 05.03.2024: день загружен не полностью (до документа 1203)"; a left-out
// document is named too.
QString IncompleteDayText(const TSalesRegister& Register, const TJournalDay& Day);
