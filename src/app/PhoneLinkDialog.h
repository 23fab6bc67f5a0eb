// "Открыть на телефоне": a QR code of a one-time login link to the web view, so that the owner's
// phone opens it without a password typed. While the view listens on this PC alone, the dialog
// says so and offers to set a password and listen on the PC's network address.
#pragma once

#include <QDialog>
#include <functional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TMyConfigFile;

class TPhoneLinkDialog : public QDialog {
public:
    // Cfg: the window's settings; Save stores them (the address the view listens on goes there).
    TPhoneLinkDialog(TMyConfigFile& Cfg, std::function<void()> Save, QWidget* Parent = nullptr);

    // The link shown; empty while none is.
    QString Link() const { return FLink; }

private:
    void ShowLink();
    void OpenToNetwork();

    TMyConfigFile& FCfg;
    std::function<void()> FSave;
    QFormLayout* FForm;
    QLabel* FText;
    QLabel* FCode;
    QLineEdit* FPassword;
    QLineEdit* FRepeat;
    QPushButton* FOpen;
    QString FLink;
};
