/*
 * Fills the JOURNAL table register by register. Each register gets its own generator, and each
 * generated document is written out and its rows inserted through one query with automatic commit
 * off. The query is closed after each register, and a progress line goes to stderr.
 */
#include "ShopJournal.h"

#include "JournalGenerator.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <cstdio>

namespace benchshop {

QString SerialOf(int Register) {
    // Register 0 becomes 1, padded to eight digits with zeros: 00000001 after the prefix.
    return QStringLiteral("ТЗ%1").arg(Register + 1, 8, 10, QLatin1Char('0'));
}

qint64 StoreJournals(TMyDB& Db, int Registers, int Days, int PerDay, const QDate& First) {
    TMyQuery q(&Db);
    q.SetAutoCommit(false);
    const QString insert = QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) "
                                          "VALUES (?, ?, ?, ?, ?, ?)");
    qint64 rows = 0;
    for (int r = 0; r < Registers; ++r) {
        jw::TGeneratorOptions o;
        // Seeding by register index gives each register a different journal that is the same from
        // run to run.
        o.Seed = static_cast<uint32_t>(r + 1);
        o.Receipts = Days * PerDay;
        o.ReceiptsPerShift = PerDay;
        o.FirstDay = First;
        o.Articles = 300;
        jw::TJournalGenerator generator(o);
        // Operation numbers run on across a register's documents, each document advancing them by
        // its record count.
        uint16_t operation = 1;
        while (const std::optional<jw::TDocumentDescription> d = generator.Next()) {
            const jw::TJournalDocument doc = jw::WriteDocument(*d, operation);
            operation += static_cast<uint16_t>(doc.Records().size());
            for (const jw::TJournalRow& row : doc.Rows(SerialOf(r)))
                q.ExecuteSQL(insert, {row.Serial, row.SDate, row.RecNum, row.TransString, row.TransSq, row.DocNum});
            rows += doc.Records().size() + 1;
        }
        q.Close(); // a commit per register
        std::fprintf(stderr, "register %d stored, %lld rows in all\n", r + 1, static_cast<long long>(rows));
    }
    return rows;
}

} // namespace benchshop
