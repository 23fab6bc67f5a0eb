// Ctrl+C during a long command of talvora-zevo-cli: the command stops after the article it is
// busy with, says where it stopped and what was kept, keeps it, and exits 130.
#include "DatabaseFile.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "TestDirs.h"

namespace {

constexpr int Articles = 60;

int DatabaseCount(const QString& Db) {
    TMyDB db(QString(), Db, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select count(*) as n from articles"));
    return q.FieldByName(QStringLiteral("N")).AsInteger();
}

struct TStopCase {
    const char* Name;
    const char* Command;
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
        while (sim.Requests().size() < 10 && !deadline.hasExpired() && p.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(p.processId()), SIGINT), 0);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());

        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Операция остановлена (Ctrl+C); последний шаг: \"")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Kept))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("shutdown"), Qt::CaseInsensitive)) << err.toStdString();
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
