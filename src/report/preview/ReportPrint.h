// Sends a laid-out report to a printer.
#pragma once

#include "ReportLayout.h"

#include <QString>

class QPrinter;

class TReportPrint {
public:
    // Prints on the printer as it is set up (the default printer unless a page set-up changed it).
    static bool Print(QPrinter& printer, const TReportLayout& layout, QString* error);
};
