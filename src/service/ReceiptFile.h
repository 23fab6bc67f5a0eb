// The stored printed lines of the receipts: read straight through in order, to a text file or to
// whoever asks, without holding the table in memory.
#pragma once

#include <QString>
#include <functional>

class TServiceContext;
struct TReceiptFilter;
struct TReceiptLine;

class TReceiptFile {
public:
    explicit TReceiptFile(TServiceContext& Context) : C(Context) {}

    // Every line of JOURNALTEXT the filter finds (all of them for an empty filter), in the table's
    // order; the number of lines. Database errors are raised (EDatabaseError).
    int ForEachReceiptLine(const TReceiptFilter& Filter, const std::function<void(const TReceiptLine&)>& Take);
    // Those lines to a text file: each line's text in Windows-1251 followed by CR LF, an empty
    // line for a receipt's header row, nothing else. An existing file is replaced only by a
    // complete one; TAppError when the file cannot be written.
    bool SaveReceiptsToFile(const QString& FileName, const TReceiptFilter& Filter);

private:
    TServiceContext& C;
};
