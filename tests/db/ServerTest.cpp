// The layer against a real Firebird server on loopback. scripts/test.sh starts the server and names
// it in TZ_TEST_FB_SERVER ("host/port"); without that variable the test is skipped.
#include "DatabaseFile.h"
#include "DbTestSupport.h"
#include "TMyQuery.h"
#include "TMyTable.h"

#include <QDir>
#include <QUuid>

TEST(DbServerTest, StoresAndReadsRowsThroughTheServer) {
    const QByteArray server = qgetenv("TZ_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "TZ_TEST_FB_SERVER is not set: no Firebird server to test against (scripts/test.sh starts one)";
    const QString dir = QString::fromLocal8Bit(qgetenv("TZ_TEST_FB_DIR"));
    ASSERT_FALSE(dir.isEmpty()) << "TZ_TEST_FB_DIR names the folder the server may create files in";
    TDBConnectionSettings settings;
    settings.Mode = TDBMode::dmServer;
    const QString hostPort = QString::fromLocal8Bit(server);
    // A value such as "localhost/3050" gives Server "localhost" and Port 3050; with no '/' the
    // second section is empty and toInt() yields 0.
    settings.Server = hostPort.section(QLatin1Char('/'), 0, 0);
    settings.Port = hostPort.section(QLatin1Char('/'), 1, 1).toInt();
    if (qEnvironmentVariableIsSet("TZ_TEST_FB_PASSWORD"))
        settings.Password = qEnvironmentVariable("TZ_TEST_FB_PASSWORD");
    // A fresh UUID names the database, so repeated runs against the same folder never find an
    // existing file.
    const QString path =
        QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".fdb"));
    // The database has to exist before the block below opens it and writes into Articles.
    CreateDatabaseFile(path, settings);
    {
        // The block ends the lifetimes of db, q and t before the wrong-password attempt and before
        // the file is removed.
        TMyDB db(settings.ServerName(), path, settings.User, settings.Password);
        EXPECT_FALSE(db.IsEmbedded());
        TMyQuery q(&db);
        // UPDATE OR INSERT ... MATCHING (CODE) writes codes 1 to 50 with price code * 1.25, so
        // code 7 carries 8.75, the value checked below.
        for (int code = 1; code <= 50; ++code)
            q.ExecuteSQL(
                QStringLiteral("UPDATE OR INSERT INTO Articles (CODE, NAME, PRICE) VALUES (?, ?, ?) MATCHING (CODE)"),
                {code, QStringLiteral("Товар %1").arg(code), code * 1.25});
        TMyTable t(&db, QStringLiteral("ARTICLES"));
        // Of the 50 names only code 7's equals this text, so the filter must yield exactly one
        // record.
        t.UseFieldCondition(QStringLiteral("NAME"), QStringLiteral("Товар 7"));
        t.Open();
        ASSERT_EQ(t.RecordCount(), 1u);
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE")).AsFloat(), 8.75);
        q.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
        // A count of 50 shows that every one of the loop's statements reached the server.
        EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("N")), 50);
    }
    // A wrong password is one clear error naming the server.
    try {
        // The constructor is expected to throw EDatabaseError; FAIL() runs only if the connection
        // succeeds.
        TMyDB db(settings.ServerName(), path, settings.User, QStringLiteral("wrong-password"));
        FAIL() << "connected with a wrong password";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(settings.ServerName())) << e.what();
        // The password itself must not be echoed into the text shown to the user.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("wrong-password")));
    }
    // The server created the file in TZ_TEST_FB_DIR, so it is deleted here, after both connections
    // are gone.
    QFile::remove(path);
}

TEST(DbServerTest, NoServerListeningIsOneClearError) {
    // A loopback port nothing listens on.
    TDBConnectionSettings settings;
    settings.Mode = TDBMode::dmServer;
    settings.Port = 1; // privileged and unused
    try {
        TMyDB db(settings.ServerName(), QStringLiteral("/tmp/none.fdb"), QString(), QString());
        FAIL() << "connected to a closed port";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1/1"))) << e.what();
        // The settings to look at and what to check, in plain words; not the engine's socket text.
        for (const char* words : {"не отвечает", "DBServer", "DBPort", "сервер Firebird запущен"})
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(words))) << words << ": " << e.what();
        // The engine's own socket text must not leak through into the message.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("network request"), Qt::CaseInsensitive)) << e.what();
    }
}
