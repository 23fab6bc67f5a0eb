/*
 * Sends the service's messages, yes/no questions and progress status to one stream and reads
 * answers from another. A status line is drawn only when the error stream is a terminal, and it is
 * erased before any message or question so that text never lands after it. One mutex serializes
 * ShowMessage, Confirm and Status. ClearStatusLine takes no lock and relies on its caller holding
 * it; the destructor is the only caller that does not.
 */
#include "ConsoleNotifier.h"

#include "VekLogFile.h"

#include <QString>
#include <unistd.h>

namespace {

void Write(std::FILE* f, const QString& text) {
    std::fputs(text.toUtf8().constData(), f);
    std::fflush(f);
}

} // namespace

TConsoleNotifier::TConsoleNotifier(std::FILE* Err, std::FILE* In)
    : FErr(Err), FIn(In), FShowStatus(::isatty(::fileno(Err)) == 1) {}

TConsoleNotifier::~TConsoleNotifier() {
    ClearStatusLine();
}

void TConsoleNotifier::ClearStatusLine() {
    if (!FStatusShown)
        return;
    // The carriage return goes back to column zero and ESC [K erases to the end of the line, which
    // wipes out the status text.
    Write(FErr, QStringLiteral("\r\x1b[K"));
    FStatusShown = false;
}

void TConsoleNotifier::ShowMessage(const QString& text) {
    const std::lock_guard guard(FLock);
    ClearStatusLine();
    Write(FErr, text + QLatin1Char('\n'));
    if (FLog)
        FLog->AddToConsole(text);
}

bool TConsoleNotifier::Confirm(const QString& text) {
    const std::lock_guard guard(FLock);
    ClearStatusLine();
    Write(FErr, text + QStringLiteral(" [д/Н]: "));
    char line[256];
    // At end of input or on a read error the question counts as answered no, and a newline closes
    // the prompt line.
    if (!std::fgets(line, sizeof line, FIn)) {
        Write(FErr, QStringLiteral("\n"));
        return false;
    }
    const QString answer = QString::fromUtf8(line).trimmed().toLower();
    // Because of toLower, "Д", "да" and "Yes" all confirm; a bare Enter gives an empty answer,
    // which is no.
    return answer.startsWith(u'д') || answer.startsWith(u'y');
}

void TConsoleNotifier::Status(const QString& text, int percent) {
    // This check is made before the lock because FShowStatus is fixed at construction.
    if (!FShowStatus)
        return;
    const std::lock_guard guard(FLock);
    if (text.isEmpty()) {
        ClearStatusLine();
        return;
    }
    QString line = QStringLiteral("\r\x1b[K") + text;
    // A negative percent shows no figure: ("Чтение", 42) prints "Чтение 42%", while ("Чтение", -1)
    // prints just "Чтение".
    if (percent >= 0)
        line += QStringLiteral(" %1%").arg(percent);
    Write(FErr, line);
    FStatusShown = true;
}
