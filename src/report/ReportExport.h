// Writes a laid-out report to a PDF or XLSX file; needs Qt Gui only, no widgets.
// Files are written beside the target under a temporary name and renamed when complete,
// so a failed export never leaves a half-written file under the chosen name.
#pragma once

#include "ReportLayout.h"

#include <QString>

class TReportExport {
public:
    static bool ToPdf(const TReportLayout& layout, const QString& path, QString* error);
    // One worksheet: a row per band, the report's column widths, numbers as numbers.
    static bool ToXlsx(const TReportLayout& layout, const QString& path, QString* error);
};
