// The article commands of talvora-zevo-cli: the built program, copied into a folder of its own,
// against the register simulator on loopback and a database file made for the test.
#include "CliFixture.h"
#include "DatabaseFile.h"
#include "OptionsTaken.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimPacket.h"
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

// Each test gets a fresh database file in the fixture's folder and a running simulator; SetUp
// returns early when the base fixture has already failed.
class CliArticlesTest : public TCliFixture {
protected:
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
        ASSERT_TRUE(FSim.Start());
    }
    // Runs the program on the test's database and the simulator, answering no questions (with
    // Yes, --yes; without it, standard input is no terminal).
    TArtRun Run(const QStringList& command, bool Yes = true) {
        // The database, the loopback address and the simulator's port are added to every command
        // through WithOptionsTaken, and each run is allowed 120 seconds.
        return testdirs::RunProgram(FProgram,
                                    WithOptionsTaken(command, QStringList{"--db", FDb, "--ip", "127.0.0.1", "--port",
                                                                          QString::number(FSim.Port())} +
                                                                  (Yes ? QStringList{"--yes"} : QStringList{})),
                                    {}, 120000);
    }
    // The article commands (107) the simulator received since its log was cleared: "P 3", "D 11".
    QStringList ArticleCommands() const {
        // Skips each request's header of SimHeaderSize bytes and splits the rest on tabs; for
        // command 107 the second and third fields are joined, giving entries such as "P 2".
        QStringList out;
        for (const QByteArray& raw : FSim.Requests()) {
            const QList<QByteArray> f = raw.mid(regsim::SimHeaderSize).split('\t');
            if (f.value(0) == "107")
                out << QString::fromLatin1(f.value(1) + ' ' + f.value(2));
        }
        return out;
    }
    void Execute(const QString& Sql) const {
        // Each call opens and drops its own connection to the test's file, apart from the
        // program's runs.
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(Sql);
        q.Close();
    }
    int Count() const {
        // The count comes back in field N through the "as n" alias.
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select count(*) as n from articles"));
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }
    // Reads the simulator's article map inside WithState, which hands its state to the callback.
    int RegisterCount() {
        int n = 0;
        FSim.WithState([&](regsim::TSimState& s) { n = static_cast<int>(s.Articles.Articles.size()); });
        return n;
    }

    QString FDb;
    regsim::TRegisterSimulator FSim;
};

} // namespace

