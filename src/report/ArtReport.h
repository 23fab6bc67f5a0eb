// The printed article list "Список товаров": code, name, price and barcodes of every article of
// the table, in the table's order. Built without a window, so the command line prints it too.
#pragma once

#include "Report.h"
#include "ReportStream.h"

#include <QString>
#include <memory>

class TArticleListRows;
class TMyTable;

class TArtReport {
public:
    static inline const QList<double> ColumnWidths = {71.8, 302.4, 117.2, 226.8};

    // A barcode worth printing: not blank, not "0", at least 6 characters.
    static bool BarcodeExists(const QString& B);
    // The barcodes worth printing, in order, joined with ", ".
    static QString Barcodes(const QStringList& B);
    // The value of a report variable for a fetched row of the table: "Code", "Name", "Price",
    // "Barcodes". Other names leave Value as it is.
    static void GetValue(const TMyTable& Table, int Row, const QString& VarName, QString& Value);
    // The title, the column header, a row per article from the first fetched row to the last, and
    // the footer. Only reads: the table's cursor stays where it was.
    static TReport Build(const TMyTable& Table);

    // The page set-up, title and columns of the list, without bands.
    static TReport Setup();
    // The same bands as Build, a row band for each of Rows as it is read (the service gives them
    // in the window's order, by code), so a list of any length is written in the same small
    // memory. Rows must outlive the source.
    static std::unique_ptr<TBandSource> Stream(TArticleListRows& Rows);
};
