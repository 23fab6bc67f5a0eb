/*
 * Runs the built program as a separate process from a temporary folder, with Qt's offscreen
 * platform, and checks it from the outside through its log, its exit status, its output and the
 * files it leaves. Each test gets a fresh copy of the program, the simulator program beside it,
 * and a settings file naming 127.0.0.1. StartAndWait polls the day's log until an expected line
 * appears, and StopCleanly then ends the process with a terminate request, expecting a normal exit
 * with code 0. The demonstration tests also follow the simulator process, whose pid and port are
 * read from the log, until it is gone.
 */
#include "Clock.h"
#include "RecordingNotifier.h"
#include "ServiceInsides.h"
#include "Talvora25Ecr.h"
#include "TestDirs.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The real program, copied into a folder of its own so that its logs, settings and database land there.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = FDir.filePath(QStringLiteral("talvora-zevo"));
        // The program and simulator paths come from the build as the macros TZ_PROGRAM_FILE and
        // TZ_REGSIM_FILE.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_PROGRAM_FILE), FProgram));
        // The demonstration's simulator is installed beside the program.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_REGSIM_FILE), FDir.filePath(QStringLiteral("regsim"))));
        WriteSettings("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n</Config>\n");
        QProcessEnvironment env = testdirs::ProgramEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
    }
    void TearDown() override {
        // A test that fails mid-way can leave the process running; it is killed here so it cannot
        // outlive the temporary folder.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    void WriteSettings(const QByteArray& xml) {
        QFile cfg(SettingsPath());
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(xml);
    }
    QString SettingsPath() const { return FDir.filePath(QStringLiteral("talvora-zevo.cfg")); }
    QString LogPath() const {
        // The path depends on today's date: 5 March 2024 gives Logs/2024/03/zizuda05032024.log.
        const QDate today = CurrentDateTime().date();
        return FDir.filePath(
            QStringLiteral("Logs/%1/zizuda%2.log")
                .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy"))));
    }
    QString LogText() const {
        QFile f(LogPath());
        // The log is decoded from Windows-1251. A missing log reads as empty, so the waiting loop
        // keeps polling until the program creates it.
        return f.open(QIODevice::ReadOnly) ? win1251::Decode(f.readAll()) : QString();
    }
    // Starts the program and waits until its window has started (its log names the database
    // or the demonstration); it then waits for the user.
    void StartAndWait(const QStringList& args, const QString& logged) {
        FProcess.start(FProgram, args);
        ASSERT_TRUE(FProcess.waitForStarted());
        // The wait is at most 600 × 50 ms, about 30 s, and stops early if the process exits.
        for (int i = 0; i < 600 && !LogText().contains(logged) && FProcess.state() == QProcess::Running; ++i)
            QThread::msleep(50);
        ASSERT_TRUE(LogText().contains(logged)) << FProcess.readAllStandardError().toStdString();
        // The short pause then checks that the program did not quit just after writing the line.
        QThread::msleep(200);
        EXPECT_EQ(FProcess.state(), QProcess::Running);
    }
    void StopCleanly() {
        // On Unix terminate() sends SIGTERM, so a normal exit with code 0 means the program
        // handled the signal itself.
        FProcess.terminate();
        ASSERT_TRUE(FProcess.waitForFinished(30000));
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(FProcess.exitCode(), 0) << FProcess.readAllStandardError().toStdString();
    }

    QTemporaryDir FDir;
    QString FProgram;
    QProcess FProcess;
};

} // namespace

TEST_F(Program, StartsAndStopsCleanlySavingItsSettings) {
    StartAndWait({QStringLiteral("-qa42")}, QStringLiteral("База данных: "));
    // The settings are deleted while the program runs, so finding them afterwards proves they were
    // written on the way out.
    QFile::remove(SettingsPath());
    StopCleanly();

    QFile cfg(SettingsPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("<IP>127.0.0.1</IP>"));
    EXPECT_TRUE(QFile::exists(FDir.filePath(QStringLiteral("Data/TvDB.FDB"))));
}

