// A supplier's price list into ARTICLES: a preview of what it would change, then the storing of
// the added and changed articles.
#pragma once

#include <QString>
#include <functional>

class TServiceContext;
struct TPriceArticle;
struct TPriceMapping;
struct TPricePreview;
struct TPriceRefusal;

// What one reading of a price list finds, row by row, in the file's order.
struct TPriceSink {
    std::function<void(TPriceArticle&&)> Added;
    std::function<void(TPriceArticle&&)> Changed;
    std::function<void()> Unchanged;
    std::function<void(TPriceRefusal&&)> Refused;
};

class TPriceListImport {
public:
    explicit TPriceListImport(TServiceContext& Context) : C(Context) {}

    // What importing the price list FileName (XLSX, ODS or separated text) with Mapping would do
    // to ARTICLES: new, changed and unchanged articles and the refused rows, counted, the first
    // rows of each kept to show. Stores nothing; holds no more than those rows, however long the list.
    // With ReportFile, every row of each group is written to that file as well (the counts, then
    // the groups as TPricePreview::Lines shows them), still holding no more rows than the preview
    // keeps; TAppError when the report cannot be written.
    TPricePreview PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                   const QString& ReportFile = QString());
    // Reads the previewed file again and stores its new and changed articles as they come, in one
    // transaction; how many were stored. When the file or the table changed since the preview
    // (what it finds is not what was shown), nothing is stored and TAppError says so. Database
    // errors are raised (EDatabaseError) and store nothing.
    qint64 ApplyPriceList(const TPricePreview& Preview);

private:
    // Reads the file once against the table as it is now, handing each row to Sink; false with
    // Error when the file could not be read.
    bool ReadPriceList(const QString& FileName, const TPriceMapping& Mapping, const TPriceSink& Sink, QString& Error);

    TServiceContext& C;
};
