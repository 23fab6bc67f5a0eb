// Stored journal rows handed to the receipt reconstruction one at a time, in document and record order.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

struct TJournalRowData {
    qint64 DocNum = 0;
    qint64 RecNum = 0;
    QString TransString;
};

class IJournalRowSource {
public:
    virtual ~IJournalRowSource() = default;
    // The next row into row; false at the end. Errors of the database reach the caller unchanged.
    virtual bool Next(TJournalRowData& row) = 0;
};

// Rows held in memory, handed over in the order given.
class TJournalRowList : public IJournalRowSource {
public:
    explicit TJournalRowList(std::vector<TJournalRowData> Rows) : FRows(std::move(Rows)) {}
    bool Next(TJournalRowData& row) override {
        if (FNext >= FRows.size())
            return false;
        row = FRows[FNext++];
        return true;
    }

private:
    std::vector<TJournalRowData> FRows;
    std::size_t FNext = 0;
};
