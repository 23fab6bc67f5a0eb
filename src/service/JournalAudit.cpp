// The stored journal checked for what is missing.
#include "JournalAudit.h"

#include "CsvParser.h"
#include "JournalRead.h"
#include "ServiceContext.h"
#include "TMyDB.h"

#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace {

// Fixed day form for the audit texts, independent of the user's regional date format.
QString DayText(const QDate& D) {
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

// An invalid time, as HeaderTime returns for a short or unreadable header, is shown as dashes.
QString TimeText(const QTime& T) {
    return T.isValid() ? T.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("--:--:--");
}

// A stored header: its document number, day and time.
struct THead {
    qint64 DocNum = 0;
    QDate Day;
    QTime Time;
};

// The time of a header row's document: bytes 8-10 of the header (hour, minute, second).
QTime HeaderTime(const QString& Hex) {
    // Each byte takes two hex characters, so bytes 8-10 sit at characters 16-21 and need at least
    // 22 characters. For example "0E1F05" at position 16 gives 14:31:05. A field that is not hex,
    // or a value out of range such as hour 0x19, gives an invalid QTime.
    if (Hex.size() < 22)
        return QTime();
    bool ok[3] = {false, false, false};
    const int h = Hex.mid(16, 2).toInt(&ok[0], 16);
    const int m = Hex.mid(18, 2).toInt(&ok[1], 16);
    const int s = Hex.mid(20, 2).toInt(&ok[2], 16);
    return ok[0] && ok[1] && ok[2] ? QTime(h, m, s) : QTime();
}

// First and last document of a day.
struct TSpan {
    // -1 marks a day with no document yet; ReadHeaders replaces it on the first header of the day.
    qint64 First = -1;
    qint64 Last = -1;
};

} // namespace

// A value outside the enum falls through to an empty name.
QString AuditKindName(TAuditKind Kind) {
    switch (Kind) {
    case TAuditKind::akGap:
        return QStringLiteral("ПРОПУСК");
    case TAuditKind::akIncompleteDay:
        return QStringLiteral("НЕПОЛНЫЙ ДЕНЬ");
    case TAuditKind::akNoTexts:
        return QStringLiteral("НЕТ ТЕКСТОВ");
    case TAuditKind::akNoJournal:
        return QStringLiteral("НЕТ ЖУРНАЛА");
    case TAuditKind::akMismatch:
        return QStringLiteral("НЕСОВПАДЕНИЕ");
    }
    return QString();
}

int TAuditSummary::Total() const {
    int n = 0;
    for (const int c : Counts)
        n += c;
    return n;
}

// A gap counts every document it spans: First 101 and Last 103 add 3 to MissingDocuments. Other
// kinds only add to their count.
void TAuditSummary::Add(const TAuditFinding& Finding) {
    ++Counts[static_cast<std::size_t>(Finding.Kind)];
    if (Finding.Kind == TAuditKind::akGap)
        MissingDocuments += Finding.Last - Finding.First + 1;
}

// Only the kinds that occurred are named, always in this fixed order.
QString TAuditSummary::Text() const {
    QStringList parts;
    if (Count(TAuditKind::akGap) > 0)
        parts << QStringLiteral("пропусков %1 (документов %2)").arg(Count(TAuditKind::akGap)).arg(MissingDocuments);
    if (Count(TAuditKind::akIncompleteDay) > 0)
        parts << QStringLiteral("неполных дней %1").arg(Count(TAuditKind::akIncompleteDay));
    if (Count(TAuditKind::akNoTexts) > 0)
        parts << QStringLiteral("дней без текстов чеков %1").arg(Count(TAuditKind::akNoTexts));
    if (Count(TAuditKind::akNoJournal) > 0)
        parts << QStringLiteral("дней без журнала %1").arg(Count(TAuditKind::akNoJournal));
    if (Count(TAuditKind::akMismatch) > 0)
        parts << QStringLiteral("несовпадений сумм %1").arg(Count(TAuditKind::akMismatch));
    return parts.isEmpty() ? QStringLiteral("замечаний нет") : parts.join(QStringLiteral(", "));
}

namespace {

// The checks of one register.
class TRegisterAudit {
public:
    TRegisterAudit(TMyDB& Db, TJournalRead& Read, const TSalesRegister& Register, const TTillQuery& Query,
                   const TStoredDays& Stored, TServiceContext& Context)
        : FDb(Db), FRead(Read), FRegister(Register), FTitle(RegisterTitle(Register)), FQuery(Query), FStored(Stored),
          C(Context) {}

