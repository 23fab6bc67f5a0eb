// How the layers below the window reach the user while the window runs: message boxes for
// messages and questions, the status bar and progress bar for the status of an operation.
#pragma once

#include "Notifier.h"

class TMainForm;

class TWindowNotifier : public INotifier {
public:
    explicit TWindowNotifier(TMainForm& form) : FForm(form) {}
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Status(const QString& text, int percent) override;

private:
    TMainForm& FForm;
};
