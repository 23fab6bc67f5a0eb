/*
 * Keeps the web view's access data. The password is stored as one line,
 * "kind:iterations:salt:hash", using PBKDF2-SHA256. Login links are stored only as SHA-256 hex
 * hashes with their creation times, in a file each process locks with flock for the whole
 * read-modify-write, so each token can be used up exactly once. Sessions and per-address failure
 * counts live in memory behind one mutex, with expired sessions dropped when new ones open and
 * each failed login beyond three followed by a growing wait.
 */
#include "WebAccess.h"

#include "Clock.h"
#include "DataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The kind and iteration count are written into the password line. CheckPassword takes the count
// from the file, so changing these constants affects only passwords set afterwards.
constexpr char PasswordKind[] = "pbkdf2-sha256";
constexpr int PasswordIterations = 120000;
constexpr int PasswordBytes = 32;
// Failed logins from one address allowed in a row before each further one waits.
constexpr int FreeFailures = 3;
constexpr int LongestWaitSeconds = 60;

// Uses the system's cryptographically secure generator.
QByteArray RandomBytes(int Count) {
    QByteArray bytes(Count, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& b : bytes)
        b = static_cast<char>(random->bounded(256));
    return bytes;
}

QByteArray Derive(const QString& Password, const QByteArray& Salt, int Iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, Password.toUtf8(), Salt, Iterations,
                                              PasswordBytes);
}

// Compares without stopping at the first difference, so that the time says nothing of the hash.
bool SameBytes(const QByteArray& A, const QByteArray& B) {
    // Only the length can end the comparison early; the contents never do.
    if (A.size() != B.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diff |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diff == 0;
}

// Writes Text as the whole file, readable and writable by the owner only.
bool WritePrivateFile(const QString& Path, const QByteArray& Text, QString* Error) {
    if (!MakePrivatePath(QFileInfo(Path).absolutePath())) {
        if (Error)
            *Error = QStringLiteral("Не удалось создать папку \"%1\"").arg(QFileInfo(Path).absolutePath());
        return false;
    }
    // QSaveFile leaves the old file in place until commit succeeds.
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(Text) != Text.size() || !f.commit()) {
        if (Error)
            *Error = QStringLiteral("Не удалось записать файл \"%1\": %2").arg(Path, f.errorString());
        return false;
    }
    return true;
}

