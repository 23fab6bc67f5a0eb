// Process set-up for the Firebird client.
#include "FirebirdEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the system's engine keeps its plugins, messages and character sets.
QString SystemEngineRoot() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                            "/usr/lib/i386-linux-gnu/firebird/3.0", "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        const QString root = QString::fromLatin1(dir);
        if (QFileInfo::exists(root + QStringLiteral("/plugins/libEngine12.so")))
            return root;
    }
    return QString();
}

// A folder of this user's only, made if missing; false when it is anything else.
bool IsPrivateFolder(const QString& dir) {
    QDir().mkpath(dir);
    struct stat st {};
    const QByteArray path = QFile::encodeName(dir);
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    ::chmod(path.constData(), 0700);
    return true;
}

} // namespace

QString SharedEngineConfigText() {
    return QStringLiteral("# Made by Talvora Zevo: the window and the command line share one database file.\n"
                          "ServerMode = SuperClassic\n");
}

void PrepareSharedEngine() {
    // A set-up the user has chosen is kept.
    if (std::getenv("FIREBIRD"))
        return;
    const QString systemRoot = SystemEngineRoot();
    if (systemRoot.isEmpty())
        return;
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/talvora-zevo-firebird");
    if (!IsPrivateFolder(own))
        return;
    // The engine finds everything but its settings through these links to the system's files.
    for (const char* name : {"plugins", "intl", "firebird.msg", "plugins.conf", "databases.conf"}) {
        const QString target = systemRoot + QLatin1Char('/') + QLatin1String(name);
        const QString linkPath = own + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(linkPath).symLinkTarget() != target) {
            QFile::remove(linkPath);
            QFile::link(target, linkPath);
        }
    }
    const QString conf = own + QStringLiteral("/firebird.conf");
    QFile current(conf);
    const QByteArray wanted = SharedEngineConfigText().toUtf8();
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != wanted) {
        current.close();
        // Written whole under another name and then renamed: a process starting meanwhile reads
        // either the old file or the new one.
        QSaveFile out(conf);
        if (!out.open(QIODevice::WriteOnly) || out.write(wanted) != wanted.size() || !out.commit())
            return;
    }
    ::setenv("FIREBIRD", QFile::encodeName(own).constData(), 1);
}

void PrepareFirebirdEnvironment() {
    static QMutex lock;
    static bool done = false;
    QMutexLocker guard(&lock);
    if (done)
        return;
    done = true;
    PrepareSharedEngine();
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
