#include "DataFolder.h"

#include "Helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QMutex overrideLock;
QString overrideDir;

} // namespace

void SetApplicationNames() {
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QString::fromLatin1(AppDataName));
}

bool IsWritableDir(const QString& dir) {
    // Permission bits do not tell about read-only mounts or access lists: try it.
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

QString ChooseDataDir(const QString& programDir, const QString& userDir) {
    if (IsWritableDir(programDir))
        return programDir;
    QDir().mkpath(userDir);
    return userDir;
}

QString DataDir() {
    {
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
