// Writes a laid-out report to a PDF or XLSX file; needs Qt Gui only, no widgets.
// Files are written beside the target under a temporary name and renamed when complete,
// so a failed export never leaves a half-written file under the chosen name; a device or pipe
// under that name is written into instead, and a write it refuses fails the export.
#pragma once

#include "ReportLayout.h"

#include <QString>

class TBandSource;

class TReportExport {
public:
    static bool ToPdf(const TReportLayout& layout, const QString& path, QString* error);
    // One worksheet: a row per band, the report's column widths, numbers as numbers.
    static bool ToXlsx(const TReportLayout& layout, const QString& path, QString* error);

    // The same files from bands handed over one at a time, page by page and row by row: memory
    // does not grow with the report. Setup gives the page set-up, the title and the columns.
    static bool ToPdf(const TReport& setup, TBandSource& bands, const QString& path, QString* error);
    static bool ToXlsx(const TReport& setup, TBandSource& bands, const QString& path, QString* error);

    // Several files in one pass over the bands, each band read and measured once. A file that
    // fails gets its error and is dropped; the others are written to their end.
    struct TTarget {
        enum TKind { tkPdf, tkXlsx };
        QString Path;
        TKind Kind = tkPdf;
        bool Written = false;
        QString Error;
    };
    static void Write(const TReport& setup, TBandSource& bands, QList<TTarget>& targets);
};
