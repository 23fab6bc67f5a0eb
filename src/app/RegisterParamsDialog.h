// "Параметры ЭККА": the register's ten header and ten footer lines to edit and write back (only
// the lines that changed), its network settings to look at, and its weight-barcode prefix.
#pragma once

#include "HeaderHooterLine.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class TTvRROInit;

class TRegisterParamsDialog : public QDialog {
    Q_OBJECT
public:
    // Service must outlive the dialog; its notifier shows the dialog's messages.
    explicit TRegisterParamsDialog(TTvRROInit& Service, QWidget* parent = nullptr);

    // Connects, reads the header and footer lines, the network settings and the prefix, and
    // disconnects; the first failure is shown and ends the reading. True when all were read.
    // The lines can be written only after they were read.
    bool ReadFromRegister();
    // Writes the lines that differ from those read; lines the register cannot take are named
    // before anything is sent. True when every changed line was written (or none had changed).
    bool WriteChangedLines();
    bool WritePrefix();
    // The lines whose text differs from the register's, header before footer line by line.
    QList<THeaderHooterLine> ChangedLines() const;
    // Closing with lines changed but not written asks first.
    void done(int r) override;

private:
    // Each named as it is called here; the lines' fields and counters by their index from 0
    // ("HeaderEdit0", "FooterCount9"), the network settings' by their keys.
    QLabel* LineLengthLabel;
    QList<QLineEdit*> HeaderEdits; // 10
    QList<QLineEdit*> FooterEdits; // 10
    QList<QLabel*> HeaderCounts;
    QList<QLabel*> FooterCounts;
    // Keyed as the register names the values: SimPin, APN0, ..., LAN_SecDNS.
    QMap<QString, QLineEdit*> NetworkEdits;
    QLineEdit* PrefixEdit;
    QPushButton* ReadButton;
    QPushButton* WriteLinesButton;
    QPushButton* WritePrefixButton;
    QPushButton* CloseButton;

    QWidget* CreateLinesBox(bool Footer);
    QWidget* CreateNetworkBox();
    QWidget* CreatePrefixBox();
    // The counter and the marks of one line: its length against the register's, red when the
    // register cannot take it, a tinted field when it differs from the register's.
    void UpdateLineState(bool Footer, int Index);
    void UpdateAllLineStates();
    void ShowNetwork(const QStringList& Data);
    // Reading again replaces lines changed but not written: asks first.
    void ReadButtonClick();

    TTvRROInit& FService;
    // The lines as the register holds them; empty until they have been read.
    QStringList FHeader;
    QStringList FFooter;
    bool FLinesRead = false;
};
