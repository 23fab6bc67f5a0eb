// How the layers below the window reach the user while the window runs: message boxes for
// messages and questions, the status bar and progress bar for the status of an operation.
// Operations run on a worker thread: what they report from there reaches the window's thread.
// Their status is kept and shown a few times a second (the latest one wins); their messages
// wait until the operation has ended and the window shows its result; a question is asked at
// once and the worker waits for the answer.
#pragma once

#include "Notifier.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <mutex>
#include <optional>
#include <utility>

class TMainForm;

class TWindowNotifier : public INotifier {
public:
    explicit TWindowNotifier(TMainForm& form) : FForm(form) {}
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Status(const QString& text, int percent) override;

    // On the window's thread: the status a worker sent last, if the status bar does not show it yet.
    // The operation runner calls it while an operation runs and when it has ended.
    void FlushStatus();
    // On the window's thread: the messages a worker sent, in their order; Note (when not empty)
    // is added to the last error among them.
    void ShowDeferred(const QString& Note = QString());

private:
    bool OnWindowThread() const;
    void Show(QMessageBox::Icon Kind, const QString& text);

    TMainForm& FForm;
    std::mutex FLock;
    std::optional<std::pair<QString, int>> FPendingStatus;
    QList<std::pair<QMessageBox::Icon, QString>> FDeferred;
};
