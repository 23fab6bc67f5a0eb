// Writes a laid-out report to a PDF or XLSX file, or sends it to a printer.
// Files are written beside the target under a temporary name and renamed when complete,
// so a failed export never leaves a half-written file under the chosen name.
#pragma once

#include "ReportLayout.h"

#include <QString>

class QPrinter;

class TReportExport {
public:
    static bool ToPdf(const TReportLayout& layout, const QString& path, QString* error);
    // One worksheet: a row per band, the report's column widths, numbers as numbers.
    static bool ToXlsx(const TReportLayout& layout, const QString& path, QString* error);
    // Prints on the printer as it is set up (the default printer unless a page set-up changed it).
    static bool Print(QPrinter& printer, const TReportLayout& layout, QString* error);
};
