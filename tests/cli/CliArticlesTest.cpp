// The article commands of talvora-zevo-cli: the built program, copied into a folder of its own,
// against the register simulator on loopback and a database file made for the test.
#include "DatabaseFile.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Win1251.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestDirs.h"

namespace {

using TArtRun = testdirs::TProgramRun;

class CliArticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), FDir.path());
        ASSERT_FALSE(FProgram.isEmpty());
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
        ASSERT_TRUE(FSim.Start());
    }
    // Runs the program on the test's database and the simulator, answering no questions.
    TArtRun Run(const QStringList& command) {
        return testdirs::RunProgram(
            FProgram,
            command + QStringList{"--db", FDb, "--ip", "127.0.0.1", "--port", QString::number(FSim.Port()), "--yes"},
            {}, 120000);
    }
    int Count() const {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select count(*) as n from articles"));
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }
    int RegisterCount() {
        int n = 0;
        FSim.WithState([&](regsim::TSimState& s) { n = static_cast<int>(s.Articles.Articles.size()); });
        return n;
    }

    QTemporaryDir FDir;
    QString FProgram;
    QString FDb;
    regsim::TRegisterSimulator FSim;
};

} // namespace

TEST_F(CliArticlesTest, ArticlesTravelBetweenRegisterDatabaseAndFiles) {
    FSim.WithState([](regsim::TSimState& s) {
        for (uint32_t code = 1; code <= 12; ++code)
            s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    TArtRun r = Run({"read-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Операция завершена."))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Прочитано: 12\n"))) << r.err.toStdString();
    EXPECT_EQ(Count(), 12);

    const QString csv = FDir.filePath(QStringLiteral("a.csv")), xml = FDir.filePath(QStringLiteral("a.xml"));
    ASSERT_EQ(Run({"export-csv", csv}).exitCode, 0);
    ASSERT_EQ(Run({"export-xml", xml}).exitCode, 0);
    ASSERT_EQ(Run({"clear-articles"}).exitCode, 0);
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(Run({"import-csv", csv}).exitCode, 0);
    EXPECT_EQ(Count(), 12);
    ASSERT_EQ(Run({"clear-articles"}).exitCode, 0);
    ASSERT_EQ(Run({"import-xml", xml}).exitCode, 0);
    EXPECT_EQ(Count(), 12);

    r = Run({"clear-register-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(RegisterCount(), 0);
    r = Run({"write-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано: 12, не принято: 0\n"))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(RegisterCount(), 12);
}

TEST_F(CliArticlesTest, FailuresExitOneWithTheirReason) {
    {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        for (int code : {5, 7, 9})
            q.ExecuteSQL(QStringLiteral("insert into articles (code, name, tax) values (?, ?, ?)"),
                         {code, QStringLiteral("Товар"), code == 5 ? 1 : 9});
    }
    // Every refused article is listed with its code and the register's reason.
    TArtRun r = Run({"write-articles"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringLiteral("7\tОшибка ЭККА: Неверное значение поля: 02\n"
                                    "9\tОшибка ЭККА: Неверное значение поля: 02\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано: 1, не принято: 2\n"))) << r.err.toStdString();
    EXPECT_EQ(RegisterCount(), 1);

    FSim.WithState([](regsim::TSimState& s) { s.Articles.ZReportDue = true; });
    r = Run({"clear-register-articles"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Z-отчет"))) << r.err.toStdString();

    const struct {
        const char* name;
        QStringList command;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"CSV line too short",
         {"import-csv"},
         "0;1;x;1;1;1;1;1;1;;;;\r\n0;2;x\r\n",
         "Строка 2: полей 3, а нужно 13. Сохранено строк до неё: 1; строка 2 и следующие не загружены."},
        {"CSV NUL inside a code",
         {"import-csv"},
         QByteArray("0;55\0"
                    "00;x;1;1;1;1;1;1;;;;\r\n",
                    27),
         "Строка 1, поле 2 (CODE): нулевой байт (код 00) в позиции 3"},
        {"CSV line of separators",
         {"import-csv"},
         ";;;;;;;;;;;;\r\n",
         "Строка 1, поле 2 (CODE): код артикула не указан"},
        {"XML element without a code",
         {"import-xml"},
         "<ARTICLES><Art NAME=\"x\"/></ARTICLES>",
         "Элемент 1 файла XML: нет атрибута CODE"},
        {"XML not well-formed",
         {"import-xml"},
         "<ARTICLES><Art CODE=\"1\"></ARTICLES>",
         "строка 1, столбец 35: закрывающий тег не соответствует открывающему"},
        {"missing file", {"import-csv"}, QByteArray(), "Не удалось открыть файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FDir.filePath(QStringLiteral("in.file"));
        QFile::remove(path);
        if (!c.file.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        r = Run(c.command + QStringList{path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
    }
}

TEST_F(CliArticlesTest, RepeatedCodesAreWrittenOnceAndNamedAndASilentRegisterEndsTheWrite) {
    {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        // Rows of two registers with the same code: the register takes one of them.
        q.ExecuteSQL(QStringLiteral("insert into articles (serial, code, name, tax) values (?, ?, ?, 1)"),
                     {QStringLiteral("A"), 5, QStringLiteral("Первый")});
        q.ExecuteSQL(QStringLiteral("insert into articles (serial, code, name, tax) values (?, ?, ?, 1)"),
                     {QStringLiteral("A"), 6, QStringLiteral("Шесть")});
        q.ExecuteSQL(QStringLiteral("insert into articles (serial, code, name, tax) values (?, ?, ?, 1)"),
                     {QStringLiteral("B"), 5, QStringLiteral("Второй")});
    }
    TArtRun r = Run({"write-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Код 5: строки 1, 3; записана строка 3 (Второй)\n")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано: 2, не принято: 0\n"))) << r.err.toStdString();
    EXPECT_EQ(RegisterCount(), 2);

    // A register that falls silent ends the write at its first unanswered article, with one reason.
    FSim.AddFault(regsim::TSimFault().ForCommand(107, "P\t").Times(1));
    FSim.AddFault(regsim::TSimFault::Silence().ForCommand(107, "P\t").Times(-1));
    r = Run({"write-articles"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка записи кода 5: Таймаут при чтении блока ЭККА. Запись "
                                              "артикулов остановлена: записано 1, не принято 0, не записано или "
                                              "без ответа 1 из 2.")))
        << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
}
