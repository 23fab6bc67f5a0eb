#include "PrintArticles.h"

#include "ArtReport.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "ReportExport.h"
#include "TvRROInit.h"

int PrintArticles(TCliContext& C) {
    const TCliOptions& o = C.Options;
    if (o.Value(cliopt::Pdf).isEmpty() && o.Value(cliopt::Xlsx).isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("print-articles: укажите --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"));
        return ceUsage;
    }
    // Without articles (or with those of a register not known yet) the service has said why.
    const TArticleListResult list = C.Service.ArticleList();
    if (!list)
        return ceFailed;
    // The table is read once, row by row in the window's order (by code), for every file asked
    // for: nothing of the list is held beyond the page being written.
    QList<TReportExport::TTarget> targets;
    if (!o.Value(cliopt::Pdf).isEmpty())
        targets.append({o.Value(cliopt::Pdf), TReportExport::TTarget::tkPdf});
    if (!o.Value(cliopt::Xlsx).isEmpty())
        targets.append({o.Value(cliopt::Xlsx), TReportExport::TTarget::tkXlsx});
    TReportExport::Write(TArtReport::Setup(), *TArtReport::Stream(*list.Rows), targets);
    int result = ceOK;
    for (const TReportExport::TTarget& t : targets) {
        if (t.Written) {
            C.Print(t.Path);
        } else {
            C.Notifier.ShowMessage(t.Error);
            result = ceFailed;
        }
    }
    return result;
}
