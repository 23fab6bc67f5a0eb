// Sample reports for the report tests, and readers for what the exports wrote.
#pragma once

#include "Report.h"

#include <QString>
#include <QStringList>

namespace samples {
// A list of articles in the article list's layout: title, header, rows, empty footer.
// Row i has code i+1, name "Товар <i+1>", price (i+1) * 1.25 and a barcode text.
TReport ArticleList(int rows, const QString& longBarcodes = {});

// Sections per shift: group header, column header, rows, totals, group footer.
TReport ShiftSections(int shifts, int rowsPerShift);

// Text of a PDF (pages first..last, 1-based; 0 for all) through pdftotext.
QString PdfText(const QString& path, int first = 0, int last = 0);
int PdfPageCount(const QString& path);
// One member of an XLSX (zip) file.
QString ZipMember(const QString& path, const QString& member);
} // namespace samples