    // The order matters. ReadHeaders fills FHeads and FJournalDays, which Texts and Mismatches
    // read, and Incomplete fills FDays, which Mismatches needs. The stable sort keeps the order of
    // findings with the same day and first document. FFound is moved out, so each object is run
    // once.
    std::vector<TAuditFinding> Run() {
        ReadHeaders();
        Incomplete();
        Texts();
        Mismatches();
        std::stable_sort(FFound.begin(), FFound.end(), [](const TAuditFinding& a, const TAuditFinding& b) {
            return std::tie(a.Day, a.First) < std::tie(b.Day, b.First);
        });
        return std::move(FFound);
    }

private:
    void Add(TAuditKind Kind, const QDate& Day, qint64 First, qint64 Last, const QString& Text) {
        FFound.push_back({FRegister.Serial, Kind, Day, First, Last, Text});
    }

    // The headers in the order of their numbers; a number that does not follow the one before
    // names the documents between.
    void ReadHeaders() {
        // DOCNUM order lets each header be compared with the previous one only. With previous 100
        // and next 104, Gap reports 101-103 under the earlier header's day. A repeated number adds
        // no second entry, so FHeads stays strictly increasing for the binary search in
        // Mismatches.
        FRead.ForEach(
            QStringLiteral("SELECT DOCNUM, SDATE, TRANSSTRING FROM JOURNAL WHERE SERIAL = ? AND SDATE >= ? "
                           "AND SDATE <= ? AND RECNUM = 0 ORDER BY DOCNUM"),
            {FRegister.Serial, FQuery.First, FQuery.Last}, [&](const QSqlQuery& q) {
                const THead head{q.value(0).toLongLong(), q.value(1).toDate(), HeaderTime(q.value(2).toString())};
                if (!FHeads.empty() && head.DocNum > FHeads.back().DocNum + 1)
                    Gap(FHeads.back(), head);
                if (FHeads.empty() || head.DocNum != FHeads.back().DocNum)
                    FHeads.push_back(head);
                // operator[] creates the day's span at -1/-1 the first time the day is seen.
                TSpan& day = FJournalDays[head.Day];
                if (day.First < 0 || head.DocNum < day.First)
                    day.First = head.DocNum;
                day.Last = std::max(day.Last, head.DocNum);
            });
    }

    void Gap(const THead& Before, const THead& After) {
        // Before and After differ by at least 2 here, so first <= last; a single missing number
        // gets the singular wording.
        const qint64 first = Before.DocNum + 1, last = After.DocNum - 1;
        const QString which = first == last ? QStringLiteral("нет документа %1").arg(first)
                                            : QStringLiteral("нет документов %1-%2").arg(first).arg(last);
        // The later header's day is written out only when the gap crosses midnight.
        const QString after =
            After.Day == Before.Day ? TimeText(After.Time) : DayText(After.Day) + u' ' + TimeText(After.Time);
        Add(TAuditKind::akGap, Before.Day, first, last,
            QStringLiteral("%1: %2, между %3 %4 и %5")
                .arg(FTitle, which, DayText(Before.Day), TimeText(Before.Time), after));
    }

    void Incomplete() {
        // The journal's days come first, then the texts' days.
        for (const TJournalDay& d : FStored.Days) {
            // Only journal records (not text records) go into FDays, which Mismatches consults for
            // Checked. Text records are still reported as incomplete, with the wording changed to
            // speak of receipt texts.
            if (!d.Texts)
                FDays[d.Day] = d;
            if (!d.Incomplete())
                continue;
            QString text = IncompleteDayText(FRegister, d);
            if (d.Texts)
                text.replace(QStringLiteral("день загружен"), QStringLiteral("тексты чеков дня загружены"));
            Add(TAuditKind::akIncompleteDay, d.Day, d.LastDoc, d.BrokenDoc, text);
        }
    }

