// A second start of the program beside a running window: the window comes to the front, the
// second process ends, and nothing about the database is said.
#include "TestDirs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString LogOf(const QTemporaryDir& Dir) {
    return testdirs::ProgramLogText(Dir.path());
}

bool WaitForLog(const QTemporaryDir& Dir, const QString& Text, const QProcess& Process, int Times = 1) {
    return testdirs::WaitForProgramLog(Dir.path(), Text, Process, Times);
}

} // namespace

TEST(SecondStart, BringsTheRunningWindowForwardAndEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("talvora-zevo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_PROGRAM_FILE), program));
    QProcessEnvironment env = testdirs::ProgramEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForLog(dir, QStringLiteral("База данных: "), first)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitForLog(dir, QStringLiteral("окно программы выведено на передний план"), first));
    EXPECT_EQ(first.state(), QProcess::Running);
    // The second process never opened the database, so it never had a lock to complain about.
    EXPECT_FALSE(LogOf(dir).contains(QStringLiteral("База данных не открыта")));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();

    // With the window gone the next start is a first one again, its lock taken over.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_TRUE(WaitForLog(dir, QStringLiteral("База данных: "), third, 2));
    EXPECT_EQ(third.state(), QProcess::Running);
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(30000));
}
