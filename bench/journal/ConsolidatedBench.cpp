// The consolidated sales of many registers over many days: the journals of every register stored
// in one embedded database, then the time of putting their sales together (the rebuild of each
// register, the merged table, the per-register shift table and the sums of every view) against a
// bare scan of the same rows with the same select, one register after another. Then the audit of
// the same journals against a bare scan of their headers: over days the downloads recorded as
// checked (as a poll leaves them), and over days nothing recorded (each rebuilt once more).
// Usage: bench_consolidated [registers] [days] [receipts per day] (default 32 30 60).
#include "ChecksCreate.h"
#include "DatabaseFile.h"
#include "JournalRowsQuery.h"
#include "Notifier.h"
#include "SalesService.h"
#include "ShopJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TTransactionContext.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>

using benchshop::SerialOf;

namespace {

// What the downloads of a poll record of each day: read whole, its last document, checked against
// the totals, and the receipts that disagree; found here by a pass over what was stored.
void RecordDays(TMyDB& Db, const QList<TSalesRegister>& Registers, const QDate& First, const QDate& Last) {
    TMyQuery q(&Db);
    q.SetAutoCommit(false);
    for (const TSalesRegister& reg : Registers) {
        // The day and the last document of every day, from the headers; the mismatches from a pass.
        struct TDays : ITillEvents {
            std::map<uint32_t, QDate> MismatchDays;
            std::map<QDate, qint64> LastDoc;
            void Payment(const TTillDocument& D, const QString&, Currency, Currency) override { Note(D); }
            void Exception(const TTillException& E) override {
                Note(E.Document);
                if (E.Kind == TExceptionKind::ekMismatch)
                    MismatchDays[E.Document.DocNum] = E.Document.Date;
            }
            void Note(const TTillDocument& D) {
                qint64& last = LastDoc[D.Date];
                last = std::max<qint64>(last, D.DocNum);
            }
        } days;
        TChecksCreate checks;
        checks.TillEvents = &days;
        std::unique_ptr<TSalesList> sales;
        checks.CreateChecks(Db, reg.Serial, First, Last, sales);
        for (const auto& [day, last] : days.LastDoc)
            q.ExecuteSQL(QStringLiteral("INSERT INTO JOURNAL_DAYS (SERIAL, SDATE, TEXTS, COMPLETE, LASTDOC, CHECKED) "
                                        "VALUES (?, ?, 0, 1, ?, 1)"),
                         {reg.Serial, day, last});
        for (const TReceiptMismatch& m : checks.Mismatches())
            q.ExecuteSQL(QStringLiteral("INSERT INTO JOURNAL_MISMATCHES (SERIAL, SDATE, DOCNUM, REBUILT, RECORDED) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {reg.Serial, days.MismatchDays[m.DocNumber], static_cast<qint64>(m.DocNumber),
                          qint64(m.Rebuilt.Raw()), qint64(m.Recorded.Raw())});
    }
    q.Close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int registers = argc > 1 ? QByteArray(argv[1]).toInt() : 32;
    const int days = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    const int perDay = argc > 3 ? QByteArray(argv[3]).toInt() : 60;
    if (registers <= 0 || days <= 0 || perDay <= 0) {
        std::fprintf(stderr, "usage: bench_consolidated [registers] [days] [receipts per day]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(path);
    const QDate first(2024, 3, 1);
    const QDate last = first.addDays(days - 1);
    qint64 stored = 0;
    {
        TMyDB db(QString(), path, QString(), QString());
        QElapsedTimer t;
        t.start();
        stored = benchshop::StoreJournals(db, registers, days, perDay, first);
        std::printf("stored %lld rows of %d registers x %d days in %.1f s\n", static_cast<long long>(stored), registers,
                    days, t.nsecsElapsed() / 1e9);
    }

    QList<TSalesRegister> chosen;
    for (int r = 0; r < registers; ++r)
        chosen.append({QStringLiteral("Касса %1").arg(r + 1), SerialOf(r)});

    // The bare scan: the same select per register, every row read, nothing done with it.
    qint64 scanned = 0, digits = 0;
    auto scan = [&] {
        TMyDB db(QString(), path, QString(), QString());
        scanned = digits = 0;
        for (const TSalesRegister& reg : chosen) {
            TJournalRowsQuery rows(db, reg.Serial, first, last);
            TJournalRowData row;
            while (rows.Next(row)) {
                ++scanned;
                digits += row.TransString.size() + row.DocNum + row.RecNum;
            }
            rows.Close();
        }
    };
    // The sales of all registers put together, as "sales --all" and the sales page compute them,
    // and one view of their sums.
    TSilentNotifier notifier;
    TTvRROInit service(notifier);
    service.SetDBName(path);
    size_t tableRows = 0, shiftRows = 0, dayRows = 0;
    Currency total;
    auto consolidate = [&] {
        const TSalesResult sales = service.ComputeSales({first, last, chosen});
        tableRows = sales.Tables.Rows().size();
        shiftRows = sales.Tables.ZetRows().size();
        dayRows = sales.Sums.Rows(TSalesBy::sbDay, first, last).size();
        total = sales.List->GetTotalSum(-1, false);
    };

    // Alternated, the best of each kept, so caches favour neither.
    double bestScan = 0, bestSales = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        scan();
        const double s = t.nsecsElapsed() / 1e9;
        t.restart();
        consolidate();
        const double c = t.nsecsElapsed() / 1e9;
        bestScan = round == 0 ? s : std::min(bestScan, s);
        bestSales = round == 0 ? c : std::min(bestSales, c);
    }
    std::printf("bare scan of %d registers: %.3f s, %lld rows\n", registers, bestScan, static_cast<long long>(scanned));
    std::printf("consolidated sales: %.3f s, %zu table rows, %zu register shifts, %zu days, total %s\n", bestSales,
                tableRows, shiftRows, dayRows, qPrintable(total.ToFixed(2)));
    std::printf("ratio consolidated sales / bare scan: %.2f (target at most 1.5)\n", bestSales / bestScan);

    // The audit: against the same select of the header rows the audit reads, read whole.
    qint64 headers = 0;
    auto scanHeaders = [&] {
        TMyDB db(QString(), path, QString(), QString());
        TTransactionContext read(&db, true);
        read.StartTransaction();
        headers = 0;
        for (const TSalesRegister& reg : chosen) {
            QSqlQuery q(read.Connection());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT DOCNUM, SDATE, TRANSSTRING FROM JOURNAL WHERE SERIAL = ? AND SDATE >= ? "
                                     "AND SDATE <= ? AND RECNUM = 0 ORDER BY DOCNUM"));
            q.addBindValue(reg.Serial);
            q.addBindValue(first);
            q.addBindValue(last);
            q.exec();
            while (q.next()) {
                ++headers;
                digits += q.value(0).toLongLong() + q.value(2).toString().size();
            }
        }
        read.Commit();
    };
    int findings = 0;
    TAuditSummary summary;
    auto audit = [&] {
        const TAuditResult r = service.AuditJournal({first, last, chosen});
        findings = static_cast<int>(r.Findings.size());
        summary = r.Summary;
    };
    // Days nothing recorded: each is rebuilt to find the receipts that do not add up.
    QElapsedTimer t;
    t.start();
    audit();
    const double unrecorded = t.nsecsElapsed() / 1e9;
    {
        TMyDB db(QString(), path, QString(), QString());
        RecordDays(db, chosen, first, last);
    }
    double bestHeaders = 0, bestAudit = 0;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        scanHeaders();
        const double h = t.nsecsElapsed() / 1e9;
        t.restart();
        audit();
        const double a = t.nsecsElapsed() / 1e9;
        bestHeaders = round == 0 ? h : std::min(bestHeaders, h);
        bestAudit = round == 0 ? a : std::min(bestAudit, a);
    }
    std::printf("bare scan of the headers: %.3f s, %lld headers\n", bestHeaders, static_cast<long long>(headers));
    std::printf("audit of %d registers x %d days: %.3f s, %d findings (%s)\n", registers, days, bestAudit, findings,
                qPrintable(summary.Text()));
    std::printf("ratio audit / bare scan of the headers: %.2f (target at most 1.2)\n", bestAudit / bestHeaders);
    std::printf("audit of days no download recorded (each rebuilt): %.3f s, ratio to the bare scan of all rows "
                "%.2f\n",
                unrecorded, unrecorded / bestScan);
    return digits >= 0 && scanned == stored ? 0 : 1;
}

// The Firebird client keeps some allocations until the process ends; a sanitizer build of the
// benchmark should not report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\n"
           "leak:__gconv_open\n";
}
