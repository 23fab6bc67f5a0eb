/*
 * Provides a journal database for tests. The constructor creates a fresh database file in a
 * temporary folder and opens it. Add inserts journal rows into JOURNAL inside one transaction, and
 * Rebuild runs the receipt rebuild over that database for one register and period. Each store
 * therefore starts with an empty journal of its own.
 */
#include "JournalStore.h"

#include "DatabaseFile.h"
#include "TMyQuery.h"

#include <gtest/gtest.h>
#include <stdexcept>

TJournalStore::TJournalStore() {
    // An unusable temporary folder stops the store before any file is created.
    if (!FDir.isValid())
        throw std::runtime_error("no temporary folder");
    FPath = FDir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(FPath);
    FDB = std::make_unique<TMyDB>(QString(), FPath, QString(), QString());
}

TJournalStore::~TJournalStore() = default;

void TJournalStore::Add(const QList<jw::TJournalRow>& rows) {
    TMyQuery q(FDB.get());
    q.SetAutoCommit(false); // one transaction for all rows
    for (const jw::TJournalRow& r : rows) {
        const QVariant text = r.TransString.isNull() ? QVariant(QMetaType::fromType<QString>()) : r.TransString;
        q.ExecuteSQL(QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"),
                     {r.Serial, r.SDate, r.RecNum, text, r.TransSq, r.DocNum});
    }
    q.Close();
}

void TJournalStore::Add(const jw::TJournalDocument& doc, const QString& serial) {
    Add(doc.Rows(serial));
}

std::unique_ptr<TSalesList> TJournalStore::Rebuild(TChecksCreate& checks, const QString& serial, const QDate& first,
                                                   const QDate& last) {
    std::unique_ptr<TSalesList> all;
    // A nonzero result fails the test without stopping it. The list is returned as CreateChecks
    // left it, so it stays null if that call never set one.
    EXPECT_EQ(checks.CreateChecks(*FDB, serial, first, last, all), 0);
    return all;
}
