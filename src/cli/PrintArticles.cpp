#include "PrintArticles.h"

#include "ArtReport.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "ReportExport.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TvRROInit.h"

namespace {

bool HasArticles(TMyDB* DB, const std::optional<QString>& Serial) {
    TMyQuery q(DB);
    if (Serial)
        q.ExecuteSQL(QStringLiteral("SELECT FIRST 1 CODE FROM ARTICLES WHERE SERIAL = ?"), {*Serial});
    else
        q.ExecuteSQL(QStringLiteral("SELECT FIRST 1 CODE FROM ARTICLES"));
    const bool any = !q.Eof();
    q.Close();
    return any;
}

} // namespace

int PrintArticles(TCliContext& C) {
    const TCliOptions& o = C.Options;
    if (o.Value(cliopt::Pdf).isEmpty() && o.Value(cliopt::Xlsx).isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("print-articles: укажите --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"));
        return ceUsage;
    }
    // Kept per register, the list is the register's.
    if (!C.Service.SerialFilterUsable())
        return ceFailed;
    const std::optional<QString> serial = C.Service.ArticleSerialFilter();
    const std::unique_ptr<TMyDB> db = OpenConnection(C.Service.Database());
    if (!HasArticles(db.get(), serial)) {
        C.Notifier.ShowMessage(QStringLiteral("Нет данных для формирования отчета!"));
        return ceFailed;
    }
    // The table is read once, row by row in the window's order (by code), for every file asked
    // for: nothing of the list is held beyond the page being written.
    QList<TReportExport::TTarget> targets;
    if (!o.Value(cliopt::Pdf).isEmpty())
        targets.append({o.Value(cliopt::Pdf), TReportExport::TTarget::tkPdf});
    if (!o.Value(cliopt::Xlsx).isEmpty())
        targets.append({o.Value(cliopt::Xlsx), TReportExport::TTarget::tkXlsx});
    TReportExport::Write(TArtReport::Setup(), *TArtReport::Stream(db.get(), serial), targets);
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
