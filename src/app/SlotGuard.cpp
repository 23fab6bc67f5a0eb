#include "SlotGuard.h"

#include "Dialogs.h"
#include "UserError.h"

#include <QString>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace {

std::mutex guardLogLock;
std::function<void(const QString&)> guardLog;

void LogDetail(const TUserError& Error) {
    if (Error.Detail().isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(guardLogLock);
    if (guardLog)
        guardLog(Error.Message());
}

const QString Unexpected = QStringLiteral("Операция прервана непредвиденной ошибкой.");

// The user's text of the exception being handled; called only inside a catch. Never empty.
QString CurrentErrorText() {
    QString text;
    try {
        throw;
    } catch (const TUserError& e) {
        // The user gets the text; the engine's words go to the log alone.
        text = e.Text();
        LogDetail(e);
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Недостаточно памяти для выполнения операции.");
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.isEmpty() ? Unexpected : text;
}

// Runs Step; the text of what it raised, empty when it ended normally.
QString ErrorOf(const std::function<void()>& Step) {
    try {
        Step();
        return QString();
    } catch (...) {
        return CurrentErrorText();
    }
}

} // namespace

bool RunGuarded(QWidget* Parent, const std::function<void()>& Work) {
    const QString text = ErrorOf(Work);
    if (text.isEmpty())
        return true;
    // Showing the error must not throw out of the slot either.
    try {
        TDialogs::Error(Parent, text);
    } catch (...) {
    }
    return false;
}

QString GuardModelStep(const std::function<void()>& Step) {
    return ErrorOf(Step);
}

void SetGuardLog(std::function<void(const QString&)> Log) {
    const std::lock_guard<std::mutex> lock(guardLogLock);
    guardLog = std::move(Log);
}