    // A day with receipt texts but no journal, or the other way round.
    void Texts() {
        // Per day, the lowest and highest document number that has texts.
        std::map<QDate, TSpan> texts;
        // Each document's texts have a header row (line 0): those alone are read.
        FRead.ForEach(QStringLiteral("SELECT SDATE, MIN(DOCNUM), MAX(DOCNUM) FROM JOURNALTEXT WHERE SERIAL = ? AND "
                                     "STRNUM = 0 AND SDATE >= ? AND SDATE <= ? GROUP BY SDATE"),
                      {FRegister.Serial, FQuery.First, FQuery.Last}, [&](const QSqlQuery& q) {
                          texts[q.value(0).toDate()] = {q.value(1).toLongLong(), q.value(2).toLongLong()};
                      });
        const auto docs = [](const TSpan& s) {
            return s.First == s.Last ? QStringLiteral("документ %1").arg(s.First)
                                     : QStringLiteral("документы %1-%2").arg(s.First).arg(s.Last);
        };
        // Both directions are compared over the same date range: journal days lacking texts, then
        // text days lacking a journal.
        for (const auto& [day, span] : FJournalDays)
            if (!texts.count(day))
                Add(TAuditKind::akNoTexts, day, span.First, span.Last,
                    QStringLiteral("%1, %2: журнал загружен, текстов чеков нет (%3)")
                        .arg(FTitle, DayText(day), docs(span)));
        for (const auto& [day, span] : texts)
            if (!FJournalDays.count(day))
                Add(TAuditKind::akNoJournal, day, span.First, span.Last,
                    QStringLiteral("%1, %2: тексты чеков загружены, журнала нет (%3)")
                        .arg(FTitle, DayText(day), docs(span)));
    }

    // Receipts that do not add up: as the downloads checked them, and for the days no download
    // checked, from a pass of the rebuilding over each run of such days.
    void Mismatches() {
        // A stored mismatch is kept only when the journal record of its day says the download
        // checked it. Every other day is left to the rebuild below, so no day is reported from
        // both sources.
        std::vector<TReceiptMismatch> found;
        for (const TStoredMismatch& m : FStored.Mismatches)
            if (FDays.count(m.Day) && FDays[m.Day].Checked)
                found.push_back({FRegister.Serial, static_cast<uint32_t>(m.DocNum), m.Rebuilt, m.Recorded});
        QDate runFirst, runLast;
        // Runs the receipt rebuilding over the current run of consecutive unchecked days, takes
        // its mismatches and clears the run; with no run it does nothing. The sales list it builds
        // is dropped.
        const auto rebuild = [&] {
            if (!runFirst.isValid())
                return;
            TChecksCreate checks;
            checks.AddConsoleProc = [this](const QString& S) { C.LogMessage(S); };
            std::unique_ptr<TSalesList> sales;
            checks.CreateChecks(FDb, FRegister.Serial, runFirst, runLast, sales);
            found.insert(found.end(), checks.Mismatches().begin(), checks.Mismatches().end());
            runFirst = runLast = QDate();
        };
        // FJournalDays is in date order. A checked day closes the open run. An unchecked day that
        // does not follow runLast closes the run and starts a new one. For unchecked 1 and 2
        // March, checked 3 March and unchecked 5 March, 1-2 March are rebuilt at 3 March and 5
        // March at the end.
        for (const auto& [day, span] : FJournalDays) {
            const auto record = FDays.find(day);
            if (record != FDays.end() && record->second.Checked) {
                rebuild();
                continue;
            }
            if (runFirst.isValid() && runLast.addDays(1) != day)
                rebuild();
            if (!runFirst.isValid())
                runFirst = day;
            runLast = day;
        }
        // Closes the last run, which no checked day has ended.
        rebuild();
        for (const TReceiptMismatch& m : found) {
            // FHeads is sorted by DocNum, so a binary search finds the receipt's header. A receipt
            // without one gets an invalid day and no date or time in its text.
            const auto head = std::lower_bound(FHeads.begin(), FHeads.end(), qint64(m.DocNumber),
                                               [](const THead& h, qint64 doc) { return h.DocNum < doc; });
            const bool known = head != FHeads.end() && head->DocNum == qint64(m.DocNumber);
            const QDate day = known ? head->Day : QDate();
            const QString when =
                known ? QStringLiteral(" от %1 %2").arg(DayText(head->Day), TimeText(head->Time)) : QString();
            Add(TAuditKind::akMismatch, day, m.DocNumber, m.DocNumber,
                QStringLiteral("%1: чек № %2%3: по строкам %4, итог чека %5")
                    .arg(FTitle)
                    .arg(m.DocNumber)
                    .arg(when, m.Rebuilt.ToFixed(2), m.Recorded.ToFixed(2)));
        }
    }

