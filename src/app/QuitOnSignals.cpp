#include "QuitOnSignals.h"

#include "FirebirdEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
bool quitRequested = false;

// Once a signal asked to quit, a modal dialog (a message inside a start-up step, a question while
// the window closes) would hold its own event loop until someone answers it: every dialog open
// then is closed, and every one shown afterwards is closed as soon as its loop runs.
class TDialogCloser : public QObject {
public:
    using QObject::QObject;
    static void CloseAll() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                Close(dialog);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(Watched); dialog && dialog->isWindow())
                Close(dialog);
        return false;
    }

private:
    static void Close(QDialog* Dialog) {
        QMetaObject::invokeMethod(
            Dialog,
            [d = QPointer<QDialog>(Dialog)] {
                if (d && d->isVisible())
                    d->reject();
            },
            Qt::QueuedConnection);
    }
};

// Only async-signal-safe work here: the event loop picks the byte up.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void QuitOnTerminationSignals(QCoreApplication& app) {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // A signal taken while the window is still being built quits no loop yet: it is kept.
        if (!quitRequested && qobject_cast<QApplication*>(&app)) {
            app.installEventFilter(new TDialogCloser(&app));
            TDialogCloser::CloseAll();
        }
        quitRequested = true;
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Once loaded, the database engine takes these signals over and would end every connection at
    // once, so that a window stopped while it starts meets "connection shutdown" and waits in an
    // error message. The engine hands the signal on instead and the window closes the ordinary way.
    KeepEngineOnSignal([] { OnSignal(0); });
}

bool QuitWasRequested() {
    return quitRequested;
}
