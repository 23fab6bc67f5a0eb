// The choice of the database file and its connection settings at start-up.
#include "DatabaseStartup.h"

#include "EDatabaseError.h"
#include "MyConfigFile.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each test gets its own temporary root holding a "program" folder and a "userdata" folder, so
// candidate paths differ per test and no database file outlives it.
class DatabaseStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        FExe = FRoot.filePath(QStringLiteral("program"));
        FData = FRoot.filePath(QStringLiteral("userdata"));
        ASSERT_TRUE(QDir().mkpath(FExe));
        ASSERT_TRUE(QDir().mkpath(FData));
    }
    // A database file made with the schema, with one article to tell it from the others.
    void MakeDatabase(const QString& path, const QString& name) {
        // The folder is made first because the file may lie in a "Data" folder that does not exist
        // yet.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        CreateDatabaseFile(path);
        TMyDB db(QString(), path, QString(), QString());
        TMyQuery q(&db);
        // The single article's name marks which of several database files was opened.
        q.ExecuteSQL(QStringLiteral("insert into articles (code, name) values (1, ?)"), {name});
    }
    static QString ArticleName(const QString& path) {
        TMyDB db(QString(), path, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select name from articles"));
        // An empty string means the file holds the schema but no article.
        return q.Eof() ? QString() : q.FieldByName(QStringLiteral("NAME")).AsString();
    }

    QTemporaryDir FRoot;
    QString FExe, FData;
};

} // namespace

TEST_F(DatabaseStartupTest, FileBesideTheProgramWinsOverTheDataFolders) {
    const QString beside = FExe + QStringLiteral("/TvDB.FDB");
    const QString exeData = FExe + QStringLiteral("/Data/TvDB.FDB");
    const QString userData = FData + QStringLiteral("/Data/TvDB.FDB");
    // The candidates come in order of preference: beside the program, then the program's Data
    // folder, then the user data folder's Data folder.
    EXPECT_EQ(DatabaseFileCandidates(FExe, FData), (QStringList{beside, exeData, userData}));
    // When the data folder is the program's folder, its "Data" is looked at once.
    EXPECT_EQ(DatabaseFileCandidates(FExe, FExe), (QStringList{beside, exeData}));

    // Files are made from the least preferred upwards, so each new one must take over the answer.
    MakeDatabase(userData, QStringLiteral("user"));
    EXPECT_EQ(FindDatabaseFile(FExe, FData), userData);
    MakeDatabase(exeData, QStringLiteral("data"));
    EXPECT_EQ(FindDatabaseFile(FExe, FData), exeData);
    MakeDatabase(beside, QStringLiteral("beside"));
    EXPECT_EQ(FindDatabaseFile(FExe, FData), beside);

    TDatabaseChoice choice;
    PrepareDatabase(FExe, FData, TDBConnectionSettings(), choice);
    EXPECT_EQ(choice.Path, beside);
    EXPECT_EQ(choice.Action, TDatabaseFileAction::dfOpened);
    EXPECT_EQ(ArticleName(choice.Path), QStringLiteral("beside"));
    // The embedded engine opens the file itself: no server.
    EXPECT_EQ(choice.Address().Name, beside);
    EXPECT_EQ(choice.Address().Server, QString());
}

TEST_F(DatabaseStartupTest, NoFileAnywhereCreatesOneInTheDataFolder) {
    EXPECT_EQ(FindDatabaseFile(FExe, FData), QString());
    TDatabaseChoice choice;
    // With nothing found, the file is created in the user data folder's Data folder, and that
    // folder is created along the way.
    PrepareDatabase(FExe, FData, TDBConnectionSettings(), choice);
    EXPECT_EQ(choice.Path, FData + QStringLiteral("/Data/TvDB.FDB"));
    EXPECT_EQ(choice.Action, TDatabaseFileAction::dfCreated);
    EXPECT_TRUE(choice.IsEmbedded());
    EXPECT_EQ(ArticleName(choice.Path), QString()); // the schema is there, the tables are empty
    EXPECT_EQ(choice.Address().Name, choice.Path);

    // The next start finds it.
    TDatabaseChoice again;
    PrepareDatabase(FExe, FData, TDBConnectionSettings(), again);
    EXPECT_EQ(again.Path, choice.Path);
    EXPECT_EQ(again.Action, TDatabaseFileAction::dfOpened);
}

