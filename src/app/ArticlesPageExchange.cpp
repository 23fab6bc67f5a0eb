// The article page's exchanges with the register and with files, run on the worker.
#include "ArticlesPage.h"

#include "AppError.h"
#include "ArtReport.h"
#include "ArtResultTable.h"
#include "ArticleRanges.h"
#include "BusyCursor.h"
#include "ChangesPreviewDialog.h"
#include "ColumnWidths.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataFolder.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "MainDatabase.h"
#include "Notifier.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "PickListDelegate.h"
#include "PriceMappingDialog.h"
#include "PricePreviewDialog.h"
#include "SlotGuard.h"
#include "TMyDB.h"
#include "TMyTable.h"
#include "TvRROInit.h"

#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString ClearRegisterQuestion = QStringLiteral("Удалить все товары в ЭККА? Это действие нельзя отменить.");
const QString ClearTableQuestion = QStringLiteral("Очистить таблицу товаров в базе данных?");
const QString CsvFilter = QStringLiteral("Файлы CSV (*.csv)");
const QString XmlFilter = QStringLiteral("Файлы XML (*.xml)");
// Kept text for the two saves: a stopped save leaves any earlier file of that name as it was.
const QString FileUntouched = QStringLiteral("Файл не записан; прежний файл с этим именем не изменён.");

// The name a saved article file is proposed under: "Товары 2026-12-13.csv".
QString SuggestedArticlesName(const QString& Suffix) {
    return QStringLiteral("Товары %1.%2").arg(QDate::currentDate().toString(Qt::ISODate), Suffix);
}

} // namespace

// Reads the articles from the register into the database on the worker, then reads the grid's rows
// again and compares. ReadAgainOnWorker must come before CompareOnWorker. CompareOnWorker chains
// the steps already set, while ReadAgainOnWorker assigns Prepare and Refresh outright and would
// drop the comparison.
void TArticlesPage::Button2Click() {
    TTvRROInit* service = Service();
    // The row in edit must be posted first; when that fails, nothing runs.
    if (!service || !ArtModel->PostPending())
        return;
    // Filled on the worker by reference and read only after Run has returned.
    TArticleReadResult read;
    TOperationRunner::TSteps steps;
    steps.Work = [&] {
        // A read replaces what was changed and not yet sent: the user says so first.
        read = service->ReadArticles(
            [service](int64_t Unsent) { return service->Notifier().Confirm(UnsentChangesQuestion(Unsent)); });
    };
    // The grid shows what was read before any message appears.
    ReadAgainOnWorker(steps);
    CompareOnWorker(steps);
    steps.KeptText = QStringLiteral("Товары, прочитанные до остановки, записаны в базу данных; остальные остались "
                                    "как были.");
    // Run returns false when the operation did not finish; its own message has then been shown.
    if (!TOperationRunner::Of(this).Run(this, *service, steps))
        return;
    // A read the user declined says nothing of a count.
    if (!read.Connected || read.Declined)
        return;
    service->Notifier().Status(read.SummaryText, -1);
    // The done notice is shown only when the result converts to true, that is, for a read that
    // succeeded.
    if (read)
        ShowOperationDone(service->Notifier());
}

// Writes every article of the table to the register, then shows the refusals, the repeated codes
// and a summary.
void TArticlesPage::Button1Click() {
    TTvRROInit* service = Service();
    if (!service)
        return;
    // The panel is hidden first so that refusals of an earlier write do not stay beside a new one.
    ArtErrPanel->hide();
    // What the grid holds in edit is written to the register too.
    if (!ArtModel->PostPending())
        return;
    TArticleWriteResult written;
    const bool finished = RunArticleWrite(
        *service, [&](TArticleWriteResult& R) { service->WriteArticles(false, &R); }, written,
        QStringLiteral("Товары, отправленные до остановки, записаны в ЭККА; список непринятых верен, "
                       "остальные товары не отправлялись."));
    if (!written.Connected)
        return;
    // The refusal count picks a warning over a plain message at the end.
    const qint64 refused = written.Refusals.size();
    const QString& summary = written.SummaryText;
    service->Notifier().Status(summary, -1);
    // A write that stopped (a lost link, "Отмена") has said how far it got in its one message.
    if (!finished || written.Summary.Stopped)
        return;
    const TRepeatedCodes& repeated = written.Summary.Repeated;
    if (!repeated.isEmpty())
        service->Notifier().ShowMessage(QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записана одна "
                                                       "строка каждого):\n") +
                                        RepeatedCodesLines(repeated).join(u'\n'));
    // Any refusal makes the summary a warning. Without refusals, a message appears only for a
    // result that converts to true.
    if (refused > 0)
        TDialogs::Warning(this, summary);
    else if (written)
        TDialogs::Message(this, summary);
}

