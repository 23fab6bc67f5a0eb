// Two shops, one database: two PCs (two data folders, each with its own copy of talvora-zevo-cli
// and its own register list) poll their registers at the same time into one database of a Firebird
// server on loopback. scripts/test.sh starts the server and names it in TZ_TEST_FB_SERVER
// ("host/port"); without that variable the test is skipped.
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One simulated register of a shop: what its journal holds is marked with Tag in every sale.
struct TShopRegister {
    QString Name;
    QString Serial;
    QString Tag;
    uint32_t Documents;
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
};

// One PC of a shop: its data folder with the program, its settings and its registers.
struct TShopPC {
    QString Folder;
    QString Program;
    std::vector<TShopRegister> Registers;
};

class CliServerPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString server = qEnvironmentVariable("TZ_TEST_FB_SERVER");
        if (server.isEmpty())
            GTEST_SKIP() << "TZ_TEST_FB_SERVER is not set: no Firebird server to test against (scripts/test.sh "
                            "starts one)";
        const QString dir = qEnvironmentVariable("TZ_TEST_FB_DIR");
        ASSERT_FALSE(dir.isEmpty()) << "TZ_TEST_FB_DIR names the folder the server may create files in";
        ASSERT_TRUE(FDir.isValid());
        FSettings.Mode = TDBMode::dmServer;
        FSettings.Server = server.section(QLatin1Char('/'), 0, 0);
        FSettings.Port = server.section(QLatin1Char('/'), 1, 1).toInt();
        if (qEnvironmentVariableIsSet("TZ_TEST_FB_PASSWORD"))
            FSettings.Password = qEnvironmentVariable("TZ_TEST_FB_PASSWORD");
        FDb = QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".fdb"));
        CreateDatabaseFile(FDb, FSettings);
    }
    void TearDown() override {
        if (!FDb.isEmpty())
            QFile::remove(FDb);
    }
    // A PC whose list names its registers; both shops call their registers "Касса 1" and "Касса 2".
    void AddPC(const QString& Folder, std::initializer_list<std::pair<const char*, uint32_t>> Registers) {
        TShopPC& pc = FPCs.emplace_back();
        pc.Folder = FDir.filePath(Folder);
        ASSERT_TRUE(QDir().mkpath(pc.Folder));
        pc.Program = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), pc.Folder);
        ASSERT_FALSE(pc.Program.isEmpty());
        QString list;
        int n = 0;
        for (const auto& [tag, documents] : Registers) {
            TShopRegister& r = pc.Registers.emplace_back();
            r.Name = QStringLiteral("Касса %1").arg(++n);
            r.Tag = QString::fromUtf8(tag);
            r.Serial = QStringLiteral("ТЗ%1").arg(++FSerials, 8, 10, QLatin1Char('0'));
            r.Documents = documents;
            regsim::InstallJournal(*r.Sim, r.Journal);
            r.Sim->SetSerial(r.Serial);
            // Every exchange waits a little, as a real register's does: the two polls overlap.
            r.Sim->SetAnswerDelay(2);
            ASSERT_TRUE(r.Sim->Start());
            for (uint32_t d = 1; d <= documents; ++d) {
                jw::TJournalDocument doc(
                    d, QDateTime(QDate(2024, 3, 2 * d <= documents ? 5 : 6), QTime(9, static_cast<int>(d))), 'F', 1);
                doc.Sale(d, 1000, 100 * d, QStringLiteral("Чай %1").arg(r.Tag)).Close();
                r.Journal->Add(doc);
            }
            list +=
                QStringLiteral("<Register Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\"/>").arg(r.Name).arg(r.Sim->Port());
        }
        QFile cfg(QDir(pc.Folder).filePath(QStringLiteral("talvora-zevo.cfg")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><DBServer>%1</DBServer>"
                                 "<DBPort>%2</DBPort><DBPassword>%3</DBPassword><Registers>%4</Registers></Config>\n")
                      .arg(FSettings.Server)
                      .arg(FSettings.Port)
                      .arg(FSettings.Password.toHtmlEscaped(), list)
                      .toUtf8());
    }
    // Starts "poll" on every PC at once and waits for all; what each printed, in the PCs' order.
    std::vector<testdirs::TProgramRun> PollAll() {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const TShopPC& pc : FPCs) {
            auto& p = runs.emplace_back(std::make_unique<QProcess>());
            p->setProcessEnvironment(testdirs::ProgramEnvironment());
            p->start(pc.Program, {QStringLiteral("poll"), QStringLiteral("--db"), FDb});
            EXPECT_TRUE(p->waitForStarted());
            p->closeWriteChannel();
        }
        std::vector<testdirs::TProgramRun> results;
        for (auto& p : runs) {
            EXPECT_TRUE(p->waitForFinished(180000));
            testdirs::TProgramRun r;
            r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = QString::fromUtf8(p->readAllStandardOutput());
            r.err = QString::fromUtf8(p->readAllStandardError());
            results.push_back(r);
        }
        return results;
    }
    // The first column of every row of a select, as text.
    QStringList Column(const QString& Sql, const QVariantList& Values = {}) {
        TMyDB db(FSettings.ServerName(), FDb, FSettings.User, FSettings.Password);
        TMyQuery q(&db);
        q.ExecuteSQL(Sql, Values);
        QStringList values;
        for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next())
            values << d->Fields(0).AsString();
        return values;
    }

    QTemporaryDir FDir;
    TDBConnectionSettings FSettings;
    QString FDb;
    std::vector<TShopPC> FPCs;
    int FSerials = 0;
};

} // namespace

