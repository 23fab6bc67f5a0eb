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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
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

// The engine of this process and of the commands it starts keep their shared tables in a folder
// of the test's own: what a killed process leaves there reaches no other test. The engine takes the
// folder when it starts (ctest runs each test in a process of its own).
QString UseOwnLockFolder(const QTemporaryDir& Dir) {
    QString folder = Dir.filePath(QStringLiteral("lock"));
    EXPECT_TRUE(QDir().mkpath(folder));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    return folder;
}

} // namespace

TEST(CliSharedDatabase, AWriterKilledMidWayLeavesNoOtherProcessWaitingForGood) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UseOwnLockFolder(dir);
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

// The engine keeps a table of trace sessions shared by all its processes, which every process
// locks as it attaches and as it ends. A process killed while it holds that lock (kill -9 during
// an attachment) leaves the next command waiting no longer than it takes to lock it: the lock is
// taken over from the dead process.
TEST(CliSharedDatabase, AProcessKilledHoldingTheEnginesSharedTableLeavesTheNextCommandGoing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The table is then made by this process, and no other test meets the dead lock.
    const QString lockDir = UseOwnLockFolder(dir);
    const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
    const QString db = dir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(db);
    // Kept open: the table lives while a process uses it.
    const std::unique_ptr<TMyDB> open = OpenConnection(TDatabaseAddress::Of(TDBConnectionSettings(), db));
    const QByteArray table = QFile::encodeName(lockDir + QStringLiteral("/fb12_trace"));
    if (!QFileInfo::exists(QFile::decodeName(table)))
        GTEST_SKIP() << "the engine of this process started before the test, with another lock folder";

    // The table starts with the engine's header and its process-shared mutex.
    constexpr std::size_t mutexAt = 16;
    constexpr int processSharedKind = 128;
    {
        QFile f(QFile::decodeName(table));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(mutexAt + sizeof(pthread_mutex_t));
        ASSERT_EQ(head.size(), qsizetype(mutexAt + sizeof(pthread_mutex_t)));
        pthread_mutex_t m;
        std::memcpy(&m, head.constData() + mutexAt, sizeof m);
        ASSERT_TRUE(m.__data.__kind & processSharedKind) << "no process-shared mutex where the engine keeps it";
    }
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Takes the table's lock and dies holding it.
        const int fd = ::open(table.constData(), O_RDWR);
        void* at = fd < 0 ? MAP_FAILED : ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED)
            ::_exit(2);
        auto* lock = reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(at) + mutexAt);
        ::_exit(::pthread_mutex_trylock(lock) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was not taken: " << status;

    auto exporter = Start(program, QStringList{"export-csv", dir.filePath(QStringLiteral("out.csv")), "--db", db});
    const TEnded r = Wait(*exporter);
    ASSERT_TRUE(r.Ended) << "the command waits on the dead process's lock";
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}
