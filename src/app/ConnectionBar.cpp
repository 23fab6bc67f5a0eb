/*
 * Builds the connection bar's row of controls and turns their Qt signals into the bar's own, so
 * the window handles only RegisterChosen, CheckRequested and the rest. The other methods read and
 * set the address edits, the register box and the serial labels directly. SetAddress sets the IP
 * and then the port; each raises IPChanged or PortChanged through textChanged but not
 * AddressTyped, which only textEdited raises.
 */
#include "ConnectionBar.h"

#include "PageWidgets.h"
#include "ProgramSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TConnectionBar::TConnectionBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(35);
    // The bar does not hold a window narrower than the default wide: there its controls share what room is left.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);

    RegisterBox = new QComboBox(this);
    RegisterBox->setToolTip(QStringLiteral("ЭККА из списка; адрес можно и ввести"));
    // Room for the texts it shows without a register chosen ("адрес не из списка").
    RegisterBox->setMinimumContentsLength(19);
    RegistersButton = new QPushButton(QStringLiteral("Список ЭККА..."), this);
    PollAllButton = new QPushButton(QStringLiteral("Опросить все ЭККА"), this);
    PhoneButton = new QPushButton(QStringLiteral("Открыть на телефоне"), this);
    // The buttons keep their whole captions; when the bar is short of room (the serial number shown
    // in a window of the default size) the register box gives way, its text cut short.
    RegisterBox->setSizePolicy(QSizePolicy::Preferred, RegisterBox->sizePolicy().verticalPolicy());
    RegisterBox->setMinimumWidth(24);
    // "&а" gives an Alt mnemonic, and setBuddy sends it to the IP edit.
    Label1 = new QLabel(QStringLiteral("IP-&адрес ЭККА:"), this);
    IPEdit = new QLineEdit(QString::fromLatin1(DefaultEcrAddress), this);
    Label1->setBuddy(IPEdit);
    IPEdit->setFixedWidth(110);
    Label3 = new QLabel(QStringLiteral("Порт:"), this);
    PortEdit = new QLineEdit(QString::fromLatin1(DefaultEcrPort), this);
    PortEdit->setFixedWidth(50);
    Button8 = new QPushButton(QStringLiteral("Проверить с&вязь"), this);
    ParamsButton = new QPushButton(QStringLiteral("Параметры ЭККА"), this);
    // Both serial labels start hidden; ShowCheckedSerial and ShowUncheckedSerial show them and set
    // their colour.
    Label6 = new QLabel(QStringLiteral("ЭККА:"), this);
    Label6->hide();
    Label7 = new QLabel(this);
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    Label7->setStyleSheet(QStringLiteral("color: green;"));
    Label7->hide();

    // The casts give the initializer list one element type. The stretch after the controls keeps
    // them at the left.
    for (QWidget* w : {static_cast<QWidget*>(RegisterBox), static_cast<QWidget*>(Label1), static_cast<QWidget*>(IPEdit),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(PortEdit), static_cast<QWidget*>(Button8),
                       static_cast<QWidget*>(ParamsButton), static_cast<QWidget*>(RegistersButton),
                       static_cast<QWidget*>(PollAllButton), static_cast<QWidget*>(PhoneButton),
                       static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7)})
        row->addWidget(w);
    row->addStretch(1);
    SetObjectNames({{RegisterBox, "RegisterBox"},
                    {RegistersButton, "RegistersButton"},
                    {PollAllButton, "PollAllButton"},
                    {PhoneButton, "PhoneButton"},
                    {Label1, "Label1"},
                    {IPEdit, "IPEdit"},
                    {Label3, "Label3"},
                    {PortEdit, "PortEdit"},
                    {Button8, "Button8"},
                    {ParamsButton, "ParamsButton"},
                    {Label6, "Label6"},
                    {Label7, "Label7"}});

    // activated is raised only by the user's choice, so SelectRegister and ShowRegisters do not
    // raise RegisterChosen.
    connect(RegisterBox, &QComboBox::activated, this, &TConnectionBar::RegisterChosen);
    connect(RegistersButton, &QPushButton::clicked, this, &TConnectionBar::RegistersRequested);
    connect(PollAllButton, &QPushButton::clicked, this, &TConnectionBar::PollAllRequested);
    connect(PhoneButton, &QPushButton::clicked, this, &TConnectionBar::PhoneRequested);
    connect(IPEdit, &QLineEdit::textChanged, this, &TConnectionBar::IPChanged);
    connect(PortEdit, &QLineEdit::textChanged, this, &TConnectionBar::PortChanged);
    // setText does not raise textEdited, so AddressTyped marks typing alone.
    for (QLineEdit* edit : {IPEdit, PortEdit})
        connect(edit, &QLineEdit::textEdited, this, &TConnectionBar::AddressTyped);
    connect(Button8, &QPushButton::clicked, this, &TConnectionBar::CheckRequested);
    // Enter in the address checks the connection.
    connect(IPEdit, &QLineEdit::returnPressed, this, &TConnectionBar::CheckRequested);
    connect(ParamsButton, &QPushButton::clicked, this, &TConnectionBar::ParamsRequested);
}

