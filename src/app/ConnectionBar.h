// The window's connection bar: the register chosen from the list (or an address typed in), its
// address and port, "Проверить связь" and "Параметры ЭККА", the list's and the poll's buttons,
// "Открыть на телефоне", and the serial number the register answered with. The bar shows and
// tells what was asked of it; the window decides what a choice or a click does.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TConnectionBar : public QWidget {
    Q_OBJECT
public:
    // The bar starts with the default address, no register chosen and no serial number shown.
    explicit TConnectionBar(QWidget* parent = nullptr);

    // The address and port as they stand in the bar.
    QString IP() const;
    QString Port() const;
    // True when the bar holds this address and port (spaces around them aside).
    bool Shows(const QString& IP, const QString& Port) const;
    // Puts an address into the bar, the address first and then the port: each tells its change
    // as typing would, but neither counts as typed.
    void SetAddress(const QString& IP, const QString& Port);

    // The registers of the list by name, Selected (-1: none, an address typed in) chosen. An empty
    // list says so where the register is chosen, and the button that fills it stands out.
    void ShowRegisters(const QStringList& Names, int Selected);
    // The register chosen, -1 when none is.
    int SelectedRegister() const;
    void SelectRegister(int Index);

    // The serial number a check found: "ЭККА:" and the number in green; an empty one hides both.
    void ShowCheckedSerial(const QString& Serial);
    // "ЭККА: не проверен", in grey: a register of the list whose number nobody has checked yet.
    void ShowUncheckedSerial();
    // True while a serial number or "не проверен" is shown.
    bool SerialShown() const;

    // The controls no one may use while an operation runs: the register and its address stay as
    // they are until it ends.
    QList<QWidget*> BusyWidgets() const;
    // "Проверить связь": the control the connection check runs for.
    QWidget* CheckButton() const;

signals:
    // A register of the list chosen by the owner.
    void RegisterChosen(int Index);
    // The address or the port changed, typed or put in.
    void IPChanged();
    void PortChanged();
    // The owner typed into the address or the port.
    void AddressTyped();
    // "Проверить связь", or Enter in the address.
    void CheckRequested();
    void ParamsRequested();
    void RegistersRequested();
    void PollAllRequested();
    void PhoneRequested();

private:
    // A register of the list, or an address typed in.
    QComboBox* RegisterBox;
    // "Список ЭККА..." and "Опросить все ЭККА".
    QPushButton* RegistersButton;
    QPushButton* PollAllButton;
    // "Открыть на телефоне": a QR code of a login link to the web view.
    QPushButton* PhoneButton;
    QLabel* Label1;
    QLineEdit* IPEdit;
    QLabel* Label3;
    QLineEdit* PortEdit;
    QPushButton* Button8;
    // "Параметры ЭККА": the register's header, footer, network settings and weight-barcode prefix.
    QPushButton* ParamsButton;
    QLabel* Label6; // "ЭККА:", shown with the serial number
    QLabel* Label7; // the register's serial number
};
