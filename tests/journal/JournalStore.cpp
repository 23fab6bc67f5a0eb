#include "JournalStore.h"

#include <algorithm>

namespace {

class TVectorSource : public IJournalRowSource {
public:
    explicit TVectorSource(QList<jw::TJournalRow> rows) : FRows(std::move(rows)) {}
    bool Next(TJournalRowData& row) override {
        if (FPos >= FRows.size())
            return false;
        const jw::TJournalRow& r = FRows[FPos++];
        row.DocNum = r.DocNum;
        row.RecNum = r.RecNum;
        row.TransString = r.TransString;
        return true;
    }

private:
    QList<jw::TJournalRow> FRows;
    qsizetype FPos = 0;
};

} // namespace

TJournalStore::TJournalStore() = default;
TJournalStore::~TJournalStore() = default;

void TJournalStore::Add(const QList<jw::TJournalRow>& rows) {
    FRows += rows;
}

void TJournalStore::Add(const jw::TJournalDocument& doc, const QString& serial) {
    Add(doc.Rows(serial));
}

std::unique_ptr<TSalesList> TJournalStore::Rebuild(TChecksCreate& checks, const QString& serial, const QDate& first,
                                                   const QDate& last) {
    QList<jw::TJournalRow> rows;
    for (const jw::TJournalRow& r : FRows)
        if (r.Serial == serial && r.SDate >= first && r.SDate <= last)
            rows.append(r);
    std::stable_sort(rows.begin(), rows.end(), [](const jw::TJournalRow& a, const jw::TJournalRow& b) {
        return std::pair(a.DocNum, a.RecNum) < std::pair(b.DocNum, b.RecNum);
    });
    TVectorSource source(rows);
    return checks.Rebuild(source, serial);
}
