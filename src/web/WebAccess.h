// Who may look at the web view: the owner's password (a salted, slow hash in a file only the
// owner reads), one-time login links that the window and the command line make and the server
// exchanges for a session, the sessions themselves, and the slowing down of repeated failed logins.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>

// How long a login link stays usable.
inline constexpr int LoginLinkSeconds = 10 * 60;
// How long a session lasts.
inline constexpr int SessionSeconds = 12 * 60 * 60;
// The session cookie's name.
inline constexpr char SessionCookieName[] = "tzsession";

namespace webaccess {
// The files in the data folder: the password's hash and the login links not yet used.
QString PasswordFileName(const QString& DataDir);
QString LoginTokenFileName(const QString& DataDir);

// Stores the password's salted hash (PBKDF2) for the owner only; false with Error when it cannot.
bool SetPassword(const QString& DataDir, const QString& Password, QString* Error = nullptr);
// Why a password cannot be used; empty when it can.
QString PasswordProblem(const QString& Password);
bool PasswordSet(const QString& DataDir);
// True when Password is the one stored.
bool CheckPassword(const QString& DataDir, const QString& Password);

// A new one-time login token, kept in the data folder until it is used or too old; empty with
// Error when it could not be kept.
QString NewLoginToken(const QString& DataDir, QString* Error = nullptr);
// True once for a token made within LoginLinkSeconds; the token is used up either way.
bool UseLoginToken(const QString& DataDir, const QString& Token);
} // namespace webaccess

// The sessions of one running server and the failed logins per address. From any thread.
class TWebSessions {
public:
    // A new session; its value goes into the cookie.
    QString Open();
    bool Valid(const QString& Value);
    void Close(const QString& Value);

    // Seconds a login from Peer must still wait; 0 when it may try now.
    int LoginWait(const QString& Peer);
    // Counts a failed login; returns how many failed in a row from that address.
    int LoginFailed(const QString& Peer);
    void LoginSucceeded(const QString& Peer);

private:
    struct TFailures {
        int Count = 0;
        QDateTime Last;
    };
    std::mutex FLock;
    QHash<QString, QDateTime> FSessions; // value -> end of the session
    QHash<QString, TFailures> FFailures; // address -> failed logins in a row
};
