/*
 * Shows how to open the web view from a phone, based on the listen address stored in the
 * configuration. When that address is loopback or cannot be parsed, the dialog offers a password
 * form; the form stores the password and moves the listener to all interfaces on the same port.
 * Otherwise it issues a one-time login token and shows the link both as text and as a QR code.
 * ShowLink reads the configuration afresh on each call, so once OpenToNetwork has written and
 * saved the address, calling it again turns the dialog into the code view.
 */
#include "PhoneLinkDialog.h"

#include "DataFolder.h"
#include "Dialogs.h"
#include "MyConfigFile.h"
#include "QrCode.h"
#include "WebAccess.h"
#include "WebSettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Save is kept and called after the configuration is written, so the caller decides how the change
// is persisted.
TPhoneLinkDialog::TPhoneLinkDialog(TMyConfigFile& Cfg, std::function<void()> Save, QWidget* Parent)
    : QDialog(Parent), FCfg(Cfg), FSave(std::move(Save)) {
    setWindowTitle(QStringLiteral("Открыть на телефоне"));
    auto* layout = new QVBoxLayout(this);
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("PhoneText"));
    FText->setWordWrap(true);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FCode = new QLabel(this);
    FCode->setObjectName(QStringLiteral("PhoneCode"));
    FCode->setAlignment(Qt::AlignCenter);
    layout->addWidget(FText);
    layout->addWidget(FCode);
    setMinimumWidth(480);
    auto* form = FForm = new QFormLayout;
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(QStringLiteral("PhonePassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FRepeat = new QLineEdit(this);
    FRepeat->setObjectName(QStringLiteral("PhoneRepeat"));
    FRepeat->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль веб-просмотра:"), FPassword);
    form->addRow(QStringLiteral("Еще раз:"), FRepeat);
    layout->addLayout(form);
    FOpen = new QPushButton(QStringLiteral("Задать пароль и открыть для сети"), this);
    FOpen->setObjectName(QStringLiteral("PhoneOpen"));
    layout->addWidget(FOpen);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FOpen, &QPushButton::clicked, this, [this] { OpenToNetwork(); });
    ShowLink();
}

void TPhoneLinkDialog::ShowLink() {
    const TWebSettings settings = ReadWebSettings(FCfg);
    TListenAddress listen;
    QString error;
    const bool parsed = ParseListenAddress(settings.Listen, listen, &error);
    // An address that fails to parse is treated like a loopback one, so the password form is
    // offered with the parse error shown above its text.
    const bool local = !parsed || IsLoopbackAddress(listen.Address);
    FForm->setRowVisible(FPassword, local);
    FForm->setRowVisible(FRepeat, local);
    FOpen->setVisible(local);
    FCode->setVisible(!local);
    // Clearing the link first means a failure below leaves no link from an earlier call.
    FLink.clear();
    if (local) {
        FText->setText(
            (parsed ? QString() : error + QLatin1Char('\n')) +
            QStringLiteral("Веб-просмотр принимает запросы только с этого компьютера (%1): телефон его не откроет.\n"
                           "Чтобы открыть его с телефона в сети магазина, задайте пароль: веб-просмотр будет "
                           "принимать запросы на сетевом адресе компьютера (порт %2).")
                .arg(settings.Listen)
                .arg(parsed ? listen.Port : 8765));
        return;
    }
    // A new token is made on every call, so each showing of the code gives a fresh link; an empty
    // token means it could not be made, and the error is shown instead.
    const QString token = webaccess::NewLoginToken(DataDir(), &error);
    if (token.isEmpty()) {
        FText->setText(error);
        return;
    }
    FLink = LoginLinkText(listen, settings.Https(), token);
    FCode->setPixmap(QPixmap::fromImage(QrCodeImage(FLink, 5)));
    FText->setText(QStringLiteral("Наведите камеру телефона на код: он откроет веб-просмотр без пароля. Ссылка "
                                  "действует 10 минут и один раз.\n%1\nВеб-просмотр должен быть запущен: "
                                  "systemctl --user enable --now talvora-zevo-web.service "
                                  "(или talvora-zevo-cli serve).")
                       .arg(FLink));
}

void TPhoneLinkDialog::OpenToNetwork() {
    // The mismatch is checked before anything is stored, so a typing slip changes nothing.
    if (FPassword->text() != FRepeat->text()) {
        TDialogs::Error(this, QStringLiteral("Пароли не совпадают."));
        return;
    }
    QString error;
    // The listen address is widened only after the password has been stored; a failure returns
    // with the configuration untouched.
    if (!webaccess::SetPassword(DataDir(), FPassword->text(), &error)) {
        TDialogs::Error(this, error);
        return;
    }
    TListenAddress listen;
    const TWebSettings settings = ReadWebSettings(FCfg);
    // The current port is kept; the fixed fallback port is used only when the stored address
    // cannot be parsed, the same port ShowLink names in that case.
    const quint16 port = ParseListenAddress(settings.Listen, listen, nullptr) ? listen.Port : 8765;
    FCfg.WriteString(QString::fromLatin1(WebListenKey), QStringLiteral("0.0.0.0:%1").arg(port));
    FSave();
    FPassword->clear();
    FRepeat->clear();
    TDialogs::Message(this, QStringLiteral("Пароль задан. Перезапустите веб-просмотр, чтобы он принимал запросы из "
                                           "сети: systemctl --user restart talvora-zevo-web.service"));
    // ShowLink now reads the address bound to all interfaces, which is not loopback, so the dialog
    // switches to the link and the code.
    ShowLink();
}
