// Several talvora-zevo-cli processes on one database file at once, one of them killed while it
// writes: the others end (done, or told the database is busy), none waits for good, and the file
// serves the next commands.
#include "DatabaseFile.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TestDirs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Far beyond what any of the commands takes here, even with the sanitizers: a process still
// running then waits for something that will not come.
constexpr int EndBoundMs = 240000;

struct TEnded {
    bool Ended = false;
    int ExitCode = -1;
    QString Err;
};

std::unique_ptr<QProcess> Start(const QString& Program, const QStringList& Args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(testdirs::ProgramEnvironment());
    p->start(Program, Args);
    EXPECT_TRUE(p->waitForStarted());
    p->closeWriteChannel();
    return p;
}

// Waits for P within the bound; a process that does not end is killed and reported.
TEnded Wait(QProcess& P) {
    TEnded r;
    r.Ended = P.waitForFinished(EndBoundMs);
    if (!r.Ended) {
        P.kill();
        P.waitForFinished(10000);
    }
    r.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    r.Err = QString::fromUtf8(P.readAllStandardError());
    return r;
}

// A command that ended: done, or refused because another program held the database too long.
void ExpectDoneOrBusy(const char* Name, const TEnded& R) {
    SCOPED_TRACE(Name);
    ASSERT_TRUE(R.Ended) << "still waiting after " << EndBoundMs << " ms: " << R.Err.toStdString();
    if (R.ExitCode != 0) {
        EXPECT_EQ(R.ExitCode, 1) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QStringLiteral("База данных занята другой программой"))) << R.Err.toStdString();
    }
    // The engine's own words stay in the log.
    for (const char* english : {"lock time-out", "deadlock", "concurrent", "I/O error"})
        EXPECT_FALSE(R.Err.contains(QLatin1String(english), Qt::CaseInsensitive)) << R.Err.toStdString();
}

} // namespace

TEST(CliSharedDatabase, AWriterKilledMidWayLeavesNoOtherProcessWaitingForGood) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
    const QString db = dir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(db);
    const QString csv = dir.filePath(QStringLiteral("articles.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray lines;
        for (int code = 1; code <= 20000; ++code)
            lines += QStringLiteral("0;%1;Item %1;1.5;2;1;0;1;0;;;;\r\n").arg(code).toLatin1();
        f.write(lines);
    }
    regsim::TRegisterSimulator sim;
    sim.WithState([](regsim::TSimState& s) {
        for (uint32_t code = 1; code <= 1500; ++code)
            s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    ASSERT_TRUE(sim.Start());
    const QStringList onDb{"--db", db};
    const QStringList atSim{"--ip", "127.0.0.1", "--port", QString::number(sim.Port())};

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto reader = Start(program, QStringList{"read-articles", "--yes"} + onDb + atSim);
        auto sales = Start(program, QStringList{"sales", "--autonomous", "--date", "2024-03-05"} + onDb);
        auto importer = Start(program, QStringList{"import-csv", csv} + onDb);
        QThread::msleep(200);
        ASSERT_EQ(::kill(pid_t(importer->processId()), SIGKILL), 0);
        importer->waitForFinished(EndBoundMs);
        ExpectDoneOrBusy("read-articles", Wait(*reader));
        ExpectDoneOrBusy("sales", Wait(*sales));
        // The file serves the next commands.
        auto again = Start(program, QStringList{"import-csv", csv} + onDb);
        ExpectDoneOrBusy("import-csv after", Wait(*again));
        auto exporter = Start(program, QStringList{"export-csv", dir.filePath(QStringLiteral("out.csv"))} + onDb);
        ExpectDoneOrBusy("export-csv after", Wait(*exporter));
    }
    sim.Stop();
}