QString TConnectionBar::IP() const {
    return IPEdit->text();
}

QString TConnectionBar::Port() const {
    return PortEdit->text();
}

bool TConnectionBar::Shows(const QString& IP, const QString& Port) const {
    return IP == IPEdit->text().trimmed() && Port == PortEdit->text().trimmed();
}

void TConnectionBar::SetAddress(const QString& IP, const QString& Port) {
    IPEdit->setText(IP);
    PortEdit->setText(Port);
}

// Clears and refills the box. Selected of -1 leaves it empty, showing the placeholder: "Список
// ЭККА пуст" for an empty list and "адрес не из списка" otherwise. The list button turns bold only
// when there are no names.
void TConnectionBar::ShowRegisters(const QStringList& Names, int Selected) {
    RegisterBox->clear();
    RegisterBox->addItems(Names);
    RegisterBox->setCurrentIndex(Selected);
    RegisterBox->setPlaceholderText(Names.isEmpty() ? QStringLiteral("Список ЭККА пуст")
                                                    : QStringLiteral("адрес не из списка"));
    QFont font = RegistersButton->font();
    font.setBold(Names.isEmpty());
    RegistersButton->setFont(font);
    RegistersButton->setToolTip(Names.isEmpty() ? QStringLiteral("Добавьте ЭККА магазина в список") : QString());
}

int TConnectionBar::SelectedRegister() const {
    return RegisterBox->currentIndex();
}

void TConnectionBar::SelectRegister(int Index) {
    RegisterBox->setCurrentIndex(Index);
}

// An empty serial hides both labels; the text and the colour are set either way.
void TConnectionBar::ShowCheckedSerial(const QString& Serial) {
    Label6->setVisible(!Serial.isEmpty());
    Label7->setVisible(!Serial.isEmpty());
    Label7->setText(Serial);
    // The colour goes back to green because ShowUncheckedSerial paints the label grey.
    Label7->setStyleSheet(QStringLiteral("color: green;"));
}

void TConnectionBar::ShowUncheckedSerial() {
    Label6->show();
    Label7->show();
    Label7->setText(QStringLiteral("не проверен"));
    Label7->setStyleSheet(QStringLiteral("color: gray;"));
}

// isVisible is also false while the bar itself is hidden.
bool TConnectionBar::SerialShown() const {
    return Label7->isVisible();
}

// Lists the address edits, the register box and five buttons.
QList<QWidget*> TConnectionBar::BusyWidgets() const {
    return {IPEdit, PortEdit, RegisterBox, RegistersButton, PollAllButton, Button8, ParamsButton};
}

QWidget* TConnectionBar::CheckButton() const {
    return Button8;
}
