// A journal database for tests: a fresh database file in a temporary folder, rows written by the
// journal writer stored in JOURNAL, and receipts rebuilt from there.
#pragma once

#include "ChecksCreate.h"
#include "JournalDocument.h"
#include "TMyDB.h"

#include <QList>
#include <QTemporaryDir>
#include <memory>

class TJournalStore {
public:
    TJournalStore();
    ~TJournalStore();

    // Rows whose TransString is a null text are stored as NULL.
    void Add(const QList<jw::TJournalRow>& rows);
    void Add(const jw::TJournalDocument& doc, const QString& serial);
    std::unique_ptr<TSalesList> Rebuild(TChecksCreate& checks, const QString& serial, const QDate& first,
                                        const QDate& last);

    TMyDB* DB() const { return FDB.get(); }
    QString Path() const { return FPath; }

private:
    QTemporaryDir FDir;
    QString FPath;
    std::unique_ptr<TMyDB> FDB;
};
