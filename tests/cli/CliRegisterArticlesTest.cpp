// The article commands of talvora-zevo-cli in a shop with two registers: each works on the
// articles of the register named by --register (or at the address given), kept apart by serial
// number; the rows kept before the list (without a serial number) become the first register's.
#include "CliFixture.h"
#include "DatabaseFile.h"
#include "OptionsTaken.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Win1251.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Serial1 = QStringLiteral("ТЗ00000001");
const QString Serial2 = QStringLiteral("ТЗ00000002");

class CliRegisterArticlesTest : public TCliFixture {
protected:
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
        for (int i = 0; i < 2; ++i) {
            FSims[i].SetSerial(i == 0 ? Serial1 : Serial2);
            ASSERT_TRUE(FSims[i].Start());
            FSims[i].WithState([&](regsim::TSimState& s) {
                for (uint32_t code = 1; code <= 3; ++code) {
                    regsim::TSimArticle a = regsim::TSimArticle::Sample(code);
                    a.Name = win1251::Encode(QStringLiteral("Касса %1 товар %2").arg(i + 1).arg(code));
                    s.Articles.Articles.insert(code, a);
                }
            });
        }
        QFile cfg(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><IP>127.0.0.1</IP>"
                                 "<Port>%1</Port><Registers><Register Name=\"Касса 1\" IP=\"127.0.0.1\" Port=\"%1\"/>"
                                 "<Register Name=\"Касса 2\" IP=\"127.0.0.1\" Port=\"%2\"/></Registers></Config>\n")
                      .arg(FSims[0].Port())
                      .arg(FSims[1].Port())
                      .toUtf8());
    }
    testdirs::TProgramRun Run(const QStringList& Args) {
        return testdirs::RunProgram(FProgram, WithOptionsTaken(Args, {"--db", FDb, "--yes"}), {}, 120000);
    }
    void Exec(const QString& Sql, const QVariantList& Values = {}) {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(Sql, Values);
    }
    // "code name" of the rows kept under Serial (null: without one), by code.
    QStringList Rows(const QString& Serial) {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        if (Serial.isNull())
            q.ExecuteSQL(QStringLiteral("select CODE, NAME from ARTICLES where SERIAL is null order by CODE"));
        else
            q.ExecuteSQL(QStringLiteral("select CODE, NAME from ARTICLES where SERIAL = ? order by CODE"), {Serial});
        QStringList rows;
        for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next())
            rows << d->Fields(0).AsString() + QLatin1Char(' ') + d->Fields(1).AsString();
        return rows;
    }
    QString RegisterName(int Sim, uint32_t Code) {
        QString name;
        FSims[Sim].WithState([&](regsim::TSimState& s) {
            name = s.Articles.Articles.contains(Code) ? win1251::Decode(s.Articles.Articles[Code].Name) : QString();
        });
        return name;
    }

    QString FDb;
    regsim::TRegisterSimulator FSims[2];
};

} // namespace

TEST_F(CliRegisterArticlesTest, EachRegisterKeepsItsOwnArticles) {
    Exec(QStringLiteral("insert into ARTICLES (CODE, NAME, PRICE) values (2, 'Старый 2', 5)"));
    Exec(QStringLiteral("insert into ARTICLES (CODE, NAME, PRICE) values (50, 'Старый 50', 5)"));
    const QStringList old{"2 Старый 2", "50 Старый 50"};
    const QStringList second{"1 Касса 2 товар 1", "2 Касса 2 товар 2", "3 Касса 2 товар 3"};
    const QString csv = FDir.filePath(QStringLiteral("first.csv"));
    const QString pdf = FDir.filePath(QStringLiteral("list.pdf"));

    // Each step: the command, its exit status, then the rows of each register and those without a serial.
    struct TStep {
        QStringList Args;
        int Exit;
        QStringList First, Second, Unkeyed;
    } steps[] = {
        // A register never seen: its serial number is unknown, nothing is exported.
        {{"export-csv", csv, "--register", "Касса 2"}, 1, {}, {}, old},
        {{"read-articles", "--register", "Касса 2"}, 0, {}, second, old},
        // The first register takes the old rows; its own article 2 replaces the old one.
        {{"read-articles", "--register", "касса 1"},
         0,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         second,
         {}},
        {{"export-csv", csv, "--register", "Касса 1"},
         0,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         second,
         {}},
        // The register at the address given is the second.
        {{"clear-articles", "--ip", "127.0.0.1", "--port", QString::number(FSims[1].Port())},
         0,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         {},
         {}},
        // Its list has nothing to show; the first register's has.
        {{"print-articles", "--pdf", pdf, "--register", "Касса 2"},
         1,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         {},
         {}},
        {{"print-articles", "--pdf", pdf, "--register", "Касса 1"},
         0,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         {},
         {}},
        // The first register's file becomes the second's articles.
        {{"import-csv", csv, "--register", "Касса 2"},
         0,
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         {"1 Касса 1 товар 1", "2 Касса 1 товар 2", "3 Касса 1 товар 3", "50 Старый 50"},
         {}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Args.join(u' ').toStdString());
        const testdirs::TProgramRun r = Run(s.Args);
        EXPECT_EQ(r.exitCode, s.Exit) << r.err.toStdString();
        EXPECT_EQ(Rows(Serial1), s.First);
        EXPECT_EQ(Rows(Serial2), s.Second);
        EXPECT_EQ(Rows(QString()), s.Unkeyed);
    }

    // An edit of one register's rows is written to that register alone.
    Exec(QStringLiteral("update ARTICLES set NAME = 'Сыр' where SERIAL = ? and CODE = 3"), {Serial2});
    testdirs::TProgramRun r = Run({"write-articles", "--register", "Касса 2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(RegisterName(1, 3), QStringLiteral("Сыр"));
    EXPECT_EQ(RegisterName(1, 50), QStringLiteral("Старый 50"));
    EXPECT_EQ(RegisterName(0, 3), QStringLiteral("Касса 1 товар 3"));
    EXPECT_EQ(RegisterName(0, 50), QString());

    // The serial numbers learnt are listed.
    r = Run({"registers"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\t") + Serial1 + QStringLiteral("\t"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\t") + Serial2 + QStringLiteral("\t"))) << r.out.toStdString();
}