TEST_F(DatabaseStartupTest, TheNewDatabaseAndItsFolderAreForTheirOwnerOnly) {
    // Under a umask of 002 new files would be group-readable and group-writable, so the modes
    // checked below can only come from the program itself. The old mask is restored before any
    // assertion can end the test.
    const mode_t mask = ::umask(002);
    TDatabaseChoice choice;
    PrepareDatabase(FExe, FData, TDBConnectionSettings(), choice);
    ::umask(mask);
    ASSERT_EQ(choice.Action, TDatabaseFileAction::dfCreated);
    for (const auto& [path, mode] : {std::pair{FData + QStringLiteral("/Data"), 0700}, {choice.Path, 0600}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
        // st_mode.
        EXPECT_EQ(st.st_mode & 07777, mode_t(mode)) << path.toStdString();
    }
    EXPECT_EQ(ArticleName(choice.Path), QString()); // and the program still opens it
}

TEST_F(DatabaseStartupTest, AGivenFileMustExistAndABrokenOneRaises) {
    TDatabaseChoice choice;
    const QString missing = FData + QStringLiteral("/nothing.FDB");
    // A given path is neither replaced by another candidate nor created. The call raises and
    // leaves the path in the choice so the message can name it.
    EXPECT_THROW(PrepareGivenDatabase(missing, TDBConnectionSettings(), choice), EDatabaseError);
    EXPECT_EQ(choice.Path, missing);
    EXPECT_FALSE(QFile::exists(missing));

    // Any file beside the program wins, so a file that is not a database is still chosen, and
    // opening it is what fails.
    const QString broken = FExe + QStringLiteral("/TvDB.FDB");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database");
    }
    TDatabaseChoice start;
    EXPECT_THROW(PrepareDatabase(FExe, FData, TDBConnectionSettings(), start), EDatabaseError);
    EXPECT_EQ(start.Path, broken);
    // The advice starts with the caller's heading, then a blank line, then text naming the file
    // that failed.
    const QString advice = DatabaseStartupAdvice(QStringLiteral("Ошибка"), start, QStringLiteral("x.cfg"));
    EXPECT_TRUE(advice.startsWith(QStringLiteral("Ошибка\n\n")));
    EXPECT_TRUE(advice.contains(broken));
}

TEST_F(DatabaseStartupTest, SettingsChooseEmbeddedOrServer) {
    const struct {
        const char* xml;
        TDBMode mode;
        QString serverName;
        QString user;
        QString password;
    } cases[] = {
        {"<Config/>", TDBMode::dmEmbedded, QString(), QStringLiteral("SYSDBA"), QStringLiteral("sqlpwd741")},
        {"<Config><DBServer> </DBServer></Config>", TDBMode::dmEmbedded, QString(), QStringLiteral("SYSDBA"),
         QStringLiteral("sqlpwd741")},
        {"<Config><DBServer>127.0.0.1</DBServer></Config>", TDBMode::dmServer, QStringLiteral("127.0.0.1"),
         QStringLiteral("SYSDBA"), QStringLiteral("sqlpwd741")},
        {"<Config><dbserver>db.local</dbserver><DBPort>3051</DBPort><DBUser>SHOP</DBUser>"
         "<DBPassword>secret</DBPassword></Config>",
         TDBMode::dmServer, QStringLiteral("db.local/3051"), QStringLiteral("SHOP"), QStringLiteral("secret")},
    };
    for (const auto& c : cases) {
        const QString path = FRoot.filePath(QStringLiteral("settings.cfg"));
        QFile f(path);
        // Truncate stops the shorter text of a later case from leaving the tail of an earlier case
        // in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        f.close();
        TMyConfigFile cfg;
        // LoadConfig returns 0 when the file was read.
        ASSERT_EQ(cfg.LoadConfig(path), 0);
        const TDBConnectionSettings s = ReadDBConnectionSettings(cfg);
        EXPECT_EQ(s.Mode, c.mode) << c.xml;
        EXPECT_EQ(s.ServerName(), c.serverName) << c.xml;
        EXPECT_EQ(s.User, c.user) << c.xml;
        EXPECT_EQ(s.Password, c.password) << c.xml;
    }
}
