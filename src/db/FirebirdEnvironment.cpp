// Process set-up for the Firebird client.
#include "FirebirdEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sharedRoot;

// The engine's settings for sharing: SuperClassic lets the window, the command line and the
// timer's runs attach to the one file at once (each process with its own engine, one lock table).
const QByteArray kSharedConfig = "# Made by Talvora Zevo: several processes share the embedded database file.\n"
                                 "ServerMode = SuperClassic\n";

bool LinkOrCopy(const QString& From, const QString& To) {
    // The engine finds a character set module only where its settings say it lies, after resolving
    // links: the module has to be a file of this folder, not a link to the system's one.
    if (::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    return QFile::copy(From, To);
}

bool RootIsComplete(const QString& Root, const QFileInfo& Intl) {
    const QFileInfo own(QDir(Root).filePath(QStringLiteral("intl/libfbintl.so")));
    QFile conf(QDir(Root).filePath(QStringLiteral("firebird.conf")));
    return own.isFile() && !own.isSymLink() && own.size() == Intl.size() && conf.open(QIODevice::ReadOnly) &&
           conf.readAll() == kSharedConfig && QFileInfo(QDir(Root).filePath(QStringLiteral("plugins"))).isDir();
}

bool BuildRoot(const QString& Work) {
    QDir dir;
    if (!dir.mkpath(Work + QStringLiteral("/intl")))
        return false;
    const QString plugins = QStringLiteral(TZ_FB_PLUGINS_DIR);
    const QString msg = QStringLiteral(TZ_FB_MSG_DIR);
    const QString intl = QStringLiteral(TZ_FB_INTL_DIR);
    const QList<QPair<QString, QString>> links{
        {plugins, QStringLiteral("plugins")},
        {msg + QStringLiteral("/firebird.msg"), QStringLiteral("firebird.msg")},
        {msg + QStringLiteral("/plugins.conf"), QStringLiteral("plugins.conf")},
        {intl + QStringLiteral("/fbintl.conf"), QStringLiteral("intl/fbintl.conf")},
    };
    for (const auto& [from, name] : links)
        if (QFileInfo::exists(from) && !QFile::link(from, Work + QLatin1Char('/') + name))
            return false;
    QFile conf(Work + QStringLiteral("/firebird.conf"));
    return LinkOrCopy(intl + QStringLiteral("/libfbintl.so"), Work + QStringLiteral("/intl/libfbintl.so")) &&
           conf.open(QIODevice::WriteOnly) && conf.write(kSharedConfig) == kSharedConfig.size() && conf.flush();
}

// The folder the engine takes as its own (FIREBIRD): made once per user and engine build, built
// aside and renamed into place, so that processes starting together never see half of it.
QString MakeSharedRoot() {
    const QFileInfo intl(QStringLiteral(TZ_FB_INTL_DIR "/libfbintl.so"));
    if (!intl.isFile() || !QFileInfo(QStringLiteral(TZ_FB_PLUGINS_DIR)).isDir())
        return QString();
    const QString name = QStringLiteral("firebird-%1-%2-%3")
                             .arg(::getuid())
                             .arg(intl.size())
                             .arg(intl.lastModified().toSecsSinceEpoch());
    QStringList parents;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        parents << cache + QStringLiteral("/talvora-zevo");
    parents << QDir::tempPath() + QStringLiteral("/talvora-zevo-%1").arg(::getuid());
    for (const QString& parent : parents) {
        QString root = parent + QLatin1Char('/') + name;
        if (RootIsComplete(root, intl))
            return root;
        if (!QDir().mkpath(parent))
            continue;
        const QString work = root + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
        QDir(work).removeRecursively();
        const bool built = BuildRoot(work);
        if (built && ::rename(QFile::encodeName(work).constData(), QFile::encodeName(root).constData()) != 0 &&
            !RootIsComplete(root, intl)) {
            // A stale, incomplete folder of that name: replaced.
            QDir(root).removeRecursively();
            ::rename(QFile::encodeName(work).constData(), QFile::encodeName(root).constData());
        }
        QDir(work).removeRecursively();
        if (RootIsComplete(root, intl))
            return root;
    }
    return QString();
}

} // namespace

void PrepareFirebirdEnvironment() {
    static QMutex lock;
    static bool done = false;
    QMutexLocker guard(&lock);
    if (done)
        return;
    done = true;
    KeepEngineMutexesRecoverable();
    // A FIREBIRD set by the user (a private server's folder, say) is left as it is.
    if (!std::getenv("FIREBIRD")) {
        sharedRoot = MakeSharedRoot();
        if (!sharedRoot.isEmpty())
            ::setenv("FIREBIRD", QFile::encodeName(sharedRoot).constData(), 1);
    }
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

QString SharedEngineRoot() {
    PrepareFirebirdEnvironment();
    return sharedRoot;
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
    // The engine reads its settings at its first call.
    PrepareFirebirdEnvironment();
    signalHandler.store(OnSignal);
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
}

bool IsWriteConflict(const QString& EngineText) {
    const QString t = EngineText.toLower();
    return t.contains(QLatin1String("update conflicts with concurrent update")) ||
           t.contains(QLatin1String("deadlock")) || t.contains(QLatin1String("lock conflict on no wait transaction"));
}

bool IsLockWaitTimeout(const QString& EngineText) {
    return EngineText.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive);
}

bool IsStatementCancelled(const QString& EngineText) {
    return EngineText.contains(QLatin1String("operation was cancelled"), Qt::CaseInsensitive);
}

bool IsDiskFull(const QString& EngineText) {
    return EngineText.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           EngineText.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive);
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
