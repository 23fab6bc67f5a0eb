// Process set-up for the Firebird client.
#include "FirebirdEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <atomic>
#include <cstdlib>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

void PrepareFirebirdEnvironment() {
    static QMutex lock;
    static bool done = false;
    QMutexLocker guard(&lock);
    if (done)
        return;
    done = true;
    if (std::getenv("FIREBIRD_LOCK"))
        return;
    const QByteArray standard = "/tmp/firebird";
    struct stat st {};
    const bool exists = ::stat(standard.constData(), &st) == 0;
    if (!exists || ::access(standard.constData(), R_OK | W_OK | X_OK) == 0)
        return;
    const QByteArray own = standard + "-" + QByteArray::number(static_cast<qulonglong>(::getuid()));
    ::mkdir(own.constData(), 0700);
    ::setenv("FIREBIRD_LOCK", own.constData(), 1);
}

QString EngineMessage(const QSqlError& Error) {
    QString text = Error.databaseText().trimmed();
    if (text.isEmpty())
        text = Error.driverText().trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool IsDatabaseInUse(const QString& EngineText) {
    const QString t = EngineText.toLower();
    return t.contains(QLatin1String("lock time-out")) ||
           t.contains(QLatin1String("resource temporarily unavailable")) ||
           t.contains(QLatin1String("database is in use")) || t.contains(QLatin1String("used by another")) ||
           t.contains(QLatin1String("already opened with engine instance")) ||
           t.contains(QLatin1String("during \"lock\" operation"));
}

namespace {
std::atomic<void (*)()> signalHandler{nullptr};

int ConfirmShutdown(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal)
        return 0;
    if (void (*handler)() = signalHandler.load())
        handler();
    // Not zero: the engine does not shut down.
    return 1;
}
} // namespace

void KeepEngineOnSignal(void (*OnSignal)()) {
    signalHandler.store(OnSignal);
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
}

bool IsServerUnreachable(const QString& EngineText) {
    const QString t = EngineText.toLower();
    return t.contains(QLatin1String("unable to complete network request")) ||
           t.contains(QLatin1String("failed to establish a connection")) ||
           t.contains(QLatin1String("failed to locate host machine"));
}

void ShutdownFirebirdEngine() {
    fb_shutdown(0, fb_shutrsn_app_stopped);
}
