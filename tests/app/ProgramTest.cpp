#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// The real program, copied into a folder of its own so that its logs and settings land there.
TEST(Program, StartsAndStopsCleanlySavingItsSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("talvora-zevo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_PROGRAM_FILE), program));
    {
        QFile cfg(dir.filePath(QStringLiteral("talvora-zevo.cfg")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n</Config>\n");
    }

    QProcess process;
    process.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }());
    process.start(program, {QStringLiteral("-qa42")});
    ASSERT_TRUE(process.waitForStarted());

    // The window has started once its log exists; it then waits for the user.
    const QDate today = CurrentDateTime().date();
    const QString log =
        dir.filePath(QStringLiteral("Logs/%1/zizuda%2.log")
                         .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy"))));
    for (int i = 0; i < 600 && !QFile::exists(log) && process.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(log)) << process.readAllStandardError().toStdString();
    QThread::msleep(200);
    EXPECT_EQ(process.state(), QProcess::Running);
    QFile::remove(dir.filePath(QStringLiteral("talvora-zevo.cfg")));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile cfg(dir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("<IP>127.0.0.1</IP>"));
}
