/*
 * Carries out the page side of the window's context. The shared switches signal only real changes.
 * Pages reach the service, the log and the dialogs through the context they were attached with,
 * and fall back to the real modal dialog and report preview when the context gives none. Clearing
 * a table goes through the window's operation runner, so the delete runs off the window's thread.
 */
#include "PageContext.h"

#include "Dialogs.h"
#include "OperationRunner.h"
#include "ReportPreview.h"
#include "TvRROInit.h"

#include <QDialog>

// Returning early on an unchanged value keeps pages from reacting to a signal that changed
// nothing.
void TPageOptions::SetAutonomous(bool On) {
    if (FAutonomous == On)
        return;
    FAutonomous = On;
    emit AutonomousChanged(On);
}

void TPageOptions::SetDevMode(bool On) {
    if (FDevMode == On)
        return;
    FDevMode = On;
    emit DevModeChanged(On);
}

TPageDialogs::TPageDialogs()
    : Run([](QDialog& Dialog) { return Dialog.exec() == QDialog::Accepted; }),
      Preview([](const TReport& Report, QWidget* Owner) { TReportPreview::Run(Report, Owner); }) {}

void TPage::Attach(const TPageContext& Context) {
    // Every connection from the old switches to this page is dropped first, so a page attached to
    // a new context no longer follows the old one.
    if (FContext.Options)
        disconnect(FContext.Options, nullptr, this, nullptr);
    FContext = Context;
    Attached();
}

void TPage::SetAutonomous(bool On) const {
    if (FContext.Options)
        FContext.Options->SetAutonomous(On);
}

void TPage::Console(const QString& S) const {
    if (FContext.AddToConsole)
        FContext.AddToConsole(S);
}

bool TPage::RunDialog(QDialog& Dialog) const {
    if (FContext.Dialogs && FContext.Dialogs->Run)
        return FContext.Dialogs->Run(Dialog);
    return TPageDialogs().Run(Dialog);
}

void TPage::PreviewReport(const TReport& Report) const {
    if (FContext.Dialogs && FContext.Dialogs->Preview)
        FContext.Dialogs->Preview(Report, window());
    else
        TPageDialogs().Preview(Report, window());
}

void TPage::ClearTableConfirmed(const std::function<void(TTvRROInit&)>& Clear, const std::function<void()>& Refresh) {
    if (!TDialogs::Confirm(this, QStringLiteral("Продолжить?")))
        return;
    TTvRROInit* service = Service();
    if (!service) {
        Refresh();
        return;
    }
    TOperationRunner::TSteps steps;
    steps.Work = [service, Clear] { Clear(*service); };
    steps.Refresh = Refresh;
    TOperationRunner::Of(this).Run(this, *service, steps);
}