// Shared by both writes. Result is reset, then filled by Write on the worker. Refresh fills and
// shows the refusals panel, and CompareOnWorker adds its comparison around that Refresh. The
// return value is Run's: false for a write that did not finish.
bool TArticlesPage::RunArticleWrite(TTvRROInit& Ecr, const std::function<void(TArticleWriteResult&)>& Write,
                                    TArticleWriteResult& Result, const QString& KeptText) {
    TOperationRunner::TSteps steps;
    // Not connected until the write says so: a write that never started lists nothing.
    Result.Connected = false;
    steps.Work = [&] { Write(Result); };
    // The refusals are listed before any message appears, a stopped write's too.
    steps.Refresh = [&] {
        if (Result.Connected && !Result.Refusals.isEmpty()) {
            FillArtErrors(Result.Refusals);
            ArtErrPanel->show();
        }
    };
    // Called after Refresh is set, so the comparison wraps it instead of being overwritten by it.
    CompareOnWorker(steps);
    steps.KeptText = KeptText;
    return TOperationRunner::Of(this).Run(this, Ecr, steps);
}

// Compares on the UI thread under a busy cursor. It stops when the register's table is unread or
// nothing differs; otherwise it shows the preview and, on "Записать", writes exactly those
// changes.
void TArticlesPage::WriteChangedClick() {
    TTvRROInit* service = Service();
    if (!service || !ArtModel->PostPending())
        return;
    ArtErrPanel->hide();
    std::optional<TArticleChanges> changes;
    // When the comparison fails inside Guard, changes stays empty and the click ends there.
    Guard([&] {
        const TBusyCursor busy;
        changes = service->ArticleChanges();
    });
    if (!changes)
        return;
    if (!changes->TableKnown) {
        TDialogs::Message(this, changes->Title + QStringLiteral(": таблица ещё не прочитана, отправлять нечего. "
                                                                "Прочитайте товары из ЭККА или запишите в неё все "
                                                                "товары кнопкой \"Записать товары\"."));
        return;
    }
    if (changes->Empty()) {
        TDialogs::Message(this, QStringLiteral("Неотправленных изменений нет: таблица совпадает с ЭККА."));
        return;
    }
    TChangesPreviewDialog preview(*changes, this);
    if (!RunDialog(preview))
        return;
    TArticleWriteResult written;
    // The write gets the changes the user saw in the preview, not a new comparison.
    const bool finished = RunArticleWrite(
        *service, [&](TArticleWriteResult& R) { service->WriteChangedArticles(*changes, &R); }, written,
        QStringLiteral("Изменения, отправленные до остановки, записаны в ЭККА; остальные остались "
                       "неотправленными."));
    if (!written.Connected)
        return;
    const TArticleWriteSummary& w = written.Summary;
    const QString& summary = written.SummaryText;
    service->Notifier().Status(summary, -1);
    if (!finished || w.Stopped)
        return;
    if (w.Refused > 0)
        TDialogs::Warning(this, summary);
    else if (written)
        TDialogs::Message(this, summary);
}

