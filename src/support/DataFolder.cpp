/*
 * Chooses where data files live. An override set through SetDataDirOverride wins; otherwise the
 * program folder is used when a file can be created in it, and else the per-user folder, created
 * and narrowed to owner-only access. The override is held under a mutex so that threads can read
 * and set it at the same time.
 */
#include "DataFolder.h"

#include "Helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex overrideLock;
QString overrideDir;

} // namespace

void SetApplicationNames() {
    // With no organization name, the per-user location has no organization level in its path.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QString::fromLatin1(AppDataName));
}

bool IsWritableDir(const QString& dir) {
    // Permission bits do not tell about read-only mounts or access lists: try it.
    if (!QFileInfo(dir).isDir())
        return false;
    // The probe file is removed when it goes out of scope, so the check leaves nothing behind.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

// Makes the parents first, recursing until a folder that exists or the root, whose parent is
// itself.
bool MakePrivatePath(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !MakePrivatePath(parent))
        return false;
    // EEXIST still counts when a folder stands there now, for example one made by another process
    // in between.
    return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(clean).isDir());
}

QString ChooseDataDir(const QString& programDir, const QString& userDir) {
    if (IsWritableDir(programDir))
        return programDir;
    MakePrivatePath(userDir);
    struct stat st {};
    const QByteArray native = QFile::encodeName(userDir);
    // Only a folder of this user is narrowed; a folder someone else gave us is left as it is.
    if (::stat(native.constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
    return userDir;
}

QString DataDir() {
    {
        // The lock covers only the read of the override; the slower folder choice runs outside it.
        QMutexLocker g(&overrideLock);
        if (!overrideDir.isEmpty())
            return overrideDir;
    }
    return ChooseDataDir(GetExeDir(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void SetDataDirOverride(const QString& dir) {
    QMutexLocker g(&overrideLock);
    overrideDir = dir;
}