// Permission bits of a path, -1 when it is missing.
static int ModeOf(const QString& path) {
    // lstat reports a symlink itself, not its target. The mask keeps the permission, setuid,
    // setgid and sticky bits: mode 0100600 of a regular file gives 0600.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A message the window shows at start waits for an answer in a loop of its own; SIGTERM ends the
// program all the same, the ordinary way. What it made is its owner's only.
TEST_F(Program, EndsOnSigtermWhileAMessageWaitsForAnAnswer) {
    const struct {
        const char* Name;
        QByteArray Settings;
        QString Logged; // written to the log just before the message is shown
    } cases[] = {
        {"the settings cannot be read", "<Config><IP>127.0.0.1</IP>",
         QStringLiteral("прежний файл сохранён рядом под именем «talvora-zevo.cfg.unreadable»")},
        {"register names repeated",
         "<Config><Registers><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6001\"/>"
         "<Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6002\"/></Registers></Config>",
         QStringLiteral("В файле настроек ЭККА с названием \"K1\" записан 2 раза")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSettings(c.Settings);
        StartAndWait({}, c.Logged);
        StopCleanly();
        // The log file is shared by both cases on the same day, but each message is distinct, so a
        // count of 1 shows it was written once.
        EXPECT_EQ(LogText().count(c.Logged), 1) << "told once";
    }
    EXPECT_EQ(QFile(SettingsPath() + QStringLiteral(".unreadable")).size(), qint64(cases[0].Settings.size()));
    // Every file the program made is 0600 and every folder 0700.
    for (const auto& [path, mode] : {std::pair{SettingsPath(), 0600},
                                     {SettingsPath() + QStringLiteral(".unreadable"), 0600},
                                     {FDir.filePath(QStringLiteral("Data")), 0700},
                                     {FDir.filePath(QStringLiteral("Data/TvDB.FDB")), 0600},
                                     {FDir.filePath(QStringLiteral("Logs")), 0700},
                                     {LogPath(), 0600}})
        EXPECT_EQ(ModeOf(path), mode) << path.toStdString();
}

// A process that has ended (or only waits to be reaped) no longer runs.
bool ProcessRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the command name in parentheses. The name may itself hold ')', so the last
    // one is used, and close + 2 skips ") ". A missing /proc entry or the zombie state "Z" both
    // count as not running.
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

bool WaitUntilGone(qint64 pid) {
    // This waits at most 200 × 50 ms, about 10 s.
    for (int i = 0; i < 200 && ProcessRuns(pid); ++i)
        QThread::msleep(50);
    return !ProcessRuns(pid);
}

TEST_F(Program, DemoRunsTheSimulatorProgramWithArticlesThatEndsWithTheWindow) {
    // A non-loopback register address that the demonstration must not write over, as checked at
    // the end.
    WriteSettings("<Config><IP>192.0.2.13</IP></Config>");
    StartAndWait({QStringLiteral("--demo")}, QStringLiteral("Демонстрация: симулятор ЭККА на 127.0.0.1:"));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("на 127\\.0\\.0\\.1:(\\d+)")).match(LogText());
    ASSERT_TRUE(m.hasMatch());
    const QRegularExpressionMatch pidMatch = QRegularExpression(QStringLiteral("процесс (\\d+)")).match(LogText());
    ASSERT_TRUE(pidMatch.hasMatch());
    const qint64 simulator = pidMatch.captured(1).toLongLong();
    EXPECT_TRUE(ProcessRuns(simulator));
    EXPECT_NE(simulator, FProcess.processId());

    // The simulator answers as a register would, with a filled article table.
    TRecordingNotifier notes;
    {
        TTvRROInit service(notes);
        service.SetIPAdress(QStringLiteral("127.0.0.1"));
        service.SetPort(m.captured(1));
        ASSERT_TRUE(service.Connect()) << notes.Messages.join(u'\n').toStdString();
        EXPECT_EQ(service.CashSerialText().size(), 10);
        TTalvora25Ecr& ecr = TServiceInsides::Ecr(service);
        QStringList names;
        int barcodes = 0;
        // Reading stops at the first non-zero result. The limit of 1000 names keeps a reader that
        // never ends from hanging the test.
        for (int32_t r = ecr.ReadFirstArticle(); r == 0 && names.size() < 1000; r = ecr.ReadNextArticle()) {
            names << ecr.ArticleRec().Name;
            barcodes += ecr.ArticleRec().Barcodes[0].isEmpty() ? 0 : 1;
        }
        EXPECT_EQ(names.size(), 50);
        EXPECT_EQ(barcodes, 50);
        EXPECT_TRUE(names.value(0).contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))))
            << names.value(0).toStdString();
        service.Disconnect();
    }
    StopCleanly();

    // Gone with the window; and the user's register address is kept.
    EXPECT_TRUE(WaitUntilGone(simulator));
    TTvRROInit service(notes);
    // The short timeout keeps the failed connection below from waiting long once the simulator's
    // port is closed.
    TServiceInsides::Ecr(service).SetWaitTimeout(1000);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(m.captured(1));
    EXPECT_FALSE(service.Connect());
    QFile cfg(SettingsPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("<IP>192.0.2.13</IP>"));
}