void TArticlesPage::Button3Click() {
    TTvRROInit* service = Service();
    if (!service)
        return;
    // The register keeps no copy: once gone, its articles are gone.
    if (!TDialogs::Confirm(this, ClearRegisterQuestion))
        return;
    bool cleared = false;
    TOperationRunner::TSteps steps;
    // Only a result with Ok set counts as cleared, and only then does the done notice appear.
    steps.Work = [&] { cleared = service->ClearArticles().Ok; };
    CompareOnWorker(steps);
    if (TOperationRunner::Of(this).Run(this, *service, steps) && cleared)
        ShowOperationDone(service->Notifier());
}

// Empties the article table in the database on the worker, then reads the grid again and compares.
void TArticlesPage::SpeedButton1Click() {
    TTvRROInit* service = Service();
    if (!service || !TDialogs::Confirm(this, ClearTableQuestion))
        return;
    // The rows are going; one in edit is not written first.
    ArtModel->Cancel();
    TOperationRunner::TSteps steps;
    steps.Work = [service] { service->ClearArticlesTable(); };
    ReadAgainOnWorker(steps);
    CompareOnWorker(steps);
    TOperationRunner::Of(this).Run(this, *service, steps);
}

// Common path of the four file buttons. An empty FileName means the file dialog was cancelled.
// Operation runs on the worker, and its TOperationResult is not looked at here. The grid is read
// again and compared only when Refresh is set or an order is given.
void TArticlesPage::RunFileOperation(const QString& FileName, TOperationResult (TTvRROInit::*Operation)(const QString&),
                                     const QString& OrderAfter, bool Refresh, const QString& KeptText) {
    TTvRROInit* service = Service();
    if (!service || FileName.isEmpty() || !ArtModel->PostPending())
        return;
    TOperationRunner::TSteps steps;
    steps.Work = [&] { (service->*Operation)(FileName); };
    steps.KeptText = KeptText;
    if (Refresh || !OrderAfter.isEmpty()) {
        ReadAgainOnWorker(steps, OrderAfter);
        CompareOnWorker(steps);
    }
    // The notice follows whatever the operation returned; an error it raised was shown instead.
    if (TOperationRunner::Of(this).Run(this, *service, steps))
        ShowOperationDone(service->Notifier());
}

// Chains a comparison onto Steps. Prepare runs the earlier Prepare under GuardModelStep, so its
// failure does not stop the comparison, and then compares on the worker. Refresh hands the result
// to FHandedChanges before the earlier Refresh, and UpdateChanges takes it. If Prepare leaves no
// result, UpdateChanges compares on its own.
void TArticlesPage::CompareOnWorker(TOperationRunner::TSteps& Steps) {
    TTvRROInit* service = Service();
    if (!FArtTable || !service)
        return;
    // Shared by both lambdas, which are copied into Steps and outlive this call.
    auto compared = std::make_shared<std::optional<TArticleChanges>>();
    Steps.Prepare = [service, compared, before = Steps.Prepare] {
        // A read that failed here is read again by the window, which shows its error: the
        // comparison goes on either way.
        if (before)
            GuardModelStep(before);
        *compared = service->ArticleChanges();
    };
    Steps.Refresh = [this, compared, before = Steps.Refresh] {
        if (*compared)
            FHandedChanges = std::move(**compared);
        if (before)
            before();
        UpdateChanges();
    };
}

