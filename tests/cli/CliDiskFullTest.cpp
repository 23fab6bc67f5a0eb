// talvora-zevo-cli with its database on a disk that fills up during an import: the user is told
// in Russian that the disk is full, what was stored and what to do; the engine's words go to the log.
#include "DatabaseFile.h"
#include "ProgramRun.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs Script with sh in a user and mount namespace of its own, where it may mount a small memory
// file system without privileges; Args are its $1, $2, ...
void RunInOwnMounts(QProcess& P, const QString& Script, const QStringList& Args) {
    P.setProcessEnvironment(testdirs::ProgramEnvironment());
    P.start(QStringLiteral("unshare"),
            QStringList{"--user", "--map-root-user", "--mount", "sh", "-c", Script, "sh"} + Args);
    P.closeWriteChannel();
}

} // namespace

TEST(CliDiskFull, AFullDiskIsToldInRussianAndTheEngineWordsGoToTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    {
        QProcess probe;
        RunInOwnMounts(probe, QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$1\""), {small});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "this system lets no namespace of its own mount a small file system";
    }
    const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
    const QString base = dir.filePath(QStringLiteral("base.FDB"));
    CreateDatabaseFile(base);
    const QString csv = dir.filePath(QStringLiteral("articles.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray lines;
        for (int code = 1; code <= 20000; ++code)
            lines += QStringLiteral("0;%1;Item %1 with a longer name;1.5;2;1;0;1;0;;;;\r\n").arg(code).toLatin1();
        f.write(lines);
    }
    // The database fits with a little room to spare; the import needs far more.
    const qint64 size = (QFileInfo(base).size() / 1024 + 256) * 1024;
    QProcess p;
    RunInOwnMounts(p,
                   QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$1\" && cp \"$2\" \"$1/shop.FDB\" && "
                                  "\"$3\" import-csv \"$4\" --db \"$1/shop.FDB\"")
                       .arg(size),
                   {small, base, program, csv});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("на диске"), Qt::CaseInsensitive)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("нет места"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("освободите место"), Qt::CaseInsensitive)) << err.toStdString();
    for (const char* english : {"No space", "I/O error", "write", "sub procedure"})
        EXPECT_FALSE(err.contains(QLatin1String(english), Qt::CaseInsensitive)) << err.toStdString();
    EXPECT_TRUE(testdirs::ProgramLogText(dir.path()).contains(QStringLiteral("No space left on device")));
}
