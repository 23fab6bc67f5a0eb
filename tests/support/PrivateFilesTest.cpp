// The settings file holds the database password: it, the user's data folder and the log are for
// their owner only, whatever the umask and whatever an earlier version left behind.
#include "DataFolder.h"
#include "MyConfigFile.h"
#include "RegisterList.h"
#include "VekLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Permission bits of a path (not following a link), -1 when it is missing.
int ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void Touch(const QString& path, int mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Config/>");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The umask most systems have; files made without a mode of their own would be 0644.
class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedMask = ::umask(022);
        ASSERT_TRUE(FDir.isValid());
        SetDataDirOverride(FDir.path());
    }
    void TearDown() override {
        SetDataDirOverride(QString());
        ::umask(FSavedMask);
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
    mode_t FSavedMask = 022;
};

struct TModeCase {
    const char* Name;
    int Before; // -1: no file yet
    int After;
};

TEST_F(PrivateFiles, TheSettingsFileIsForItsOwnerOnly) {
    const TModeCase cases[] = {
        {"new file", -1, 0600},
        {"left open to everyone", 0644, 0600},
        {"open to the group", 0660, 0600},
        {"stricter: read-only for the owner", 0400, 0400},
        {"already private", 0600, 0600},
    };
    for (const TModeCase& c : cases) {
        const QString path = Path(QStringLiteral("%1.cfg").arg(c.Name));
        if (c.Before >= 0)
            Touch(path, c.Before);
        TMyConfigFile cfg;
        cfg.WriteString(QStringLiteral("DBPassword"), QStringLiteral("secret"));
        ASSERT_EQ(cfg.SaveConfig(path), 0) << c.Name << ": " << cfg.ErrorText().toStdString();
        EXPECT_EQ(ModeOf(path), c.After) << c.Name;
    }
}

TEST_F(PrivateFiles, TheUsersDataFolderIsForItsOwnerOnly) {
    struct TFolderCase {
        const char* Name;
        int Before; // -1: not there yet
        int After;
    };
    const TFolderCase cases[] = {
        {"new", -1, 0700},
        {"left open to everyone", 0755, 0700},
        {"open to the group", 0770, 0700},
        {"already private", 0700, 0700},
    };
    QFile blocker(Path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritableProgramDir = blocker.fileName() + QStringLiteral("/bin");
    for (const TFolderCase& c : cases) {
        const QString parent = Path(QString::fromUtf8(c.Name));
        const QString user = parent + QStringLiteral("/share/TalvoraZevo");
        if (c.Before >= 0) {
            ASSERT_TRUE(QDir().mkpath(user));
            ASSERT_EQ(::chmod(QFile::encodeName(user).constData(), mode_t(c.Before)), 0);
        }
        EXPECT_EQ(ChooseDataDir(unwritableProgramDir, user), user) << c.Name;
        EXPECT_EQ(ModeOf(user), c.After) << c.Name;
        if (c.Before < 0) {
            EXPECT_EQ(ModeOf(parent + QStringLiteral("/share")), 0700) << "every folder made on the way";
        }
    }
    // The program's own folder, when it takes the files, is not changed.
    const QString program = Path(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    EXPECT_EQ(ChooseDataDir(program, Path(QStringLiteral("unused"))), program);
    EXPECT_EQ(ModeOf(program), 0755);
}

TEST_F(PrivateFiles, TheLogAndItsFoldersAreForTheirOwnerOnly) {
    TVekLogFile dated;
    dated.SetFileNamePrefix(QStringLiteral("zizuda"));
    dated.OpenLogFile(false);
    dated.AddToConsole(QStringLiteral("Запуск"));
    dated.CloseLogFile();
    EXPECT_EQ(ModeOf(dated.FileName()), 0600);
    for (QDir folder = QFileInfo(dated.FileName()).dir(); folder.path() != FDir.path(); folder.cdUp())
        EXPECT_EQ(ModeOf(folder.path()), 0700) << folder.path().toStdString();

    // A log an earlier version left open to everyone is narrowed when it is appended to.
    const QString old = Path(QStringLiteral("old.log"));
    Touch(old, 0644);
    TVekLogFile simple;
    simple.SetFileNamePrefix(QStringLiteral("old"));
    simple.SetLogFileDir(FDir.path());
    simple.OpenLogFile(true);
    simple.CloseLogFile();
    EXPECT_EQ(ModeOf(old), 0600);
}

TEST_F(PrivateFiles, TheRegistersStateAndItsFolderAreForTheirOwnerOnly) {
    TRegisterState state;
    state.Serial = QStringLiteral("ТЗ00000001");
    ASSERT_TRUE(WriteRegisterState(FDir.path(), QStringLiteral("Касса 1"), state));
    const QString folder = Path(QStringLiteral("Registers"));
    EXPECT_EQ(ModeOf(folder), 0700);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ModeOf(QDir(folder).filePath(files[0])), 0600);
}

} // namespace
