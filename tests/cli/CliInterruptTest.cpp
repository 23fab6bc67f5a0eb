// Ctrl+C during a long command of talvora-zevo-cli: the command stops after the article it is
// busy with, says where it stopped and what was kept, keeps it, and exits 130.
#include "DatabaseFile.h"
#include "DbTestSupport.h"
#include "FirebirdEnvironment.h"
#include "JournalDocument.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "TestDirs.h"

namespace {

// The count of articles each stop case starts with. The kept count must end strictly between 0 and
// this number.
constexpr int Articles = 60;

// Starts Program with Args and sends it SIGINT once Busy (given what the program printed on its
// standard output so far) says its work is under way; what it printed and how it ended.
struct TStopped {
    // ExitCode is -1 when the process did not exit normally, for example when it was killed by the
    // signal.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TStopped InterruptWhen(const QString& Program, const QStringList& Args,
                       const std::function<bool(const QString& Out)>& Busy) {
    QProcess p;
    p.setProcessEnvironment(testdirs::ProgramEnvironment());
    p.start(Program, Args);
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    TStopped r;
    const QDeadlineTimer deadline(60000);
    while (!Busy(r.Out) && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(20);
        r.Out += QString::fromUtf8(p.readAllStandardOutput());
    }
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    // SIGINT is what Ctrl+C sends in a terminal.
    EXPECT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
    EXPECT_TRUE(p.waitForFinished(60000));
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out += QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The alias is read back as "N" because Firebird upper-cases unquoted names.
int DatabaseCount(const QString& Db) {
    TMyDB db(QString(), Db, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select count(*) as n from articles"));
    return q.FieldByName(QStringLiteral("N")).AsInteger();
}

struct TStopCase {
    const char* Name;
    const char* Command;
    // InDatabase picks where the articles start. The kept count is then taken from the other side,
    // which is the command's destination.
    bool InDatabase; // the articles start in the database (else in the register)
    const char* Kept;
};

TEST(CliInterrupt, CtrlCStopsAfterTheCurrentArticleKeepsWhatWasDoneAndExits130) {
    const TStopCase cases[] = {
        {"writing to the register", "write-articles", true, "Артикулы, отправленные до остановки, записаны в ЭККА"},
        {"reading from the register", "read-articles", false,
         "Артикулы, прочитанные до остановки, записаны в базу данных"},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("talvora-zevo-cli"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), program));
        const QString db = dir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(db);
        // The simulator is filled only in the register case; in the database case its article list
        // starts empty.
        regsim::TRegisterSimulator sim;
        if (c.InDatabase) {
            TMyDB conn(QString(), db, QString(), QString());
            TMyQuery q(&conn);
            for (int code = 1; code <= Articles; ++code)
                q.ExecuteSQL(QStringLiteral("insert into articles (code, name, tax) values (?, ?, 1)"),
                             {code, QStringLiteral("Товар %1").arg(code)});
        } else {
            sim.WithState([](regsim::TSimState& s) {
                for (uint32_t code = 1; code <= Articles; ++code)
                    s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
            });
        }
        // A slow register, so that the command is surely in the middle of its work.
        regsim::TSimFault slow = regsim::TSimFault::Late(100);
        slow.Count = -1;
        sim.AddFault(slow);
        ASSERT_TRUE(sim.Start());

        QProcess p;
        p.setProcessEnvironment(testdirs::ProgramEnvironment());
        p.start(program, {c.Command, "--db", db, "--ip", "127.0.0.1", "--port", QString::number(sim.Port()), "--yes"});
        ASSERT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
        // Some articles have gone over the line: the operation is under way.
        const QDeadlineTimer deadline(60000);
        // The command is running once the simulator has seen ten requests. The deadline and the
        // process state end the wait if it stalls or exits early.
        while (sim.Requests().size() < 10 && !deadline.hasExpired() && p.state() == QProcess::Running)
            QThread::msleep(20);
        // A command that ended before the signal would not test the interrupt, so the test stops
        // here.
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());

        // A normal exit with 130 (128 + 2, the number of SIGINT) shows the program handled the
        // signal itself rather than being killed by it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Операция остановлена (Ctrl+C); последний шаг: \"")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Kept))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("shutdown"), Qt::CaseInsensitive)) << err.toStdString();
        // write-articles stores into the register, so the simulator is counted. read-articles
        // stores into the database, so the database is counted.
        int kept = 0;
        if (c.InDatabase)
            sim.WithState([&](regsim::TSimState& s) { kept = int(s.Articles.Articles.size()); });
        else
            kept = DatabaseCount(db);
        EXPECT_GT(kept, 0) << "what was done before the stop is kept";
        EXPECT_LT(kept, Articles) << "the command stopped before its end";
        sim.Stop();
    }
}

} // namespace

namespace {

// A register whose journal takes a while to read: every answer comes late.
struct TSlowJournalRegister {
    // The journal is shared with the simulator through InstallJournal, so documents added after
    // installation are served too.
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    regsim::TRegisterSimulator Sim;

