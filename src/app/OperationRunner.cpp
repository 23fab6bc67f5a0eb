/*
 * Runs a page's long operation on a worker thread while the window's thread waits in its own event
 * loop, one operation at a time. Run disables the page and the registered busy widgets, shows a
 * busy cursor and flushes the notifier's status on a timer. After the worker ends, Run refreshes
 * the page, re-enables the controls and shows the deferred messages, and only then any error. A
 * stop reaches the worker through the service's stop flag and comes back as ECancelled, which is
 * shown as a plain message.
 */
#include "OperationRunner.h"

#include "CancelFlag.h"
#include "CancelOnStop.h"
#include "Dialogs.h"
#include "SlotGuard.h"
#include "TvRROInit.h"
#include "WindowNotifier.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <optional>
#include <thread>

namespace {
// The status is flushed every 40 ms, about 25 times a second.
constexpr int StatusIntervalMs = 40;
} // namespace

const QString TOperationRunner::RepeatNote =
    QStringLiteral("Сделанное до потери связи сохранено. Когда связь с ЭККА восстановится, повторите операцию: повтор "
                   "безопасно продолжит её, ничего не задвоив.");

TOperationRunner::TOperationRunner(QWidget* Window, TWindowNotifier* Notifier)
    : QObject(Window), FWindow(Window), FNotifier(Notifier) {
    // Of finds the runner by this name among the window's direct children; under another name Of
    // would make a second runner.
    setObjectName(QStringLiteral("OperationRunner"));
}

TOperationRunner::~TOperationRunner() = default;

TOperationRunner& TOperationRunner::Of(QWidget* Widget) {
    QWidget* window = Widget->window();
    if (auto* runner =
            window->findChild<TOperationRunner*>(QStringLiteral("OperationRunner"), Qt::FindDirectChildrenOnly))
        return *runner;
    // A runner made here is a child of the window and has no notifier, so it flushes no status and
    // shows no deferred messages.
    return *new TOperationRunner(window, nullptr);
}

void TOperationRunner::AddBusyWidget(QWidget* Widget) {
    FBusyWidgets.append(Widget);
}

void TOperationRunner::RequestStop() {
    // Outside an operation the request is dropped.
    if (FBusy && FService)
        FService->StopFlag().Request();
}

// Example: Step "Печать", Percent 40 and an empty KeptText give "Операция остановлена; последний
// шаг: "Печать" (40%). Сделанное до остановки сохранено." The percentage is shown only with a
// step.
QString TOperationRunner::StoppedText(const QString& Step, int Percent, const QString& KeptText) {
    QString text = QStringLiteral("Операция остановлена");
    if (!Step.isEmpty()) {
        text += QStringLiteral("; последний шаг: \"%1\"").arg(Step);
        if (Percent >= 0)
            text += QStringLiteral(" (%1%)").arg(Percent);
    }
    text += QStringLiteral(". ");
    return text + (KeptText.isEmpty() ? QStringLiteral("Сделанное до остановки сохранено.") : KeptText);
}

void TOperationRunner::SetControlsEnabled(QWidget* Page, bool Enabled) {
    if (!Enabled) {
        FDisabled.clear();
        QList<QPointer<QWidget>> widgets = FBusyWidgets;
        widgets.prepend(Page);
        // Only what was enabled is given back afterwards.
        for (const QPointer<QWidget>& w : widgets)
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                FDisabled.append(w);
            }
        return;
    }
    for (const QPointer<QWidget>& w : FDisabled)
        if (w)
            w->setEnabled(true);
    FDisabled.clear();
}

void TOperationRunner::WaitForWorker(const std::atomic<bool>& Done) {
    // The window's own loop runs until the worker's last event ends it, as a dialog's would.
    QEventLoop loop;
    FLoop = &loop;
    // A return of 0 with the worker still running enters the loop again; any other return code
    // leaves for the polling wait below.
    while (!Done.load() && loop.exec() == 0) {
    }
    FLoop = nullptr;
    // The program is quitting and its loops no longer wait: the operation stops at its next safe
    // point and the window waits for that.
    if (!Done.load())
        RequestStop();
    while (!Done.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool TOperationRunner::Run(QWidget* Page, TTvRROInit& Service, const TSteps& Steps) {
    // The nested loop still takes clicks, so a second Run can arrive; it changes nothing and
    // returns false.
    if (FBusy) {
        TDialogs::Warning(Page, QStringLiteral("Идёт другая операция. Дождитесь её окончания или нажмите «Отмена»."));
        return false;
    }
    FBusy = true;
    FService = &Service;
    // An earlier stop request must not stop this operation at once.
    Service.StopFlag().Reset();
    SetControlsEnabled(Page, false);
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    emit Started();

    // The worker's status reaches the status bar a few times a second.
    QTimer status;
    status.setInterval(StatusIntervalMs);
    if (FNotifier) {
        connect(&status, &QTimer::timeout, this, [this] { FNotifier->FlushStatus(); });
        status.start();
    }
    std::atomic<bool> done{false};
    std::exception_ptr error;
    // The lambda captures Run's locals by reference; the join below keeps them alive until the
    // worker has ended.
    std::thread worker([&] {
        try {
            // "Отмена" ends a wait on the database at once.
            const TCancelOnStop cancelOnStop([&Service] { return Service.StopFlag().Requested(); });
            Steps.Work();
        } catch (const EDatabaseError& e) {
            // A statement the stop cancelled: the operation was stopped.
            const std::optional<ECancelled> stop = Service.StopOf(e);
            // StopOf turns a database error caused by the stop into ECancelled, so it is reported
            // as a stop.
            error = stop ? std::make_exception_ptr(*stop) : std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
        // Prepare runs even after a failure or a stop, and its errors are dropped.
        if (Steps.Prepare) {
            try {
                Steps.Prepare();
            } catch (...) {
                // Refresh reads for itself.
            }
        }
        // Done is set before the quit is queued, so the loop finds it true when the quit arrives.
        done.store(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FLoop)
                    FLoop->quit();
            },
            Qt::QueuedConnection);
    });
    WaitForWorker(done);
    worker.join();
    status.stop();

    QApplication::restoreOverrideCursor();
    // The worker has ended: whatever it reported goes to the window now, before anything else.
    if (FNotifier)
        FNotifier->FlushStatus();
    if (Steps.Refresh)
        RunGuarded(Page, Steps.Refresh);
    SetControlsEnabled(Page, true);
    // Only when the service's last error is a lost link does the repeat note go with the deferred
    // messages.
    const bool linkLost = Service.LinkFailed(Service.LastError());
    if (FNotifier)
        FNotifier->ShowDeferred(linkLost ? RepeatNote : QString());
    if (error)
        RunGuarded(Page, [&] {
            try {
                std::rethrow_exception(error);
            } catch (const ECancelled& e) {
                // Other errors leave the lambda rethrown and go to RunGuarded.
                TDialogs::Message(Page, StoppedText(e.Step(), e.Percent(), Steps.KeptText));
            }
        });
    // A stop pressed after the worker ended does not carry over to the next operation.
    Service.StopFlag().Reset();
    FService = nullptr;
    FBusy = false;
    emit Finished();
    // A stopped operation also returns false.
    return !error;
}
