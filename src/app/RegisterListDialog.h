// "Список ЭККА": the shop's registers, added, edited, removed and checked. Every change is
// written to the settings file at once, so that the command line sees it while the window stays
// open; the window takes the list from the file again when it saves its own settings.
#pragma once

#include "RegisterList.h"
#include "TMyDB.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TRegisterListDialog : public QDialog {
    Q_OBJECT
public:
    // SettingsFile: the settings file the list is read from and written to.
    explicit TRegisterListDialog(const QString& SettingsFile, QWidget* parent = nullptr);

    const QList<TRegisterEntry>& Registers() const { return FList; }
    // The register the fields describe; its Name may still be new.
    TRegisterEntry FieldsEntry() const;
    // Adds the fields as a new register, or replaces the selected one with them; false (and the
    // reason in the status line) when they cannot join the list or the file cannot be written.
    bool AddFromFields();
    bool ReplaceSelected();
    bool RemoveSelected();
    // Connects to the selected register (loopback or wherever it is), reads its serial number and
    // shows it; the reason when it does not answer.
    bool CheckSelected();

private:
    // Each named as it is called here.
    QListWidget* List;
    QLineEdit* NameEdit;
    QLineEdit* IPEdit;
    QLineEdit* PortEdit;
    QLineEdit* DeviceEdit;
    QSpinBox* BaudEdit;
    QPushButton* AddButton;
    QPushButton* EditButton;
    QPushButton* RemoveButton;
    QPushButton* CheckButton;
    QPushButton* CloseButton;
    QLabel* StatusLabel;

    void ShowList(int Selected);
    void ShowSelected();
    bool Store(const QList<TRegisterEntry>& List, int Selected);

    QString FSettingsFile;
    QList<TRegisterEntry> FList;
};

// What a poll of the list ended with: the dialog's lines as they stand at its end (one per
// register, then each message that could not be sent), and whether every register was polled well.
struct TPollOutcome {
    QStringList Lines;
    bool AllOk = false;
    explicit operator bool() const { return AllOk; }
};

// "Опросить все ЭККА": every register of the list polled at once into the database, one line
// per register with its progress and then what it stored or why it failed.
class TPollDialog : public QDialog {
    Q_OBJECT
public:
    TPollDialog(const QList<TRegisterEntry>& Registers, const TDatabaseAddress& Database, const QString& DataDir,
                QWidget* parent = nullptr);
    // Polls and waits for all of them, the window kept alive.
    TPollOutcome Run();

private:
    // Named "Lines" and "CloseButton".
    QListWidget* Lines;
    QPushButton* CloseButton;
    QList<TRegisterEntry> FRegisters;
    TDatabaseAddress FDatabase;
    QString FDataDir;
};
