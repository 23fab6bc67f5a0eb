// The web view's access files and sessions in process, with the program's clock fixed: a password
// kept as a salted hash for the owner alone, login links good once and for ten minutes, sessions
// that end, and failed logins that make the next try wait.
#include "WebAccess.h"
#include "Clock.h"
#include "WebFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WebAccess, PasswordIsKeptAsASaltedHashForTheOwnerAlone) {
    QTemporaryDir dir;
    EXPECT_FALSE(webaccess::PasswordSet(dir.path()));
    EXPECT_FALSE(webaccess::CheckPassword(dir.path(), QStringLiteral("anything")));
    QString error;
    EXPECT_FALSE(webaccess::SetPassword(dir.path(), QStringLiteral("short"), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(webaccess::SetPassword(dir.path(), QStringLiteral("пароль магазина"), &error)) << error.toStdString();
    const QString file = webaccess::PasswordFileName(dir.path());
    EXPECT_TRUE(OwnerOnly(file));
    EXPECT_TRUE(webaccess::CheckPassword(dir.path(), QStringLiteral("пароль магазина")));
    for (const char* wrong : {"", "пароль магазина ", "Пароль магазина", "пароль"})
        EXPECT_FALSE(webaccess::CheckPassword(dir.path(), QString::fromUtf8(wrong))) << wrong;
    // The same password stored again gets a salt of its own.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    ASSERT_TRUE(webaccess::SetPassword(dir.path(), QStringLiteral("пароль магазина")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll(), first);
}

TEST(WebAccess, LoginLinksAreGoodOnceAndForTenMinutes) {
    QTemporaryDir dir;
    TFixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    const QString a = webaccess::NewLoginToken(dir.path());
    const QString b = webaccess::NewLoginToken(dir.path());
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(OwnerOnly(webaccess::LoginTokenFileName(dir.path())));
    EXPECT_TRUE(webaccess::UseLoginToken(dir.path(), a));
    EXPECT_FALSE(webaccess::UseLoginToken(dir.path(), a)) << "a used link";
    EXPECT_FALSE(webaccess::UseLoginToken(dir.path(), QStringLiteral("made-up")));
    EXPECT_FALSE(webaccess::UseLoginToken(dir.path(), QString()));
    // b is ten minutes old: still good; c, ten minutes and a second: not.
    const QString c = webaccess::NewLoginToken(dir.path());
    clock.SetNow(QDateTime(QDate(2024, 3, 5), QTime(10, 10)));
    EXPECT_TRUE(webaccess::UseLoginToken(dir.path(), b));
    clock.SetNow(QDateTime(QDate(2024, 3, 5), QTime(10, 10, 1)));
    EXPECT_FALSE(webaccess::UseLoginToken(dir.path(), c));
    // The file keeps no token that can no longer be used.
    QFile f(webaccess::LoginTokenFileName(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().isEmpty());
}

TEST(WebAccess, SessionsEndAndFailedLoginsWait) {
    TFixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    TWebSessions sessions;
    const QString s = sessions.Open();
    EXPECT_TRUE(sessions.Valid(s));
    EXPECT_FALSE(sessions.Valid(s + u'x'));
    EXPECT_FALSE(sessions.Valid(QString()));
    clock.SetNow(clock.Now().addSecs(SessionSeconds + 1));
    EXPECT_FALSE(sessions.Valid(s));

    const QString peer = QStringLiteral("192.0.2.7");
    // Three failures in a row are free; then each further try waits 1, 2, 4 ... seconds, at most a minute.
    const struct {
        int Failures;
        int Wait;
    } waits[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {8, 32}, {9, 60}, {20, 60}};
    int failed = 0;
    for (const auto& w : waits) {
        while (failed < w.Failures)
            failed = sessions.LoginFailed(peer);
        EXPECT_EQ(sessions.LoginWait(peer), w.Wait) << w.Failures;
    }
    EXPECT_EQ(sessions.LoginWait(QStringLiteral("192.0.2.8")), 0) << "another address";
    clock.SetNow(clock.Now().addSecs(60));
    EXPECT_EQ(sessions.LoginWait(peer), 0);
    sessions.LoginSucceeded(peer);
    EXPECT_EQ(sessions.LoginFailed(peer), 1);
}