TEST_F(Program, DemoSimulatorEndsWhenTheWindowDies) {
    StartAndWait({QStringLiteral("--demo")}, QStringLiteral("Демонстрация: симулятор ЭККА на 127.0.0.1:"));
    const QRegularExpressionMatch pidMatch = QRegularExpression(QStringLiteral("процесс (\\d+)")).match(LogText());
    ASSERT_TRUE(pidMatch.hasMatch());
    const qint64 simulator = pidMatch.captured(1).toLongLong();
    ASSERT_TRUE(ProcessRuns(simulator));
    FProcess.kill(); // SIGKILL: the window cannot stop it itself
    ASSERT_TRUE(FProcess.waitForFinished(30000));
    EXPECT_TRUE(WaitUntilGone(simulator));
}

TEST_F(Program, DemoWithoutTheSimulatorProgramSaysSo) {
    // Without the simulator program the demonstration fails at once with exit code 1, so
    // waitForFinished is used instead of StartAndWait.
    ASSERT_TRUE(QFile::remove(FDir.filePath(QStringLiteral("regsim"))));
    FProcess.start(FProgram, {QStringLiteral("--demo")});
    ASSERT_TRUE(FProcess.waitForFinished(30000));
    EXPECT_EQ(FProcess.exitCode(), 1);
    EXPECT_TRUE(FProcess.readAllStandardError().contains("regsim")) << "names the missing program";
}

TEST_F(Program, HelpAndVersionAnswerWithoutStartingAnything) {
    // Hidden entries are included, so any file the answers create would change the listing.
    const QStringList before = QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const struct {
        QStringList Args;
        QString Expected; // a line the answer holds
    } cases[] = {
        {{QStringLiteral("--help")}, QStringLiteral("--demo")},
        {{QStringLiteral("-h")}, QStringLiteral("--version")},
        {{QStringLiteral("--demo"), QStringLiteral("--help")}, QStringLiteral("Использование: talvora-zevo")},
        {{QStringLiteral("--version")}, QStringLiteral("talvora-zevo ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        FProcess.start(FProgram, c.Args);
        ASSERT_TRUE(FProcess.waitForFinished(30000));
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(FProcess.exitCode(), 0);
        const QString out = QString::fromUtf8(FProcess.readAllStandardOutput());
        EXPECT_TRUE(out.contains(c.Expected)) << out.toStdString();
        EXPECT_TRUE(out.endsWith(u'\n'));
    }
    // No data folder, log, database or settings were made or rewritten.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QFile cfg(SettingsPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // The settings must be byte for byte what SetUp wrote, encoding line included, proving they
    // were not rewritten.
    EXPECT_EQ(cfg.readAll(),
              QByteArray("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n</Config>\n"));
}
