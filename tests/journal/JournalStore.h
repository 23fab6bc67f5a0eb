// A journal database for tests: rows written by the journal writer are stored in JOURNAL and the
// receipts are rebuilt from there.
#pragma once

#include "ChecksCreate.h"
#include "JournalDocument.h"

#include <QList>
#include <memory>

class TJournalStore {
public:
    TJournalStore();
    ~TJournalStore();

    void Add(const QList<jw::TJournalRow>& rows);
    void Add(const jw::TJournalDocument& doc, const QString& serial);
    std::unique_ptr<TSalesList> Rebuild(TChecksCreate& checks, const QString& serial, const QDate& first,
                                        const QDate& last);

private:
    QList<jw::TJournalRow> FRows;
};