TEST_F(CliServerPollTest, TwoShopsPollingAtOnceFillOneServerDatabase) {
    AddPC(QStringLiteral("shop-a"), {{"A1", 6}, {"A2", 3}});
    AddPC(QStringLiteral("shop-b"), {{"B1", 5}, {"B2", 4}});
    std::vector<qint64> rows, lines;
    // A second round reads the last stored day again and stores nothing twice.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<testdirs::TProgramRun> runs = PollAll();
        for (size_t pc = 0; pc < FPCs.size(); ++pc) {
            const testdirs::TProgramRun& run = runs[pc];
            ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
            for (const TShopRegister& r : FPCs[pc].Registers) {
                SCOPED_TRACE(r.Tag.toStdString());
                // Its line names it and its serial number, what it stored and what the checks found.
                const QRegularExpression line(
                    QStringLiteral("^%1 \\(%2\\): документов (\\d+), записей (\\d+); тексты чеков: документов (\\d+), "
                                   "строк (\\d+); проверка журнала: [^;]+$")
                        .arg(QRegularExpression::escape(r.Name), r.Serial),
                    QRegularExpression::MultilineOption);
                const QRegularExpressionMatch m = line.match(run.out);
                ASSERT_TRUE(m.hasMatch()) << run.out.toStdString();

                // Every document of the register is stored under its serial number, with each of its
                // records and printed lines once.
                QStringList documents;
                for (uint32_t d = 1; d <= r.Documents; ++d)
                    documents << QString::number(d);
                EXPECT_EQ(Column(QStringLiteral("select distinct DOCNUM from JOURNAL where SERIAL = ? order by 1"),
                                 {r.Serial}),
                          documents);
                EXPECT_EQ(Column(QStringLiteral("select distinct DOCNUM from JOURNALTEXT where SERIAL = ? order by 1"),
                                 {r.Serial}),
                          documents);
                const qint64 stored =
                    Column(QStringLiteral("select count(*) from JOURNAL where SERIAL = ?"), {r.Serial})
                        .value(0)
                        .toLongLong();
                const qint64 printed =
                    Column(QStringLiteral("select count(*) from JOURNALTEXT where SERIAL = ?"), {r.Serial})
                        .value(0)
                        .toLongLong();
                if (round == 1) {
                    // The first round stores the whole journal, as the poll says: the records and
                    // printed lines of each document, and a header row of each.
                    EXPECT_EQ(m.captured(1).toUInt(), r.Documents);
                    EXPECT_EQ(m.captured(2).toLongLong() + r.Documents, stored);
                    EXPECT_EQ(m.captured(4).toLongLong() + r.Documents, printed);
                    EXPECT_GT(stored, static_cast<qint64>(r.Documents));
                    rows.push_back(stored);
                    lines.push_back(printed);
                }
                // Nothing of the other registers among its printed lines, its own sales all there.
                const QStringList sold = Column(
                    QStringLiteral("select TRANSSTRING from JOURNALTEXT where SERIAL = ? and TRANSSTRING like '%Чай%'"),
                    {r.Serial});
                EXPECT_EQ(sold.size(), static_cast<qsizetype>(r.Documents));
                for (const QString& s : sold)
                    EXPECT_TRUE(s.contains(QStringLiteral("Чай ") + r.Tag)) << s.toStdString();
            }
        }
        // The rows are those of the four registers alone, and their numbers hold from round to round.
        size_t i = 0;
        for (const TShopPC& pc : FPCs)
            for (const TShopRegister& r : pc.Registers) {
                EXPECT_EQ(Column(QStringLiteral("select count(*) from JOURNAL where SERIAL = ?"), {r.Serial})
                              .value(0)
                              .toLongLong(),
                          rows[i]);
                EXPECT_EQ(Column(QStringLiteral("select count(*) from JOURNALTEXT where SERIAL = ?"), {r.Serial})
                              .value(0)
                              .toLongLong(),
                          lines[i]);
                ++i;
            }
        EXPECT_EQ(Column(QStringLiteral("select count(distinct SERIAL) from JOURNAL")), QStringList{"4"});
        EXPECT_EQ(Column(QStringLiteral("select count(distinct SERIAL) from JOURNALTEXT")), QStringList{"4"});
    }
}