    explicit TSlowJournalRegister(const QString& Serial) {
        regsim::InstallJournal(Sim, Journal);
        Sim.SetSerial(Serial);
        // 300 documents, numbered 1 to 300, each dated 2024-03-05 at 09:00 plus n minutes;
        // document 3 is at 09:03.
        for (uint32_t n = 1; n <= 300; ++n) {
            jw::TJournalDocument d(n, QDateTime(QDate(2024, 3, 5), QTime(9, 0).addSecs(60 * int(n))), 'F', 1);
            d.Sale(n, 1000, 100 * n, QStringLiteral("Чай")).Close();
            Journal->Add(d);
        }
        regsim::TSimFault slow = regsim::TSimFault::Late(50);
        slow.Count = -1;
        Sim.AddFault(slow);
    }
    // The journal's documents asked for so far (command 125).
    int JournalReads() const {
        // Each request's header of SimHeaderSize bytes is skipped, and the request is counted when
        // its first tab-separated field is "125". The comparison adds 1 or 0.
        int n = 0;
        for (const QByteArray& raw : Sim.Requests())
            n += raw.mid(regsim::SimHeaderSize).split('\t').value(0) == "125";
        return n;
    }
};

} // namespace

TEST(CliInterrupt, CtrlCStopsThePollOfEveryRegisterAndSaysWhatEachKept) {
    QTemporaryDir dir;
    const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
    const QString db = dir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(db);
    // Each register has its own serial, which appears in its line of the poll's output.
    TSlowJournalRegister first(QStringLiteral("ТЗ00000001")), second(QStringLiteral("ТЗ00000002"));
    ASSERT_TRUE(first.Sim.Start());
    ASSERT_TRUE(second.Sim.Start());
    // The settings file beside the program copy names K1 and K2 at the two simulators' ports. That
    // is how poll, given no --ip, finds both registers.
    QFile cfg(dir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><Registers>"
                             "<Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"%1\"/>"
                             "<Register Name=\"K2\" IP=\"127.0.0.1\" Port=\"%2\"/></Registers></Config>\n")
                  .arg(first.Sim.Port())
                  .arg(second.Sim.Port())
                  .toUtf8());
    cfg.close();

    // Busy ignores the output. It waits until each register has answered more than ten journal
    // reads, so both polls are stopped in their journal step.
    const TStopped r = InterruptWhen(program, {"poll", "--db", db}, [&](const QString&) {
        return first.JournalReads() > 10 && second.JournalReads() > 10;
    });
    EXPECT_EQ(r.ExitCode, 130) << r.Err.toStdString();
    // One line per register says what of its poll was kept.
    for (const char* name : {"K1 (ТЗ00000001): ошибка: опрос прерван (Ctrl+C) на шаге \"журнал\"; в базе данных "
                             "сохранено: записи журнала, прочитанные до остановки",
                             "K2 (ТЗ00000002): ошибка: опрос прерван (Ctrl+C) на шаге \"журнал\"; в базе данных "
                             "сохранено: записи журнала, прочитанные до остановки"})
        EXPECT_TRUE(r.Out.contains(QString::fromUtf8(name))) << r.Out.toStdString();
    // Standard error must announce the stop. It must not carry the "already finishing" line, a
    // list of unpolled registers, or a file message.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Опрос остановлен (Ctrl+C)."))) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("уже заканчивалась"))) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("Не опрошены"))) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("Файл"))) << r.Err.toStdString();
}

TEST(CliInterrupt, CtrlCStopsAPriceListImportWithoutStoringAnything) {
    QTemporaryDir dir;
    const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
    const QString db = dir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(db);
    const QString list = dir.filePath(QStringLiteral("prices.csv"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 200000 rows make storing long enough to interrupt. Prices come from code % 1000, so code
    // 1234 gives "1234;Item 1234;234.50".
    QByteArray rows = "code;name;price\n";
    for (int code = 1; code <= 200000; ++code)
        rows += QStringLiteral("%1;Item %1;%2.50\n").arg(code).arg(code % 1000).toLatin1();
    f.write(rows);
    f.close();
    const QStringList args{"import-prices", list,   "--map", "code=A,name=B,price=C", "--header-rows", "1",
                           "--yes",         "--db", db};
    // Once the preview is out, the articles are being stored.
    const TStopped r =
        InterruptWhen(program, args, [](const QString& Out) { return Out.contains(QStringLiteral("Новых:")); });
    // The interrupt can arrive after storing ends. Only in that case may the exit code be 0, with
    // the "already finishing" message, and the test is then skipped.
    if (r.ExitCode == 0) {
        // The storing had ended before the interrupt arrived: then, and only then, it says so.
        EXPECT_TRUE(r.Err.contains(QStringLiteral("Ctrl+C пришёл, когда операция уже заканчивалась")))
            << r.Err.toStdString();
        GTEST_SKIP() << "the list was stored before the interrupt arrived";
    }
    EXPECT_EQ(r.ExitCode, 130) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Прайс-лист сохраняется только целиком: база данных не изменена.")))
        << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("уже заканчивалась"))) << r.Err.toStdString();
    // The list is stored whole or not at all, so an interrupted import leaves the article table
    // empty.
    EXPECT_EQ(DatabaseCount(db), 0);
}

