#include "PrintArticles.h"

#include "ArtReport.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "ReportExport.h"
#include "TMyDB.h"
#include "TMyQuery.h"

namespace {

bool HasArticles(TMyDB* DB) {
    TMyQuery q(DB);
    q.SQL() << QStringLiteral("SELECT FIRST 1 CODE FROM ARTICLES");
    q.Execute();
    const bool any = !q.Eof();
    q.Close();
    return any;
}

} // namespace

int PrintArticles(TCliContext& C) {
    const TCliOptions& o = C.Options;
    if (o.PdfFile.isEmpty() && o.XlsxFile.isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("print-articles: укажите --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"));
        return ceUsage;
    }
    TDefaultDB db = OpenDefaultDB();
    if (!HasArticles(db.get())) {
        C.Notifier.ShowMessage(QStringLiteral("Нет данных для формирования отчета!"));
        return ceFailed;
    }
    // Each file reads the table again, row by row in the window's order (by code): nothing of
    // the list is held beyond the page being written.
    const TReport setup = TArtReport::Setup();
    const struct {
        const QString& Path;
        bool (*Write)(const TReport&, TBandSource&, const QString&, QString*);
    } outputs[] = {{o.PdfFile, TReportExport::ToPdf}, {o.XlsxFile, TReportExport::ToXlsx}};
    int result = ceOK;
    for (const auto& out : outputs) {
        if (out.Path.isEmpty())
            continue;
        QString error;
        if (out.Write(setup, *TArtReport::Stream(db.get()), out.Path, &error)) {
            C.Print(out.Path);
        } else {
            C.Notifier.ShowMessage(error);
            result = ceFailed;
        }
    }
    return result;
}
