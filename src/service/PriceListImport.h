// A supplier's price list into ARTICLES: a preview of what it would change, then the storing of
// the added and changed articles.
#pragma once

#include <QString>

class TServiceContext;
struct TPriceMapping;
struct TPricePreview;

class TPriceListImport {
public:
    explicit TPriceListImport(TServiceContext& Context) : C(Context) {}

    // What importing the price list FileName (XLSX, ODS or separated text) with Mapping would do
    // to ARTICLES: new, changed and unchanged articles and the refused rows. Stores nothing.
    TPricePreview PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping);
    // Stores the new and changed articles of a preview in one transaction; how many were stored.
    // Database errors are raised (EDatabaseError) and store nothing.
    qint64 ApplyPriceList(const TPricePreview& Preview);

private:
    TServiceContext& C;
};