namespace {

// The statement of another process that has been running for half a second at least (a wait for
// a lock): its id, or 0 when none has.
qint64 StatementWaitingSinceAWhile(const QString& Db) {
    // Looks twice, 500 ms apart. The same statement (the lowest id among running statements of
    // other connections) must be seen both times; otherwise the result is 0.
    qint64 seen = 0;
    for (int look = 0; look < 2; ++look) {
        if (look > 0)
            QThread::msleep(500);
        // A connection of its own each time: the engine's monitoring tables are read once per transaction.
        TMyDB db(QString(), Db, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select first 1 MON$STATEMENT_ID as ID from MON$STATEMENTS where MON$STATE = 1 "
                                    "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION order by MON$STATEMENT_ID"));
        const qint64 id = q.Eof() ? 0 : q.FieldByNameAsInt64(QStringLiteral("ID"));
        // Having no running statement, or a different one on the second look, means no long wait
        // has been seen.
        if (id == 0 || (look > 0 && id != seen))
            return 0;
        seen = id;
    }
    return seen;
}

QString StoredName(const QString& Db, int Code) {
    TMyDB db(QString(), Db, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select NAME from ARTICLES where CODE = ?"), {Code});
    return q.Eof() ? QString() : q.FieldByName(QStringLiteral("NAME")).AsString();
}

} // namespace

TEST(CliInterrupt, CtrlCEndsAWaitForARowAnotherProgramHoldsAtOnce) {
    struct TCase {
        const char* Name;
        const char* File;   // what the command reads: article 2, then article 1 the other program holds
        QStringList Args;   // after the file's name
        const char* Kept;   // the command's words about what it kept
        bool KeepsFirstRow; // article 2, stored before the wait, stays stored
    };
    const TCase cases[] = {
        {"articles file", "articles.csv", {}, "Строки файла до остановки записаны в базу данных", true},
        {"price list",
         "prices.csv",
         {"--map", "code=A,name=B,price=C", "--header-rows", "1", "--yes"},
         "Прайс-лист сохраняется только целиком: база данных не изменена.",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), dir.path());
        const QString db = dir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(db);
        {
            TMyDB conn(QString(), db, QString(), QString());
            TMyQuery q(&conn);
            // Article 1 exists with name 'a' before the other program changes it.
            q.ExecuteSQL(QStringLiteral("insert into ARTICLES (CODE, NAME, TAX) values (1, 'a', 1)"));
        }
        const QString file = dir.filePath(QString::fromLatin1(c.File));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Article 2 comes first, so it is written before the command reaches article 1 and
            // waits on the held row. The price list has a header line for --header-rows 1.
            f.write(c.Args.isEmpty() ? "0;2;Item 2;1.5;2;1;0;1;0;;;;\r\n0;1;Item 1;1.5;2;1;0;1;0;;;;\r\n"
                                     : "code;name;price\n2;Item 2;2.50\n1;Item 1;1.50\n");
        }
        const QString command = c.Args.isEmpty() ? QStringLiteral("import-csv") : QStringLiteral("import-prices");
        // Another program changes article 1 and keeps its transaction open.
        TIsqlHolder holder;
        ASSERT_TRUE(holder.Start(db, "UPDATE ARTICLES SET NAME = 'held' WHERE CODE = 1;\n"))
            << holder.Output().toStdString();

        QProcess p;
        p.setProcessEnvironment(testdirs::ProgramEnvironment());
        p.start(program, QStringList{command, file, "--db", db} + c.Args);
        ASSERT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
        // The command waits for the row: far longer than any statement of it takes otherwise.
        const QDeadlineTimer deadline(60000);
        while (StatementWaitingSinceAWhile(db) == 0 && !deadline.hasExpired() && p.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        // The loop must have ended by seeing the wait, not by running out of time.
        ASSERT_FALSE(deadline.hasExpired());
        // The timer measures from just before the signal to the program's end.
        QElapsedTimer sinceStop;
        sinceStop.start();
        ASSERT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
        ASSERT_TRUE(p.waitForFinished(60000));
        const qint64 stoppedInMs = sinceStop.elapsed();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Rolling back after the command ended means article 1 keeps the name 'a'.
        EXPECT_TRUE(holder.Finish("ROLLBACK;\n")) << holder.Output().toStdString();

        EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Операция остановлена (Ctrl+C)"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Kept))) << err.toStdString();
        // None of these words may reach the user, in any letter case.
        for (const char* wrong : {"База данных занята", "прервана", "cancel", "lock"})
            EXPECT_FALSE(err.contains(QString::fromUtf8(wrong), Qt::CaseInsensitive)) << err.toStdString();
        // The wait was ended, not waited out.
        EXPECT_LT(stoppedInMs, LockWaitSeconds * 1000);
        EXPECT_EQ(StoredName(db, 1), QStringLiteral("a"));
        // Article 2 is kept after an articles-file import but not after a price list, which is
        // only stored whole.
        EXPECT_EQ(StoredName(db, 2), c.KeepsFirstRow ? QStringLiteral("Item 2") : QString());
    }
}
