#include "WindowNotifier.h"

#include "Dialogs.h"
#include "MainForm.h"

void TWindowNotifier::ShowMessage(const QString& text) {
    FForm.BeforeMessage();
    TDialogs::Message(&FForm, text);
}

void TWindowNotifier::ShowError(const QString& text) {
    FForm.BeforeMessage();
    TDialogs::Error(&FForm, text);
}

bool TWindowNotifier::Confirm(const QString& text) {
    return TDialogs::Confirm(&FForm, text);
}

void TWindowNotifier::Status(const QString& text, int percent) {
    FForm.UpdateStatusBar(text, percent);
}