// Only the hash is stored, so the file never holds a usable link.
QByteArray TokenHash(const QString& Token) {
    return QCryptographicHash::hash(Token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The token file, open and locked for this process while it lives; each line "hash<TAB>made
// (seconds since 1970)".
class TTokenFile {
public:
    // flock waits until any other holder lets go. If it fails, the descriptor is closed and Open()
    // reports false.
    explicit TTokenFile(const QString& Path) {
        if (MakePrivatePath(QFileInfo(Path).absolutePath()))
            FFd = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~TTokenFile() {
        if (FFd >= 0)
            ::close(FFd); // also lets go of the lock
    }
    TTokenFile(const TTokenFile&) = delete;
    TTokenFile& operator=(const TTokenFile&) = delete;

    bool Open() const { return FFd >= 0; }
    // The tokens still young enough: hash -> when made.
    QHash<QByteArray, qint64> Read() const {
        QHash<QByteArray, qint64> tokens;
        QByteArray text;
        char buffer[4096];
        ::lseek(FFd, 0, SEEK_SET);
        // Reading stops once 1 MiB is collected; the last buffer can go past that by up to 4096
        // bytes.
        for (ssize_t n; (n = ::read(FFd, buffer, sizeof buffer)) > 0 && text.size() < 1024 * 1024;)
            text.append(buffer, n);
        const qint64 now = CurrentDateTime().toSecsSinceEpoch();
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 2)
                continue;
            bool ok = false;
            const qint64 made = fields[1].toLongLong(&ok);
            // Keeps a token no older than LoginLinkSeconds and made at most 60 s in the future.
            // Example: with now at 1000 and made at 300, the age is 700 > 600, so it is dropped.
            if (ok && now - made <= LoginLinkSeconds && made <= now + 60)
                tokens.insert(fields[0], made);
        }
        return tokens;
    }
    // Truncates and rewrites the whole file, so expired tokens that Read left out disappear here.
    bool Write(const QHash<QByteArray, qint64>& Tokens) const {
        QByteArray text;
        for (auto i = Tokens.cbegin(); i != Tokens.cend(); ++i)
            text += i.key() + '\t' + QByteArray::number(i.value()) + '\n';
        if (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0)
            return false;
        return ::write(FFd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    }

private:
    int FFd = -1;
};

} // namespace

namespace webaccess {

QString PasswordFileName(const QString& DataDir) {
    return QDir(DataDir).filePath(QStringLiteral("web-password"));
}

QString LoginTokenFileName(const QString& DataDir) {
    return QDir(DataDir).filePath(QStringLiteral("web-login-links"));
}

// Length is counted in UTF-16 code units.
QString PasswordProblem(const QString& Password) {
    if (Password.size() < 8)
        return QStringLiteral("Пароль должен быть не короче 8 знаков.");
    if (Password.size() > 200)
        return QStringLiteral("Пароль должен быть не длиннее 200 знаков.");
    return QString();
}

bool SetPassword(const QString& DataDir, const QString& Password, QString* Error) {
    const QString problem = PasswordProblem(Password);
    if (!problem.isEmpty()) {
        if (Error)
            *Error = problem;
        return false;
    }
    const QByteArray salt = RandomBytes(16);
    // The salt is 16 random bytes, and the line ends with a newline that CheckPassword trims away.
    const QByteArray line = QByteArray(PasswordKind) + ':' + QByteArray::number(PasswordIterations) + ':' +
                            salt.toBase64() + ':' + Derive(Password, salt, PasswordIterations).toBase64() + '\n';
    return WritePrivateFile(PasswordFileName(DataDir), line, Error);
}

// Checks only that the file is non-empty, not that its contents can be read.
bool PasswordSet(const QString& DataDir) {
    return QFileInfo(PasswordFileName(DataDir)).size() > 0;
}

bool CheckPassword(const QString& DataDir, const QString& Password) {
    QFile f(PasswordFileName(DataDir));
    if (Password.isEmpty() || Password.size() > 200 || !f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = f.read(1024).trimmed().split(':');
    if (fields.size() != 4 || fields[0] != PasswordKind)
        return false;
    bool ok = false;
    const int iterations = fields[1].toInt(&ok);
    // Bounding the count limits the work a changed file can force.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(fields[2]);
    return SameBytes(Derive(Password, salt, iterations), QByteArray::fromBase64(fields[3]));
}

// 24 random bytes make 32 base64url characters. The caller gets the plain token while the file
// keeps only its hash.
QString NewLoginToken(const QString& DataDir, QString* Error) {
    TTokenFile file(LoginTokenFileName(DataDir));
    QString token =
        QString::fromLatin1(RandomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QHash<QByteArray, qint64> tokens;
    if (file.Open()) {
        tokens = file.Read();
        tokens.insert(TokenHash(token), CurrentDateTime().toSecsSinceEpoch());
    }
    if (!file.Open() || !file.Write(tokens)) {
        if (Error)
            *Error = QStringLiteral("Не удалось записать файл \"%1\"").arg(LoginTokenFileName(DataDir));
        return QString();
    }
    return token;
}

bool UseLoginToken(const QString& DataDir, const QString& Token) {
    // Oversized tokens are rejected before the file is even opened.
    if (Token.isEmpty() || Token.size() > 100)
        return false;
    TTokenFile file(LoginTokenFileName(DataDir));
    if (!file.Open())
        return false;
    QHash<QByteArray, qint64> tokens = file.Read();
    const bool found = tokens.remove(TokenHash(Token)) > 0;
    // A token that cannot be crossed off is not honoured: it could be used again.
    return file.Write(tokens) && found;
}

} // namespace webaccess

// 32 random bytes make 43 characters without padding.
QString TWebSessions::Open() {
    QString value =
        QString::fromLatin1(RandomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QDateTime now = CurrentDateTime();
    std::lock_guard lock(FLock);
    // Ended sessions are dropped as new ones begin, so that the table stays small.
    for (auto i = FSessions.begin(); i != FSessions.end();)
        i = i.value() < now ? FSessions.erase(i) : std::next(i);
    FSessions.insert(value, now.addSecs(SessionSeconds));
    return value;
}

// An expired session still sits in the table until the next Open, but it is rejected here.
bool TWebSessions::Valid(const QString& Value) {
    if (Value.isEmpty())
        return false;
    std::lock_guard lock(FLock);
    const auto i = FSessions.constFind(Value);
    return i != FSessions.cend() && CurrentDateTime() < i.value();
}

void TWebSessions::Close(const QString& Value) {
    std::lock_guard lock(FLock);
    FSessions.remove(Value);
}

// Example: Count 3 waits 1 s, Count 4 waits 2 s, and from Count 9 on the exponent stops at 6, so
// 64 is capped to 60. The wait is counted from the last failure.
int TWebSessions::LoginWait(const QString& Peer) {
    std::lock_guard lock(FLock);
    const auto i = FFailures.constFind(Peer);
    if (i == FFailures.cend() || i->Count < FreeFailures)
        return 0;
    // 1, 2, 4 ... seconds after the last failure, at most a minute.
    const int wait = std::min(LongestWaitSeconds, 1 << std::min(i->Count - FreeFailures, 6));
    const qint64 passed = i->Last.secsTo(CurrentDateTime());
    return passed >= wait ? 0 : static_cast<int>(wait - passed);
}

int TWebSessions::LoginFailed(const QString& Peer) {
    std::lock_guard lock(FLock);
    // Past 10000 addresses the whole table is cleared, which bounds memory but also resets every
    // address's count.
    if (FFailures.size() > 10000)
        FFailures.clear();
    TFailures& f = FFailures[Peer];
    ++f.Count;
    f.Last = CurrentDateTime();
    return f.Count;
}

void TWebSessions::LoginSucceeded(const QString& Peer) {
    std::lock_guard lock(FLock);
    FFailures.remove(Peer);
}
