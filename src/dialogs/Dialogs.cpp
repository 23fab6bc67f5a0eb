/*
 * Modal message boxes, questions and file dialogs, each of which first asks one shared test state
 * whether it may be answered without being shown. Messages and questions take the oldest preset
 * answer, then the unattended default, and only otherwise open a Qt box under the normal arrow
 * cursor. OpenFile and SaveFileAs go a longer way. They record their filter and start folder, take
 * a preset name or run a QFileDialog, and remember the chosen file's folder for the next dialog.
 * SaveFileAs then asks through Confirm before replacing a file. Printer dialogs only check whether
 * the run is unattended.
 */
#include "Dialogs.h"

#include "BusyCursor.h"
#include "ProgramSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <optional>

namespace {

struct TSeams {
    bool Unattended = false;
    QList<bool> Answers;
    QStringList FileNames;
    QStringList Answered;
    QList<QMessageBox::Icon> AnsweredIcons;
    std::function<void(const QString&)> OnAnswered;
    QString LastFolder;
    QString LastFilter;
    QString LastStartPath;
};

// Created on first use and kept for the program's life, so presets, recorded texts and the last
// folder carry over from one dialog call to the next.
TSeams& Seams() {
    static TSeams seams;
    return seams;
}

// The answer a test gave in advance, if any; the text is recorded when a dialog is skipped.
std::optional<bool> PresetAnswer(const QString& text, bool unattendedAnswer, QMessageBox::Icon icon) {
    TSeams& s = Seams();
    // The callback runs only when the box is about to be skipped, before the text is recorded, so
    // it sees the window as it stands at that moment.
    if ((!s.Answers.isEmpty() || s.Unattended) && s.OnAnswered)
        s.OnAnswered(text);
    // Preset answers come before the unattended default and are used oldest first:
    // SetNextAnswer(true) then SetNextAnswer(false) answers Yes and then No.
    if (!s.Answers.isEmpty()) {
        s.Answered << text;
        s.AnsweredIcons << icon;
        return s.Answers.takeFirst();
    }
    if (s.Unattended) {
        s.Answered << text;
        s.AnsweredIcons << icon;
        return unattendedAnswer;
    }
    return std::nullopt;
}

std::optional<QString> PresetFileName() {
    TSeams& s = Seams();
    if (!s.FileNames.isEmpty())
        return s.FileNames.takeFirst();
    // Unattended with no preset name, the empty string means the dialog was cancelled.
    if (s.Unattended)
        return QString();
    return std::nullopt;
}

// Boxes carry the application's title; the window's caption has more in it.
QString Title() {
    return QString::fromUtf8(AppTitle);
}

} // namespace

void TDialogs::Message(QWidget* parent, const QString& text) {
    // The test is whether an answer exists, not its value, so a preset false still suppresses the
    // message and is used up by it.
    if (PresetAnswer(text, true, QMessageBox::Information))
        return;
    const TNormalCursor arrow;
    QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
}

void TDialogs::Error(QWidget* parent, const QString& text) {
    if (PresetAnswer(text, true, QMessageBox::Critical))
        return;
    const TNormalCursor arrow;
    QMessageBox::critical(parent, Title(), text, QMessageBox::Ok);
}

void TDialogs::Warning(QWidget* parent, const QString& text) {
    if (PresetAnswer(text, true, QMessageBox::Warning))
        return;
    const TNormalCursor arrow;
    QMessageBox::warning(parent, Title(), text, QMessageBox::Ok);
}