// Reads the grid's rows on the worker. With an Order it uses the articles select in that order;
// without one it uses the table's current select. If that select cannot be had, no steps are
// added.
void TArticlesPage::ReadAgainOnWorker(TOperationRunner::TSteps& Steps, const QString& Order) {
    TTvRROInit* service = Service();
    if (!FArtTable || !service)
        return;
    auto rows = std::make_shared<std::optional<TDataSetBase::TResult>>();
    TDataSetBase::TSelect select = TMainDatabase::ArticlesSelect(FShownRegister, Order);
    if (Order.isEmpty() && !RunGuarded(this, [&] { select = FArtTable->TableObject()->SelectStatement(); }))
        return;
    // Only the database address and the select are captured, so the worker does not touch the
    // page.
    Steps.Prepare = [rows, select, address = service->Database()] { *rows = TMainDatabase::ReadRows(address, select); };
    Steps.Refresh = [this, rows, Order] {
        // Without rows from the worker, the window reads them itself, in the new order when one
        // was given.
        if (!*rows) {
            // Not read on the worker: the window reads for itself.
            if (Order.isEmpty())
                RefreshArtTable();
            else
                SetArtOrder(Order);
            return;
        }
        // The row in edit must post first; if it cannot, the rows read are dropped.
        if (!ArtModel->PostPending())
            return;
        // A new order closes the table, switches its select, loads the rows and shows the sort
        // arrow.
        if (!Order.isEmpty()) {
            FArtTable->Close();
            UseArticlesSelect(Order);
            ArtModel->RefreshWith(std::move(**rows));
            ShowSortIndicator(Order);
            return;
        }
        // The current row is remembered before the reload and restored only when RefreshWith
        // reports success.
        const int row = ArticlesDBGrid->CurrentRow();
        if (ArtModel->RefreshWith(std::move(**rows)))
            ArticlesDBGrid->SetCurrentRow(row);
    };
}

void TArticlesPage::Button10Click() {
    RunFileOperation(
        TDialogs::SaveFileAs(this, CsvFilter, QStringLiteral("csv"), SuggestedArticlesName(QStringLiteral("csv"))),
        &TTvRROInit::WriteArticlesToCSV, QString(), true, FileUntouched);
}

// After a CSV load the grid is read again ordered by CODE.
void TArticlesPage::Button11Click() {
    RunFileOperation(TDialogs::OpenFile(this, CsvFilter, QStringLiteral("csv")), &TTvRROInit::ReadArticlesFromCSV,
                     QStringLiteral("CODE"), true,
                     QStringLiteral("Строки файла до остановки записаны в базу данных; следующие не загружались."));
}

// The XML save passes no order and no refresh, so neither the grid nor the comparison is redone.
void TArticlesPage::Button12Click() {
    RunFileOperation(
        TDialogs::SaveFileAs(this, XmlFilter, QStringLiteral("xml"), SuggestedArticlesName(QStringLiteral("xml"))),
        &TTvRROInit::WriteArticlesToXML, QString(), false, FileUntouched);
}

void TArticlesPage::Button14Click() {
    RunFileOperation(TDialogs::OpenFile(this, XmlFilter, QStringLiteral("xml")), &TTvRROInit::ReadArticlesFromXML,
                     QStringLiteral("CODE"), true,
                     QStringLiteral("Файл XML загружается только целиком: база данных не изменена."));
}

// Loads a price list without the operation runner: file, column mapping, a preview built under a
// busy cursor, the preview dialog, then applying it and refreshing the grid.
void TArticlesPage::PriceListClick() {
    TTvRROInit* service = Service();
    if (!service || !ArtModel->PostPending())
        return;
    const QString file = TDialogs::OpenFile(
        this, QStringLiteral("Прайс-листы (*.xlsx *.ods *.csv *.txt);;Все файлы (*)"), QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    // Mappings come from PriceLists.ini in the data folder unless FPriceMappingsFile names another
    // file.
    TPriceMappingDialog mapping(
        file, FPriceMappingsFile.isEmpty() ? DataDir() + QStringLiteral("/PriceLists.ini") : FPriceMappingsFile, this);
    if (!RunDialog(mapping))
        return;
    TPricePreview preview;
    Guard([&] {
        const TBusyCursor busy;
        preview = service->PreviewPriceList(file, mapping.Mapping());
    });
    if (!preview.Ok()) {
        ShowError(preview.Error);
        return;
    }
    TPricePreviewDialog shown(preview, this);
    // The list goes into the table of the register in view.
    Guard([&] { shown.SetHeading(service->ArticleTableTitle()); });
    if (!RunDialog(shown))
        return;
    // Remember is called only once the preview has been accepted.
    mapping.Remember();
    Guard([&] {
        const TBusyCursor busy;
        service->ApplyPriceList(preview);
    });
    RefreshArtTable();
}