TEST_F(CliArticlesTest, ArticlesTravelBetweenRegisterDatabaseAndFiles) {
    // Twelve sample articles go into the simulator before anything is read.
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
    // These exports are what the two imports below must turn back into 12 rows after each clear.
    ASSERT_EQ(Run({"export-csv", csv}).exitCode, 0);
    ASSERT_EQ(Run({"export-xml", xml}).exitCode, 0);
    ASSERT_EQ(Run({"clear-articles"}).exitCode, 0);
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(Run({"import-csv", csv}).exitCode, 0);
    EXPECT_EQ(Count(), 12);
    ASSERT_EQ(Run({"clear-articles"}).exitCode, 0);
    ASSERT_EQ(Run({"import-xml", xml}).exitCode, 0);
    EXPECT_EQ(Count(), 12);

    // The register is emptied before the write, so the final count of 12 can come only from the
    // database.
    r = Run({"clear-register-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(RegisterCount(), 0);
    r = Run({"write-articles"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано: 12, не принято: 0\n"))) << r.err.toStdString();
    // Nothing was refused, so standard output stays empty.
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(RegisterCount(), 12);
}

TEST_F(CliArticlesTest, FailuresExitOneWithTheirReason) {
    {
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        // Code 5 gets tax 1 and codes 7 and 9 get tax 9; as the expected output shows, only code 5
        // is accepted.
        for (int code : {5, 7, 9})
            q.ExecuteSQL(QStringLiteral("insert into articles (code, name, tax) values (?, ?, ?)"),
                         {code, QStringLiteral("Товар"), code == 5 ? 1 : 9});
    }
    // Every refused article is listed with its code and the register's reason.
    TArtRun r = Run({"write-articles"});
    // One refused article makes the whole command exit 1, and each refused code is listed on
    // standard output with a tab before the reason.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringLiteral("7\tОшибка ЭККА: Неверное значение поля: 02\n"
                                    "9\tОшибка ЭККА: Неверное значение поля: 02\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано: 1, не принято: 2\n"))) << r.err.toStdString();
    EXPECT_EQ(RegisterCount(), 1);

    // With a Z-report due, clearing the register's articles fails and the message names the
    // Z-report.
    FSim.WithState([](regsim::TSimState& s) { s.Articles.ZReportDue = true; });
    r = Run({"clear-register-articles"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Z-отчет"))) << r.err.toStdString();

    // The short CSV keeps its full first line of 13 fields and stops at the second of 3. The NUL
    // case states its length 27 because the literal holds a NUL, which is the third character of
    // the code field "55", NUL, "00". The mismatched XML tag is reported at column 35, the end of
    // the 35-character text.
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
        {"missing file", {"import-csv"}, QByteArray(), "Файл не найден: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FDir.filePath(QStringLiteral("in.file"));
        // Removes the previous case's file; a null byte array means nothing is written, which
        // gives the missing-file case.
        QFile::remove(path);
        if (!c.file.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        // Every case must fail with exit 1 and its reason on standard error.
        r = Run(c.command + QStringList{path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
    }
}

// Codes 5 and 6 of register A and code 5 of register B: code 5 is written once, from row 3, and
// both of its rows are named.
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
    // The register refused nothing, so standard output stays empty although the run failed.
    EXPECT_EQ(r.out, QString());
}

TEST_F(CliArticlesTest, ImportPricesPreviewsStoresOnlyWithoutDryRunAndRefusesAWrongMap) {
    const QString list = FDir.filePath(QStringLiteral("prices.csv"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Prices use a decimal comma; code 8's price of -1 is refused at C3, column C of the file's
    // third line.
    f.write("Код;Наименование;Цена\n7;Хлеб;45,50\n8;Соль;-1\n");
    f.close();
    // One header row is skipped, and columns A, B and C map to code, name and price.
    const QStringList map{"import-prices", list, "--map", "code=A,name=B,price=C", "--header-rows", "1"};
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* shown; // in standard output, or in standard error for wrong usage
        int stored;
    } runs[] = {
        {"dry run", map + QStringList{"--dry-run"}, 0,
         "Новых: 1, изменённых: 0, без изменений: 0, отклонённых строк: 1", 0},
        {"stored", map, 0, "C3: цена не может быть меньше 0", 1},
        {"again: unchanged", map, 0, "Новых: 0, изменённых: 0, без изменений: 1, отклонённых строк: 1", 1},
        {"wrong map", {"import-prices", list, "--map", "code=A,colour=B"}, 2, "Неизвестное поле \"colour\"", 1},
        {"no map", {"import-prices", list}, 2, "не указано сопоставление столбцов", 1},
        {"wrong sheet count", map + QStringList{"--sheet", "0"}, 2, "--sheet должно быть целым числом от 1", 1},
    };
    // The runs share the database in order: the dry run stores nothing, the next stores code 7,
    // the third finds it unchanged, and the usage errors exit 2 with the count left at 1.
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const TArtRun run = Run(r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err.toStdString();
        // Usage errors print on standard error, results on standard output.
        EXPECT_TRUE((r.exitCode == 2 ? run.err : run.out).contains(QString::fromUtf8(r.shown)))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(Count(), r.stored);
    }
}

// A long list is shown by its counts and first rows; --report writes every row to a file.
TEST_F(CliArticlesTest, ALongPriceListPrintsItsFirstRowsAndReportsThemAll) {
    const QString list = FDir.filePath(QStringLiteral("long.csv"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Код;Наименование;Цена\n");
    for (int i = 1; i <= 60; ++i)
        f.write(
            QStringLiteral("%1;Товар %1;%2\n").arg(i).arg(i % 5 ? QString::number(i) : QStringLiteral("нет")).toUtf8());
    f.write("7;Повтор;1\n");
    f.close();
    const QString report = FDir.filePath(QStringLiteral("report.txt"));
    const QStringList map{"import-prices", list, "--map", "code=A,name=B,price=C", "--header-rows", "1", "--dry-run"};

    TArtRun r = Run(map);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList shown = r.out.trimmed().split(u'\n');
    EXPECT_EQ(shown.first(), QStringLiteral("Новых: 48, изменённых: 0, без изменений: 0, отклонённых строк: 13"));
    EXPECT_TRUE(shown.contains(QStringLiteral("  … и ещё 28"))) << r.out.toStdString();
    EXPECT_EQ(shown.last(), QStringLiteral("Все строки: параметр --report ФАЙЛ"));
    // The summary, a heading, the first 20 new rows, the "… и ещё 28" line for the other 48 − 20,
    // a heading, all 13 refusals and the hint to --report.
    EXPECT_EQ(shown.size(), 1 + 1 + 20 + 1 + 1 + 13 + 1);

    r = Run(map + QStringList{"--report", report});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Все строки записаны в файл ") + report)) << r.out.toStdString();
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList all = QString::fromUtf8(written.readAll()).trimmed().split(u'\n');
    // The report holds the summary, a heading, all 48 new rows, a heading and the 13 refusals.
    EXPECT_EQ(all.size(), 1 + 1 + 48 + 1 + 13);
    EXPECT_EQ(all[2], QStringLiteral("  строка 2: код 1 \"Товар 1\": Цена 1.00, Остаток 0, Отдел 1, Группа 1, Налог А, "
                                     "Фиксированная цена"));
    EXPECT_EQ(all[all.size() - 2], QStringLiteral("  C61: цена «нет» — не число"));
    EXPECT_EQ(all.last(), QStringLiteral("  A62: код 7 уже был в строке 8"));
    // Both runs were dry runs, so the table stays empty.
    EXPECT_EQ(Count(), 0);
}

TEST_F(CliArticlesTest, ChangesAreWrittenAloneAfterTheirListAndAReadOverThemNeedsYes) {
    FSim.WithState([](regsim::TSimState& s) {
        for (uint32_t code = 1; code <= 6; ++code)
            s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    // Right after a read nothing is unsent, so the read runs without --yes.
    ASSERT_EQ(Run({"read-articles"}, false).exitCode, 0) << "nothing unsent: the read needs no --yes";
    // One price change and one deletion make the two unsent changes the next read warns about.
    Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 99.5 WHERE CODE = 2"));
    Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 4"));

    TArtRun r = Run({"read-articles"}, false);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Есть 2 неотправленных изменения. Прочитать товары из ЭККА и заменить их?")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--yes"))) << r.err.toStdString();
    // Without --yes the read refuses and leaves the 5 rows as they were.
    EXPECT_EQ(Count(), 5) << "the table kept its changes";

    struct TCase {
        const char* Name;
        QStringList Command;
        bool Yes;
        int Exit;
        const char* Shown; // in the output or the messages
        QStringList Sent;
    };
    // The cases run in order on shared state: only the "written" case sends anything, P for code 2
    // and D for code 4, after which nothing is left unsent.
    const TCase cases[] = {
        {"dry run",
         {"write-articles", "--changed", "--dry-run"},
         false,
         0,
         "Добавить: 0, изменить: 1, удалить в ЭККА: 1",
         {}},
        {"no terminal to ask on", {"write-articles", "--changed"}, false, 1, "добавьте --yes", {}},
        {"dry run without --changed", {"write-articles", "--dry-run"}, true, 2, "--changed", {}},
        {"written", {"write-articles", "--changed"}, true, 0, "Записано: 1, удалено: 1, не принято: 0", {"P 2", "D 4"}},
        {"nothing left", {"write-articles", "--changed"}, false, 0, "Неотправленных изменений нет.", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the simulator's request log so that each case's commands are checked on their
        // own.
        FSim.ClearLog();
        r = Run(c.Command, c.Yes);
        EXPECT_EQ(r.exitCode, c.Exit) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.Shown))) << (r.out + r.err).toStdString();
        EXPECT_EQ(ArticleCommands(), c.Sent);
    }
    // The six sample articles less the deleted code 4 leave 5 in the register.
    EXPECT_EQ(RegisterCount(), 5);
    ASSERT_EQ(Run({"read-articles"}, false).exitCode, 0) << "the register holds the table: nothing unsent";
    EXPECT_EQ(Count(), 5);
}
