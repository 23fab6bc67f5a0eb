#include "PrintArticles.h"

#include "ArtReport.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "TMyDB.h"
#include "TMyTable.h"

#include <memory>

int PrintArticles(TCliContext& C) {
    const TCliOptions& o = C.Options;
    if (o.PdfFile.isEmpty() && o.XlsxFile.isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("print-articles: укажите --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"));
        return ceUsage;
    }
    TDefaultDB db = OpenDefaultDB();
    std::unique_ptr<TReportLayout> layout;
    {
        // The window's order: by code.
        TMyTable articles(db.get(), QStringLiteral("ARTICLES"));
        articles.SelectSQL() << QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE");
        articles.Open();
        if (articles.IsEmpty()) {
            C.Notifier.ShowMessage(QStringLiteral("Нет данных для формирования отчета!"));
            return ceFailed;
        }
        layout = std::make_unique<TReportLayout>(TArtReport::Build(articles));
    }
    const struct {
        const QString& Path;
        bool (*Write)(const TReportLayout&, const QString&, QString*);
    } outputs[] = {{o.PdfFile, TReportExport::ToPdf}, {o.XlsxFile, TReportExport::ToXlsx}};
    int result = ceOK;
    for (const auto& out : outputs) {
        if (out.Path.isEmpty())
            continue;
        QString error;
        if (out.Write(*layout, out.Path, &error)) {
            C.Print(out.Path);
        } else {
            C.Notifier.ShowMessage(error);
            result = ceFailed;
        }
    }
    return result;
}
