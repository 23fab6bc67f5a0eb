// Long operations of the window (reading and writing articles, downloads, the sales rebuild, file
// imports and exports) run on a worker thread of their own, one at a time, while the window's
// thread goes on painting and handling clicks; "Отмена" asks the operation to stop at its next
// safe point. Every page starts its operations here.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QEventLoop;
class QWidget;
class TTvRROInit;
class TWindowNotifier;

class TOperationRunner : public QObject {
    Q_OBJECT
public:
    // Window: where the runner lives (and is found by Of); Notifier: the window's notifier, whose
    // messages from the worker are shown once the window has shown the operation's result.
    TOperationRunner(QWidget* Window, TWindowNotifier* Notifier);
    ~TOperationRunner() override;

    // The runner of the window Widget belongs to; made on first use when the window has none.
    static TOperationRunner& Of(QWidget* Widget);

    struct TSteps {
        // Runs on the worker: everything that talks to the register, the database of the service
        // or a file. It must not touch a widget.
        std::function<void()> Work;
        // Runs on the worker after Work, however it ended: reads what Refresh shows, so that the
        // window's thread only takes it over. An error it raises is dropped; Refresh then reads
        // for itself.
        std::function<void()> Prepare;
        // Runs on the window's thread after Work, however it ended: the grids read again, so that
        // they are filled when any message of the operation appears.
        std::function<void()> Refresh;
        // What a stopped operation kept, for the message that tells where it stopped.
        QString KeptText;
    };

    // Runs Steps for Page through Service: the page and the window's other controls are disabled
    // while it lasts and "Отмена" requests Service's stop. Returns when it has ended, with the
    // messages of the operation shown: true when Work ended normally; false when it raised an
    // error (shown over Page), was stopped (said so) or another operation was still running.
    bool Run(QWidget* Page, TTvRROInit& Service, const TSteps& Steps);

    // True while an operation runs.
    bool Busy() const { return FBusy; }
    // Asks the running operation to stop at its next safe point; nothing when none runs.
    void RequestStop();
    // Widgets disabled for every operation besides the page that starts it (the connection bar).
    void AddBusyWidget(QWidget* Widget);

    // The message of an operation stopped on request.
    static QString StoppedText(const QString& Step, int Percent, const QString& KeptText);
    // Added to the message of a link lost part-way: the work done is kept and a repeat is safe.
    static const QString RepeatNote;

signals:
    void Started();
    void Finished();

private:
    // Waits for the worker with the window's events going on.
    void WaitForWorker(const std::atomic<bool>& Done);
    void SetControlsEnabled(QWidget* Page, bool Enabled);

    QWidget* FWindow;
    // The window's loop while the worker runs; ended by the worker's last event.
    QEventLoop* FLoop = nullptr;
    TWindowNotifier* FNotifier;
    bool FBusy = false;
    TTvRROInit* FService = nullptr;
    QList<QPointer<QWidget>> FBusyWidgets;
    QList<QPointer<QWidget>> FDisabled;
};