    TMyDB& FDb;
    TJournalRead& FRead;
    const TSalesRegister FRegister;
    const QString FTitle;
    const TTillQuery& FQuery;
    const TStoredDays& FStored;
    TServiceContext& C;
    std::vector<THead> FHeads;
    std::map<QDate, TSpan> FJournalDays; // days with journal rows
    std::map<QDate, TJournalDay> FDays;  // the downloads' records of the journal's days
    std::vector<TAuditFinding> FFound;
};

} // namespace

TAuditResult TJournalAudit::Audit(const TTillQuery& Query) {
    TAuditResult result;
    // An unknown register stops the audit before the database is opened, with an empty summary.
    const QList<TSalesRegister> registers = SortedRegisters(Query.Registers, &result.Error);
    if (!result.Error.isEmpty())
        return result;
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    // One read for every register: what the downloads recorded is read once for all of them.
    TJournalRead read(db);
    const std::map<QString, TStoredDays> stored = ReadStoredDays(read, Query.First, Query.Last);
    const TStoredDays none;
    // A register with nothing recorded by the downloads is audited against an empty record, so all
    // of its days count as unchecked.
    for (const TSalesRegister& r : registers) {
        const auto mine = stored.find(r.Serial);
        std::vector<TAuditFinding> found =
            TRegisterAudit(db, read, r, Query, mine == stored.end() ? none : mine->second, C).Run();
        for (TAuditFinding& f : found) {
            result.Summary.Add(f);
            result.Findings.push_back(std::move(f));
        }
    }
    read.Close();
    return result;
}

std::vector<TJournalDay> TJournalAudit::IncompleteDays(const TTillQuery& Query) {
    // No error pointer is passed here, unlike Audit, so no register error stops this call.
    const QList<TSalesRegister> registers = SortedRegisters(Query.Registers);
    TOperation op(C, false);
    TJournalRead read(op.OpenDB());
    std::vector<TJournalDay> days = IncompleteJournalDays(read, registers, Query.First, Query.Last);
    read.Close();
    return days;
}

std::optional<QDate> TJournalAudit::EarliestIncompleteDay(const QString& Serial, bool Texts) {
    TOperation op(C, false);
    TJournalRead read(op.OpenDB());
    const std::optional<QDate> day = ::EarliestIncompleteDay(read, Serial, Texts);
    read.Close();
    return day;
}

QList<TSalesRegister> TJournalAudit::StoredRegisters(const QDate& First, const QDate& Last,
                                                     const QList<TSalesRegister>& Known) {
    TOperation op(C, false);
    TJournalRead read(op.OpenDB());
    QList<TSalesRegister> found;
    // Each serial number found through the table's index, the next one after the one before.
    QString serial = QStringLiteral("");
    for (bool more = true; more;) {
        more = false;
        read.ForEach(QStringLiteral("SELECT MIN(SERIAL) FROM JOURNAL WHERE SERIAL > ?"), {serial},
                     [&](const QSqlQuery& q) {
                         if (!q.isNull(0)) {
                             serial = q.value(0).toString();
                             more = true;
                         }
                     });
        if (!more)
            break;
        bool inRange = false;
        // Any single row within the dates is enough to list the register. Found registers come out
        // in serial order.
        read.ForEach(QStringLiteral("SELECT FIRST 1 DOCNUM FROM JOURNAL WHERE SERIAL = ? AND SDATE >= ? AND "
                                    "SDATE <= ?"),
                     {serial, First, Last}, [&](const QSqlQuery&) { inRange = true; });
        if (inRange)
            found.append(RegisterOf(Known, serial));
    }
    read.Close();
    return found;
}

QStringList AuditCsvColumns() {
    return {QStringLiteral("Serial"), QStringLiteral("Finding"), QStringLiteral("First"), QStringLiteral("Last"),
            QStringLiteral("Text")};
}

QStringList AuditFields(const TAuditFinding& Finding) {
    // Negative numbers are written as empty fields.
    const auto number = [](qint64 N) { return N < 0 ? QString() : QString::number(N); };
    return {Finding.Serial, AuditKindName(Finding.Kind), number(Finding.First), number(Finding.Last), Finding.Text};
}

QString AuditCsvLine(const TAuditFinding& Finding) {
    // Default separator and quote, so lines match the files TCsvParser reads; each line is closed
    // with CR LF.
    static const TCsvParser csv;
    return csv.JoinLine(AuditFields(Finding)) + QLatin1String("\r\n");
}
