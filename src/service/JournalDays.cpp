// What the downloads left of each day of a register's journal.
#include "JournalDays.h"

#include "JournalRead.h"

#include <QSqlQuery>

namespace {

QString DayText(const QDate& D) {
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

// Reads a nullable integer column as the -1 "none" that TJournalDay's LastDoc and BrokenDoc use; a
// stored 0 stays 0.
qint64 OrNone(const QSqlQuery& Q, int Field) {
    return Q.isNull(Field) ? -1 : Q.value(Field).toLongLong();
}

} // namespace

std::vector<TJournalDay> ReadJournalDays(TJournalRead& Read, const QString& Serial, const QDate& First,
                                         const QDate& Last, bool Texts) {
    std::vector<TJournalDay> days;
    // TEXTS is bound as 1 or 0, so a register's journal days and receipt-text days are read apart.
    Read.ForEach(QStringLiteral("SELECT SDATE, COMPLETE, LASTDOC, BROKENDOC, CHECKED FROM JOURNAL_DAYS "
                                "WHERE SERIAL = ? AND TEXTS = ? AND SDATE >= ? AND SDATE <= ? ORDER BY SDATE"),
                 {Serial, Texts ? 1 : 0, First, Last}, [&](const QSqlQuery& q) {
                     // Fields follow the select list by position; COMPLETE and CHECKED count as
                     // true for any nonzero value.
                     days.push_back({Serial, q.value(0).toDate(), Texts, q.value(1).toInt() != 0, OrNone(q, 2),
                                     OrNone(q, 3), q.value(4).toInt() != 0});
                 });
    return days;
}

std::map<QString, TStoredDays> ReadStoredDays(TJournalRead& Read, const QDate& First, const QDate& Last) {
    std::map<QString, TStoredDays> stored;
    // Rows are appended in the order read, so ordering by SERIAL, TEXTS, SDATE puts each
    // register's journal days (TEXTS 0) before its receipt-text days, each by day.
    Read.ForEach(QStringLiteral("SELECT SERIAL, SDATE, TEXTS, COMPLETE, LASTDOC, BROKENDOC, CHECKED FROM JOURNAL_DAYS "
                                "WHERE SDATE >= ? AND SDATE <= ? ORDER BY SERIAL, TEXTS, SDATE"),
                 {First, Last}, [&](const QSqlQuery& q) {
                     const QString serial = q.value(0).toString();
                     // operator[] creates a register's entry on its first row, so a serial is in
                     // the map only if it has a day record or a mismatch in the range.
                     stored[serial].Days.push_back({serial, q.value(1).toDate(), q.value(2).toInt() != 0,
                                                    q.value(3).toInt() != 0, OrNone(q, 4), OrNone(q, 5),
                                                    q.value(6).toInt() != 0});
                 });
    // This second read adds to the same map, so a register with mismatches but no day record gets
    // an entry whose Days is empty.
    Read.ForEach(QStringLiteral("SELECT SERIAL, SDATE, DOCNUM, REBUILT, RECORDED FROM JOURNAL_MISMATCHES "
                                "WHERE SDATE >= ? AND SDATE <= ? ORDER BY SERIAL, SDATE, DOCNUM"),
                 {First, Last}, [&](const QSqlQuery& q) {
                     // REBUILT and RECORDED hold raw integer amounts, turned back into Currency
                     // with FromRaw.
                     stored[q.value(0).toString()].Mismatches.push_back({q.value(1).toDate(), q.value(2).toLongLong(),
                                                                         Currency::FromRaw(q.value(3).toLongLong()),
                                                                         Currency::FromRaw(q.value(4).toLongLong())});
                 });
    return stored;
}

std::optional<QDate> EarliestIncompleteDay(TJournalRead& Read, const QString& Serial, bool Texts) {
    std::optional<QDate> day;
    // Uses the same test as TJournalDay::Incomplete: not read to its end, or a document left out.
    // No date bounds apply, so the register's whole stored history is searched.
    Read.ForEach(QStringLiteral("SELECT MIN(SDATE) FROM JOURNAL_DAYS WHERE SERIAL = ? AND TEXTS = ? "
                                "AND (COMPLETE = 0 OR BROKENDOC IS NOT NULL)"),
                 {Serial, Texts ? 1 : 0}, [&](const QSqlQuery& q) {
                     // MIN over no matching rows still yields one row, holding null, which leaves
                     // the result empty.
                     if (!q.isNull(0))
                         day = q.value(0).toDate();
                 });
    return day;
}

std::vector<TStoredMismatch> ReadStoredMismatches(TJournalRead& Read, const QString& Serial, const QDate& First,
                                                  const QDate& Last) {
    std::vector<TStoredMismatch> found;
    Read.ForEach(QStringLiteral("SELECT SDATE, DOCNUM, REBUILT, RECORDED FROM JOURNAL_MISMATCHES "
                                "WHERE SERIAL = ? AND SDATE >= ? AND SDATE <= ? ORDER BY SDATE, DOCNUM"),
                 {Serial, First, Last}, [&](const QSqlQuery& q) {
                     found.push_back({q.value(0).toDate(), q.value(1).toLongLong(),
                                      Currency::FromRaw(q.value(2).toLongLong()),
                                      Currency::FromRaw(q.value(3).toLongLong())});
                 });
    return found;
}

std::vector<TJournalDay> IncompleteJournalDays(TJournalRead& Read, const QList<TSalesRegister>& Registers,
                                               const QDate& First, const QDate& Last) {
    std::vector<TJournalDay> incomplete;
    for (const TSalesRegister& r : Registers) {
        // A register whose serial is blank or only spaces is skipped rather than queried.
        if (r.Serial.trimmed().isEmpty())
            continue;
        // Only journal record days (Texts false) are read; receipt-text days are not considered.
        for (const TJournalDay& d : ReadJournalDays(Read, r.Serial, First, Last, false))
            if (d.Incomplete())
                incomplete.push_back(d);
    }
    return incomplete;
}

QString RegisterTitle(const TSalesRegister& Register) {
    if (Register.Name.isEmpty())
        return QStringLiteral("ЭККА %1").arg(Register.Serial);
    return QStringLiteral("ЭККА «%1»").arg(Register.Name);
}

TSalesRegister RegisterOf(const QList<TSalesRegister>& Registers, const QString& Serial) {
    for (const TSalesRegister& r : Registers)
        if (r.Serial == Serial)
            return r;
    // A serial missing from the list comes back with an empty name, so RegisterTitle shows the
    // serial number instead.
    return {QString(), Serial};
}

QString IncompleteDayText(const TSalesRegister& Register, const TJournalDay& Day) {
    QStringList why;
    // Both reasons can apply. Example: Complete false, LastDoc 1203, BrokenDoc 1205 gives "(до
    // документа 1203; документ 1205 пропущен: его чтение прервалось)". A complete day with no
    // broken document would get empty parentheses, which IncompleteJournalDays never passes here.
    if (!Day.Complete)
        why << (Day.LastDoc >= 0 ? QStringLiteral("до документа %1").arg(Day.LastDoc)
                                 : QStringLiteral("не сохранено ни одного документа"));
    if (Day.BrokenDoc >= 0)
        why << QStringLiteral("документ %1 пропущен: его чтение прервалось").arg(Day.BrokenDoc);
    return QStringLiteral("%1, %2: день загружен не полностью (%3)")
        .arg(RegisterTitle(Register), DayText(Day.Day), why.join(QStringLiteral("; ")));
}
