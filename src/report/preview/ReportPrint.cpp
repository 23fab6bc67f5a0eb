/*
 * Prints a laid-out report. A native printer that is not valid fails with a message; otherwise the
 * printer takes the report's page layout and title, and the report painter draws on it.
 */
#include "ReportPrint.h"

#include "ReportPainter.h"

#include <QCoreApplication>
#include <QPrinter>

bool TReportPrint::Print(QPrinter& printer, const TReportLayout& layout, QString* error) {
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) {
        if (error)
            *error = QCoreApplication::translate("Report", "Принтер не найден.");
        return false;
    }
    printer.setPageLayout(layout.Report().PageLayout());
    printer.setDocName(layout.Report().Title);
    return reportpainter::PaintAll(printer, layout, error);
}
