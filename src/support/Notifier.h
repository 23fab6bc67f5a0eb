// How the layers below the window talk to the user: the window shows message boxes,
// the command line writes to standard error and asks on the terminal, tests record.
#pragma once

#include <QString>

class INotifier {
public:
    virtual ~INotifier() = default;
    // A modal message with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A modal error with one OK button; where nothing tells errors apart, a message.
    virtual void ShowError(const QString& text) { ShowMessage(text); }
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // Status text and percentage (-1: no percentage) of a running operation.
    virtual void Status(const QString& text, int percent) = 0;
};

// Answers every question with a fixed value and forgets everything else.
class TSilentNotifier : public INotifier {
public:
    explicit TSilentNotifier(bool answer = false) : FAnswer(answer) {}
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return FAnswer; }
    void Status(const QString&, int) override {}

private:
    bool FAnswer;
};
