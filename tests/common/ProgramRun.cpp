/*
 * Copies a built program into a test folder and runs it under QProcess with the tests'
 * environment, feeding it standard input and keeping its exit code and both outputs as UTF-8 text.
 */
#include "ProgramRun.h"

#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace testdirs {

QString CopyProgram(const QString& Built, const QString& Folder) {
    const QString copy = QDir(Folder).filePath(QFileInfo(Built).fileName());
    const bool copied = QFile::copy(Built, copy);
    EXPECT_TRUE(copied) << Built.toStdString() << " -> " << copy.toStdString();
    return copied ? copy : QString();
}

TProgramRun RunProgram(const QString& Program, const QStringList& Args, const QByteArray& Input, int TimeoutMs) {
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment());
    p.start(Program, Args);
    EXPECT_TRUE(p.waitForStarted()) << Program.toStdString();
    p.write(Input);
    // Closing standard input lets a program that reads it see end of input instead of waiting
    // until the time-out.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(TimeoutMs)) << Program.toStdString() << " " << Args.join(' ').toStdString();
    TProgramRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace testdirs
