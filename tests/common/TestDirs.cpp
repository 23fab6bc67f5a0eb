/*
 * Finds the repository, builds the environment for programs the tests start, and reads and polls
 * the day's log file kept under a program's data folder.
 */
#include "TestDirs.h"

#include "Clock.h"
#include "Win1251.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtGlobal>

namespace testdirs {
QString SourceDir() {
    QString dir = qEnvironmentVariable("TZ_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TZ_TEST_SOURCE_DIR) : dir;
}

QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("use_tls=0:print_suppressions=0:suppressions=") +
                                                   SourceDir() + QStringLiteral("/tests/lsan.supp"));
    return env;
}

// The log lies under Logs/year/month with day, month and year in its file name; it is stored in
// Windows-1251, and a missing file reads as empty.
QString ProgramLogText(const QString& DataDir) {
    const QDate today = CurrentDateTime().date();
    QFile f(QDir(DataDir).filePath(
        QStringLiteral("Logs/%1/zizuda%2.log")
            .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy")))));
    return f.open(QIODevice::ReadOnly) ? win1251::Decode(f.readAll()) : QString();
}

bool WaitForProgramLog(const QString& DataDir, const QString& Text, const QProcess& Process, int Times) {
    // Up to 600 checks 50 ms apart, about 30 seconds, ending early once the process stops; the
    // last check still catches a log written as it ended.
    for (int i = 0; i < 600 && Process.state() == QProcess::Running; ++i) {
        if (ProgramLogText(DataDir).count(Text) >= Times)
            return true;
        QThread::msleep(50);
    }
    return ProgramLogText(DataDir).count(Text) >= Times;
}
} // namespace testdirs
