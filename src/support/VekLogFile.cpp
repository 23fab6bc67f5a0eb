/*
 * Writes the program's log. The constructor takes the name prefix and folder. OpenLogFile builds
 * the dated or fixed path and opens it through OpenOrCreate. AddToConsole and its wrappers turn
 * each message into one Windows-1251 line through LineFor and append it with WriteBytes. hLogFile
 * and FSimpleMode are shared with writing threads and are touched only under LogCS; prefix,
 * folder, FWOTime and FFileName are not locked. Lines given before OpenLogFile or after
 * CloseLogFile are dropped, so OpenLogFile must come first.
 */
#include "VekLogFile.h"

#include "AppError.h"
#include "DataFolder.h"
#include "Helpers.h"
#include "Win1251.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Indexed by QDate::month(), which runs 1 to 12, so slot 0 is not read for a valid date.
const char* const MonthNamesGen[13] = {"",     "января",  "февраля",  "марта",   "апреля", "мая",    "июня",
                                       "июля", "августа", "сентября", "октября", "ноября", "декабря"};

TVekLogFile::TVekLogFile() : FFileNamePrefix(FileNameWithoutExt(GetExeFileName())), FLogFileDir(DataDir()) {}

TVekLogFile::~TVekLogFile() {
    CloseLogFile();
}

QString TVekLogFile::LogsDir() const {
    return QDir(DataDir()).filePath(QStringLiteral("Logs"));
}

bool TVekLogFile::IsOpen() const {
    std::lock_guard g(LogCS);
    return hLogFile >= 0;
}

void TVekLogFile::OpenLogFile(bool SimpleMode) {
    // The earlier descriptor is closed before the new path is tried, so a failed open leaves no
    // file open and later lines are dropped.
    CloseLogFile();
    QString path;
    if (SimpleMode) {
        path = QDir(FLogFileDir).filePath(FFileNamePrefix + QStringLiteral(".log"));
    } else {
        const QDate today = CurrentDateTime().date();
        // Pads to two digits with zeros: month 3 gives "03".
        auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
        const QString folder = LogsDir() + u'/' + QStringLiteral("%1").arg(today.year(), 4, 10, QChar(u'0')) + u'/' +
                               twoDigits(today.month());
        // A folder that cannot be made shows up as a file that cannot be opened below.
        MakePrivatePath(folder);
        // The year is not padded. Example: prefix "Vek", day 5 and month 3 give
        // Logs/<year>/03/Vek0503<year>.log.
        path = folder + u'/' + FFileNamePrefix + twoDigits(today.day()) + twoDigits(today.month()) +
               QString::number(today.year()) + QStringLiteral(".log");
    }
    // Stored before the open, so after a failure FileName() names the path that could not be
    // opened.
    FFileName = path;
    {
        std::lock_guard g(LogCS);
        // Set under the lock because LineFor reads it while another thread may be writing a line.
        FSimpleMode = SimpleMode;
    }
    const int fd = OpenOrCreate(path);
    if (fd < 0)
        throw TAppError(QStringLiteral("OpenLogFile: Ошибка открытия файла ") + path);
    std::lock_guard g(LogCS);
    // Writers see the descriptor only once the file is open.
    hLogFile = fd;
}

// O_EXCL on the first open tells a new file from an existing one, so only the call that created
// the file writes the header. A new file whose header cannot be written whole is closed and gives
// -1, as does any open error other than EEXIST.
int TVekLogFile::OpenOrCreate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Every write goes to the end, also when another program appends to the same file. The log
    // names registers and files of the shop: only its owner reads it.
    int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const QString header = QStringLiteral("; Файл: ") + QFileInfo(path).fileName() + QStringLiteral("\r\n\r\n");
        const QByteArray bytes = win1251::Encode(header);
        if (::write(fd, bytes.constData(), bytes.size()) != bytes.size()) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // An existing file is opened again without O_CREAT, so no header is added to it.
    fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    // A log of this user left open to others by an earlier version is narrowed to its owner.
    struct stat st {};
    // Only a regular file owned by the effective user loses its group and other bits; masking with
    // 0700 keeps the owner's rights, so mode 0644 becomes 0600.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    return fd;
}

void TVekLogFile::CloseLogFile() {
    std::lock_guard g(LogCS);
    // A second call closes nothing, since hLogFile is then -1.
    if (hLogFile >= 0)
        ::close(hLogFile);
    hLogFile = -1;
}

QString TVekLogFile::LineFor(const QString& S) const {
    // Runs with LogCS held by AddToConsole. With FWOTime set, the text goes out as it is.
    if (FWOTime)
        return S;
    const QDateTime now = CurrentDateTime();
    QString line;
    // An empty message gets no time, so AddExitInfo's blank line stays blank in dated mode; in
    // simple mode it still becomes the date and a space.
    if (!S.isEmpty())
        line = now.time().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(":> ") + S;
    if (FSimpleMode)
        line = now.date().toString(QStringLiteral("dd:MM:yyyy")) + u' ' + line;
    return line;
}

void TVekLogFile::AddToConsole(const QString& S) {
    std::lock_guard g(LogCS);
    if (hLogFile < 0)
        return;
    // The line is built, encoded and written under the lock, so lines written through this object
    // from different threads do not mix.
    WriteBytes(win1251::Encode(LineFor(S) + QStringLiteral("\r\n")));
}

void TVekLogFile::WriteBytes(const QByteArray& bytes) {
    // One write per line keeps lines whole; a short write is finished, a failing one is dropped.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(hLogFile, bytes.constData() + done, bytes.size() - done);
        // A write interrupted by a signal before writing anything is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // An error or a zero-byte write ends the line there; the caller hears nothing of it.
        if (n <= 0)
            return;
        done += n;
    }
}

void TVekLogFile::AddToConsoleFmt(const char* S, ...) {
    va_list args;
    va_start(args, S);
    const QString text = QString::vasprintf(S, args);
    va_end(args);
    AddToConsole(text);
}

namespace {
// Fills %1 with the day, %2 with the genitive month name and %3 with the year: day 5 of month 3
// gives "< 5 марта <year> >".
QString DayText(const QString& format) {
    const QDate today = CurrentDateTime().date();
    return format.arg(today.day()).arg(QString::fromUtf8(MonthNamesGen[today.month()])).arg(today.year());
}
} // namespace

void TVekLogFile::AddStartInfo() {
    AddToConsole(DayText(QStringLiteral("Запуск программы: < %1 %2 %3 >")));
    AddToConsole(QStringLiteral("Версия: ") + GetVersionString());
    AddToConsole(QStringLiteral("---------------"));
}

void TVekLogFile::AddExitInfo() {
    AddToConsole(DayText(QStringLiteral("Выход из программы: < %1 %2 %3 >")));
    AddToConsole(QString());
}
