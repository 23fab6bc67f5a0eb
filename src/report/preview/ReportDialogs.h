// The modal dialogs of the report preview behind one seam: tests switch them off, preset the next
// file name and the next answer, and read the messages that would have been shown.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

class TReportDialogs {
public:
    // A save dialog that asks before replacing an existing file; empty when cancelled.
    static QString SaveFileName(QWidget* parent, const QString& filter, const QString& suffix);
    static bool Confirm(QWidget* parent, const QString& text);
    static void Message(QWidget* parent, const QString& text);
    // The page set-up dialog for a printer; false when cancelled (always in test mode).
    static bool PageSetup(QPrinter& printer, QWidget* parent);
    // The print dialog on the printer as set up (the default one): copies, pages; false when
    // cancelled. In test mode the printer is taken as it is set up.
    static bool PrintSetup(QPrinter& printer, QWidget* parent);

    // Test seams: with test mode on no dialog opens; file names and answers come from the queues
    // (none left: cancelled / No) and messages are collected.
    static void SetTestMode(bool on);
    static void SetNextFileName(const QString& name);
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    static QStringList TakeMessages();
};
