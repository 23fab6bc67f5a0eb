// The journal commands of talvora-zevo-cli: the built program, copied into a folder of its own,
// against the simulated register's journal on loopback and a database file made for the test.
#include "CliFixture.h"
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "OptionsTaken.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TestDirs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TJournalRun = testdirs::TProgramRun;

class CliJournalTest : public TCliFixture {
protected:
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
        regsim::InstallJournal(FSim, FJournal);
        ASSERT_TRUE(FSim.Start());
        // Two days of two documents each; a return receipt on the second.
        for (uint32_t n = 1; n <= 4; ++n) {
            jw::TJournalDocument d(n, QDateTime(QDate(2024, 3, n <= 2 ? 5 : 6), QTime(9, static_cast<int>(n))),
                                   n == 4 ? 'S' : 'F', 1);
            d.Sale(n, 1000, 100 * n, QStringLiteral("Чай 'Липовий'")).Close();
            FJournal->Add(d);
        }
    }
    // Runs the program on the test's database and the simulator; Input answers its questions.
    TJournalRun Run(const QStringList& command, const QByteArray& input = QByteArray()) {
        return testdirs::RunProgram(
            FProgram,
            WithOptionsTaken(command, {"--db", FDb, "--ip", "127.0.0.1", "--port", QString::number(FSim.Port())}),
            input);
    }
    int Count(const char* table) const {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table)));
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }

    QString FDb;
    std::shared_ptr<regsim::TSimJournal> FJournal = std::make_shared<regsim::TSimJournal>();
    regsim::TRegisterSimulator FSim;
};

} // namespace

TEST_F(CliJournalTest, DownloadsAndClearsTheJournalAndTheReceipts) {
    // Each document: a sale, its total, the total check and the payment.
    const struct {
        QStringList args;
        const char* table;
        QString printed;
        int rows;
    } cases[] = {
        {{"download-journal", "--date", "2024-03-05"}, "journal", "Документов: 2, записей: 8\n", 10},
        {{"download-journal", "--date", "2024-03-05", "--to", "2024-03-06"},
         "journal",
         "Документов: 4, записей: 16\n",
         20},
        {{"download-journal", "--date=2024-03-06", "--keep-existing"}, "journal", "Документов: 2, записей: 8\n", 20},
        {{"download-journal", "--date", "2024-03-06"}, "journal", "Документов: 2, записей: 8\n", 20},
        {{"download-receipts", "--date", "2024-03-06"}, "journaltext", "Документов: 2, записей: 12\n", 14},
        {{"download-receipts", "--date", "2024-03-07"}, "journaltext", "Документов: 0, записей: 0\n", 14},
    };
    for (const auto& c : cases) {
        const TJournalRun r = Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(u' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, c.printed) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Операция завершена."))) << r.err.toStdString();
        EXPECT_EQ(Count(c.table), c.rows) << c.args.join(u' ').toStdString();
    }

    // Clearing asks first: "no" keeps the rows, --yes does not ask.
    TJournalRun r = Run({"clear-journal"}, "n\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Продолжить?"))) << r.err.toStdString();
    EXPECT_EQ(Count("journal"), 20);
    r = Run({"clear-journal"}, "y\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Count("journal"), 0);
    r = Run({"clear-receipts", "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Count("journaltext"), 0);
}

TEST_F(CliJournalTest, AFailedDownloadExitsOneAndBadDatesTwo) {
    regsim::TSimBreak drop;
    drop.After = 1;
    drop.Close = true;
    FJournal->SetBreak(2, drop);
    TJournalRun r = Run({"download-journal", "--date", "2024-03-05"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringLiteral("Документов: 1, записей: 4\n"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("Операция завершена."))) << r.err.toStdString();
    EXPECT_EQ(Count("journal"), 5);

    for (const QStringList& args :
         {QStringList{"download-journal"}, QStringList{"download-journal", "--date", "5.3.24"},
          QStringList{"download-receipts", "--date", "2024-03-06", "--to", "2024-02-30"},
          QStringList{"download-receipts", "--date", "2024-03-06", "--to", "2024-03-05"}}) {
        r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_EQ(r.out, QString()) << args.join(u' ').toStdString();
    }
    // A date written as one but not on the calendar is said not to exist, in every command that
    // takes a day.
    const struct {
        QStringList Args;
        const char* Said;
    } missing[] = {
        {{"download-journal", "--date", "2026-13-45"}, "--date: даты 2026-13-45 не существует"},
        {{"download-receipts", "--date", "2024-03-06", "--to", "2024-02-30"}, "--to: даты 2024-02-30 не существует"},
        {{"sales", "--date", "2026-13-45"}, "sales: --date: даты 2026-13-45 не существует"},
        {{"receipts", "--date", "2024-02-30"}, "receipts: --date: даты 2024-02-30 не существует"},
        {{"poll", "--date", "2026-13-45"}, "--date: даты 2026-13-45 не существует"},
        {{"download-journal", "--date", "5.3.24"}, "--date: нужна дата в виде ГГГГ-ММ-ДД, получено \"5.3.24\""},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.Args.join(u' ').toStdString());
        r = Run(m.Args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(m.Said))) << r.err.toStdString();
    }
}

// "sales" without registers of the list downloads the register's journal of the day first, as the
// window's "Прочитать продажи" does; a register that does not answer computes nothing.
TEST_F(CliJournalTest, SalesOfTheRegisterAreDownloadedFirst) {
    TJournalRun r = Run({"sales", "--date", "2024-03-05"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Count("journal"), 10);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Чай \"Липовий\"")) || r.out.contains(QStringLiteral("Чай 'Липовий'")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nИтого:"))) << r.out.toStdString();

    FSim.Stop();
    r = Run({"sales", "--date", "2024-03-06"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(Count("journal"), 10);
}
