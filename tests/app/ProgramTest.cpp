#include "Clock.h"
#include "RecordingNotifier.h"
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

namespace {

// The real program, copied into a folder of its own so that its logs, settings and database land there.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = FDir.filePath(QStringLiteral("talvora-zevo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_PROGRAM_FILE), FProgram));
        WriteSettings("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n</Config>\n");
        QProcessEnvironment env = testdirs::ProgramEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
    }
    void TearDown() override {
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
        const QDate today = CurrentDateTime().date();
        return FDir.filePath(
            QStringLiteral("Logs/%1/zizuda%2.log")
                .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy"))));
    }
    QString LogText() const {
        QFile f(LogPath());
        return f.open(QIODevice::ReadOnly) ? win1251::Decode(f.readAll()) : QString();
    }
    // Starts the program and waits until its window has started (its log names the database
    // or the demonstration); it then waits for the user.
    void StartAndWait(const QStringList& args, const QString& logged) {
        FProcess.start(FProgram, args);
        ASSERT_TRUE(FProcess.waitForStarted());
        for (int i = 0; i < 600 && !LogText().contains(logged) && FProcess.state() == QProcess::Running; ++i)
            QThread::msleep(50);
        ASSERT_TRUE(LogText().contains(logged)) << FProcess.readAllStandardError().toStdString();
        QThread::msleep(200);
        EXPECT_EQ(FProcess.state(), QProcess::Running);
    }
    void StopCleanly() {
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
    QFile::remove(SettingsPath());
    StopCleanly();

    QFile cfg(SettingsPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("<IP>127.0.0.1</IP>"));
    EXPECT_TRUE(QFile::exists(FDir.filePath(QStringLiteral("Data/TvDB.FDB"))));
}

TEST_F(Program, DemoRunsASimulatorThatEndsWithTheWindow) {
    WriteSettings("<Config><IP>192.0.2.13</IP></Config>");
    StartAndWait({QStringLiteral("--demo")}, QStringLiteral("Демонстрация: симулятор ЭККА на 127.0.0.1:"));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("на 127\\.0\\.0\\.1:(\\d+)")).match(LogText());
    ASSERT_TRUE(m.hasMatch());

    // The simulator answers as a register would.
    TRecordingNotifier notes;
    {
        TTvRROInit service(notes);
        service.SetIPAdress(QStringLiteral("127.0.0.1"));
        service.SetPort(m.captured(1));
        EXPECT_TRUE(service.Connect()) << notes.Messages.join(u'\n').toStdString();
        EXPECT_EQ(service.CashSerialText().size(), 10);
        service.Disconnect();
    }
    StopCleanly();

    // Gone with the window; and the user's register address is kept.
    TTvRROInit service(notes);
    service.Ecr()->SetWaitTimeout(1000);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(m.captured(1));
    EXPECT_FALSE(service.Connect());
    QFile cfg(SettingsPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("<IP>192.0.2.13</IP>"));
}
