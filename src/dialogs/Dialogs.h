// The modal message boxes and file dialogs of the window and the report preview, behind one seam.
// Tests answer them without showing anything: they preset the next answers and file names and read
// the texts that would have been shown.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

class TDialogs {
public:
    // A message with one OK button.
    static void Message(QWidget* parent, const QString& text);
    // An error with one OK button.
    static void Error(QWidget* parent, const QString& text);
    // A refusal or a missing precondition with one OK button.
    static void Warning(QWidget* parent, const QString& text);
    // A question with Yes and No; true for Yes.
    static bool Confirm(QWidget* parent, const QString& text);
    // Empty when the user cancels.
    static QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    static QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    // The standard dialogs with an empty title and the default folder. A name given without an
    // extension gets Suffix ("csv"); saving over an existing file asks first. A preset file name
    // goes through the same rules, the question answered like any other.
    // The dialogs start in the folder of the last file chosen in one of them (the home folder at
    // first); SuggestedName, when given, is proposed in that folder.
    static QString OpenFile(QWidget* parent, const QString& filter, const QString& suffix);
    static QString SaveFileAs(QWidget* parent, const QString& filter, const QString& suffix,
                              const QString& suggestedName = QString());
    // The page set-up dialog for a printer; false when cancelled (always when unattended).
    static bool PageSetup(QPrinter& printer, QWidget* parent);
    // The print dialog on the printer as set up (the default one): copies, pages; false when
    // cancelled. Unattended, the printer is taken as it is set up.
    static bool PrintSetup(QPrinter& printer, QWidget* parent);

    // Test seams. A preset answer or file name is used by the next dialog of its kind instead of
    // showing it. Unattended, no dialog is ever shown: without a preset, messages are confirmed,
    // questions answered No and file dialogs cancelled.
    static void SetUnattended(bool on);
    static void SetNextAnswer(bool yes);
    static void SetNextFileName(const QString& name);
    // Texts of the messages and questions answered without showing them, oldest first.
    static QStringList AnsweredTexts();
    // The icons those boxes would have shown, in the same order.
    static QList<QMessageBox::Icon> AnsweredIcons();
    static void ClearAnswered();
    // The filter and the start path (folder, and the suggested name in it) of the last file dialog
    // of OpenFile or SaveFileAs, shown or answered in advance.
    static QString LastFileFilter();
    static QString LastFileStartPath();
    // Called with each such text as its box would appear, to look at the window behind it.
    static void SetOnAnswered(std::function<void(const QString&)> seen);
};
