/*
 * Routes the preview's file, question, message and printer dialogs through one switch. With test
 * mode on no dialog opens, file names and Yes/No answers are taken from queues filled beforehand,
 * and texts that would be shown are collected for TakeMessages. All state lives in one
 * function-local TSeams, made on first use and reset by SetTestMode.
 */
#include "ReportDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QQueue>

namespace {
struct TSeams {
    bool TestMode = false;
    QQueue<QString> FileNames;
    QQueue<QMessageBox::StandardButton> Answers;
    QStringList Messages;
};

TSeams& Seams() {
    static TSeams seams;
    return seams;
}

QString Tr(const char* text) {
    return QCoreApplication::translate("Report", text);
}
} // namespace

QString TReportDialogs::SaveFileName(QWidget* parent, const QString& filter, const QString& suffix) {
    QString name;
    if (Seams().TestMode) {
        name = Seams().FileNames.isEmpty() ? QString() : Seams().FileNames.dequeue();
    } else {
        // The overwrite question is ours, so tests go through it too.
        name = QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    if (name.isEmpty())
        return {};
    // A name without a suffix gets the default one: "report" becomes "report.pdf" for suffix
    // "pdf", while "report.v1" is left as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + suffix;
    // The replace question is asked about the final name, suffix included, and No returns empty as
    // a cancel does.
    if (QFileInfo::exists(name) &&
        !Confirm(parent, Tr("Файл \"%1\" уже существует. Заменить его?").arg(QFileInfo(name).fileName())))
        return {};
    return name;
}

bool TReportDialogs::Confirm(QWidget* parent, const QString& text) {
    if (Seams().TestMode) {
        Seams().Messages.append(text);
        // Only a queued Yes confirms; an empty queue counts as No, the dialog's default button.
        return !Seams().Answers.isEmpty() && Seams().Answers.dequeue() == QMessageBox::Yes;
    }
    return QMessageBox::question(parent, QCoreApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TReportDialogs::Message(QWidget* parent, const QString& text) {
    if (Seams().TestMode) {
        Seams().Messages.append(text);
        return;
    }
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

bool TReportDialogs::PrintSetup(QPrinter& printer, QWidget* parent) {
    // In test mode printing goes ahead with the printer as it is, while page set-up reports a
    // cancel and leaves the layout untouched.
    if (Seams().TestMode)
        return true;
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(dialog.options() | QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
    return dialog.exec() == QDialog::Accepted;
}

bool TReportDialogs::PageSetup(QPrinter& printer, QWidget* parent) {
    if (Seams().TestMode)
        return false;
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TReportDialogs::SetTestMode(bool on) {
    // Resetting first keeps queues and messages left from an earlier test out of the next one.
    Seams() = TSeams();
    Seams().TestMode = on;
}

void TReportDialogs::SetNextFileName(const QString& name) {
    Seams().FileNames.enqueue(name);
}

void TReportDialogs::SetNextAnswer(QMessageBox::StandardButton answer) {
    Seams().Answers.enqueue(answer);
}

QStringList TReportDialogs::TakeMessages() {
    // Returns the collected texts and empties the list, so each call sees only what came after the
    // previous one.
    QStringList messages = Seams().Messages;
    Seams().Messages.clear();
    return messages;
}
