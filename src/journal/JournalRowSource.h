// Stored journal rows handed to the receipt reconstruction one at a time, in document and record order.
#pragma once

#include <QString>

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