bool TDialogs::Confirm(QWidget* parent, const QString& text) {
    // Here the value counts: a preset false, or the unattended default, gives No.
    if (std::optional<bool> answer = PresetAnswer(text, false, QMessageBox::Question))
        return *answer;
    const TNormalCursor arrow;
    return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString TDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    // These two skip the start path, suffix and remembered folder; a preset or the Qt dialog is
    // returned as it is.
    if (std::optional<QString> name = PresetFileName())
        return *name;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString TDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (std::optional<QString> name = PresetFileName())
        return *name;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

namespace {

// An example: ("report", "csv") gives "report.csv", while "report.txt" and an empty name (a
// cancel) stay as they are.
QString WithSuffix(const QString& name, const QString& suffix) {
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + suffix;
}

// Where the next file dialog starts: the last folder used, with the suggested name in it.
QString StartPath(const QString& filter, const QString& suggestedName) {
    // Recorded even when a preset answers, so tests can check the filter and folder. With last
    // folder D and suggested "a.csv", the start path is D/a.csv.
    TSeams& s = Seams();
    const QString folder = s.LastFolder.isEmpty() ? QDir::homePath() : s.LastFolder;
    s.LastFilter = filter;
    s.LastStartPath = suggestedName.isEmpty() ? folder : QDir(folder).filePath(suggestedName);
    return s.LastStartPath;
}

void RememberFolder(const QString& name) {
    // A cancel (empty name) keeps the previous folder.
    if (!name.isEmpty())
        Seams().LastFolder = QFileInfo(name).absolutePath();
}

QString RunFileDialog(QWidget* parent, const QString& filter, const QString& suffix, QFileDialog::AcceptMode mode,
                      const QString& startPath) {
    QFileDialog dialog(parent, QString(), startPath, filter);
    dialog.setAcceptMode(mode);
    // The question before replacing a file is ours, so tests go through it too.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // Empty on a cancel or when nothing was selected.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

QString TDialogs::OpenFile(QWidget* parent, const QString& filter, const QString& suffix) {
    // The start path is worked out before the preset is taken, so LastFileFilter and
    // LastFileStartPath also describe an answered dialog.
    const QString start = StartPath(filter, QString());
    const std::optional<QString> preset = PresetFileName();
    QString name =
        preset ? WithSuffix(*preset, suffix) : RunFileDialog(parent, filter, suffix, QFileDialog::AcceptOpen, start);
    RememberFolder(name);
    return name;
}

QString TDialogs::SaveFileAs(QWidget* parent, const QString& filter, const QString& suffix,
                             const QString& suggestedName) {
    const QString start = StartPath(filter, suggestedName);
    const std::optional<QString> preset = PresetFileName();
    QString name =
        preset ? WithSuffix(*preset, suffix) : RunFileDialog(parent, filter, suffix, QFileDialog::AcceptSave, start);
    RememberFolder(name);
    // The question goes through Confirm, so it uses up a preset answer; unattended it is answered
    // No and the save returns empty. The folder is remembered even when replacing is refused.
    if (!name.isEmpty() && QFileInfo::exists(name) &&
        !Confirm(parent, QStringLiteral("Файл \"%1\" уже существует. Заменить его?").arg(QFileInfo(name).fileName())))
        return QString();
    return name;
}

bool TDialogs::PrintSetup(QPrinter& printer, QWidget* parent) {
    // Unattended printing goes ahead with the printer as it is, while page set-up counts as
    // cancelled.
    if (Seams().Unattended)
        return true;
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(dialog.options() | QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
    return dialog.exec() == QDialog::Accepted;
}

bool TDialogs::PageSetup(QPrinter& printer, QWidget* parent) {
    if (Seams().Unattended)
        return false;
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TDialogs::SetUnattended(bool on) {
    Seams().Unattended = on;
}
void TDialogs::SetNextAnswer(bool yes) {
    // Appended to the end of the queue, so answers are used in the order they were set.
    Seams().Answers << yes;
}
void TDialogs::SetNextFileName(const QString& name) {
    Seams().FileNames << name;
}
QStringList TDialogs::AnsweredTexts() {
    return Seams().Answered;
}
QList<QMessageBox::Icon> TDialogs::AnsweredIcons() {
    return Seams().AnsweredIcons;
}
void TDialogs::SetOnAnswered(std::function<void(const QString&)> seen) {
    Seams().OnAnswered = std::move(seen);
}
QString TDialogs::LastFileFilter() {
    return Seams().LastFilter;
}
QString TDialogs::LastFileStartPath() {
    return Seams().LastStartPath;
}
void TDialogs::ClearAnswered() {
    // Both lists are cleared together so that texts and icons keep the same positions.
    Seams().Answered.clear();
    Seams().AnsweredIcons.clear();
}
