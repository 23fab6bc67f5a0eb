#include "WindowNotifier.h"

#include "Dialogs.h"
#include "MainForm.h"

#include <QThread>

bool TWindowNotifier::OnWindowThread() const {
    return QThread::currentThread() == FForm.thread();
}

void TWindowNotifier::Show(QMessageBox::Icon Kind, const QString& text) {
    FForm.BeforeMessage();
    if (Kind == QMessageBox::Critical)
        TDialogs::Error(&FForm, text);
    else
        TDialogs::Message(&FForm, text);
}

void TWindowNotifier::ShowMessage(const QString& text) {
    if (!OnWindowThread()) {
        const std::lock_guard guard(FLock);
        FDeferred.append({QMessageBox::Information, text});
        return;
    }
    Show(QMessageBox::Information, text);
}

void TWindowNotifier::ShowError(const QString& text) {
    if (!OnWindowThread()) {
        const std::lock_guard guard(FLock);
        FDeferred.append({QMessageBox::Critical, text});
        return;
    }
    Show(QMessageBox::Critical, text);
}

bool TWindowNotifier::Confirm(const QString& text) {
    if (OnWindowThread())
        return TDialogs::Confirm(&FForm, text);
    bool answer = false;
    // What was said before the question is read before it.
    QMetaObject::invokeMethod(
        &FForm,
        [&] {
            FlushStatus();
            ShowDeferred();
            answer = TDialogs::Confirm(&FForm, text);
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

void TWindowNotifier::Status(const QString& text, int percent) {
    if (OnWindowThread()) {
        // A status the window sets itself comes after anything a worker sent before it.
        {
            const std::lock_guard guard(FLock);
            FPendingStatus.reset();
        }
        FForm.UpdateStatusBar(text, percent);
        return;
    }
    // Kept for the window, which looks at it a few times a second: an event per status would
    // crowd out the window's own painting and layout, which wait behind every such event.
    const std::lock_guard guard(FLock);
    FPendingStatus = std::make_pair(text, percent);
}

void TWindowNotifier::FlushStatus() {
    std::optional<std::pair<QString, int>> status;
    {
        const std::lock_guard guard(FLock);
        status.swap(FPendingStatus);
    }
    if (status)
        FForm.UpdateStatusBar(status->first, status->second);
}

void TWindowNotifier::ShowDeferred(const QString& Note) {
    QList<std::pair<QMessageBox::Icon, QString>> messages;
    {
        const std::lock_guard guard(FLock);
        messages.swap(FDeferred);
    }
    if (!Note.isEmpty())
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (m->first == QMessageBox::Critical) {
                m->second += QStringLiteral("\n\n") + Note;
                break;
            }
    for (const auto& [kind, text] : messages)
        Show(kind, text);
}
