#include "InputFile.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Shown(const QString& Path) {
    return QDir::toNativeSeparators(Path);
}

// What stands under a name that is not a regular file, in the owner's words.
QString KindOf(mode_t Mode) {
    if (S_ISDIR(Mode))
        return QStringLiteral("папка");
    if (S_ISFIFO(Mode))
        return QStringLiteral("именованный канал");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(Mode))
        return QStringLiteral("сокет");
    return QStringLiteral("не файл");
}

QString NotRegular(const QString& Path, mode_t Mode) {
    return QStringLiteral("Не обычный файл: %1 (%2)").arg(Shown(Path), KindOf(Mode));
}

QString FromErrno(const QString& Path, int Error) {
    switch (Error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Файл не найден: %1").arg(Shown(Path));
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет доступа к файлу: %1").arg(Shown(Path));
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла: %1").arg(Shown(Path).left(200) + QStringLiteral("…"));
    case ELOOP:
        return QStringLiteral("Файл не найден: %1 (ссылки замыкаются в круг)").arg(Shown(Path));
    default:
        return QStringLiteral("Не удалось открыть файл %1 (ошибка системы %2)").arg(Shown(Path)).arg(Error);
    }
}

} // namespace

QString InputFileRefusal(const QString& Path) {
    if (Path.isEmpty())
        return QStringLiteral("Не указано имя файла");
    struct stat st {};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0)
        return FromErrno(Path, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(Path, st.st_mode);
    return QString();
}

bool OpenInputFile(QFile& File, QString& Error) {
    const QString path = File.fileName();
    if (Error = InputFileRefusal(path); !Error.isEmpty())
        return false;
    // Without O_NONBLOCK a pipe put under the name since the look above would hold the open until
    // someone writes into it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Error = FromErrno(path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Error = NotRegular(path, st.st_mode);
        ::close(fd);
        return false;
    }
    // A regular file reads the same either way; reads of it go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Error = QStringLiteral("Не удалось открыть файл %1").arg(Shown(path));
        return false;
    }
    return true;
}
