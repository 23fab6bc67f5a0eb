// talvora-zevo-cli as a script runs it: the built program, copied into a folder of its own so that
// its settings, log and database land there, against the register simulator on loopback.
#include "CliFixture.h"
#include "Clock.h"
#include "DatabaseFile.h"
#include "DbTestSupport.h"
#include "LoopbackPort.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TestDirs.h"
#include "Win1251.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TRun = testdirs::TProgramRun;

// Each test gets the fixture's copied program and folder (FProgram, FDir) plus a register
// simulator that is started before the test body and, as a member, keeps listening until the test
// ends.
class CliTest : public TCliFixture {
protected:
    // If the fixture's SetUp failed with an ASSERT, that only returned from it; HasFatalFailure
    // catches that here, so no simulator is started for a test whose body gtest will skip.
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A simulator that did not start fails the test before any command is pointed at a port
        // nobody listens on.
        ASSERT_TRUE(FSim.Start());
    }

    // Runs the copied program with these arguments and, if given, this text on standard input; the
    // exit code and both outputs come back in the TRun.
    TRun Run(const QStringList& args, const QByteArray& input = QByteArray()) {
        return testdirs::RunProgram(FProgram, args, input);
    }
    QStringList Register(uint16_t port) const {
        return {QStringLiteral("--ip"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port)};
    }
    // Writes the settings file beside the copied program, where the program looks for it;
    // WriteOnly truncates, so each call replaces what an earlier step wrote.
    void WriteSettings(const QByteArray& xml) {
        QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        // ASSERT only returns from this void helper, so the calling test goes on, and its later
        // checks fail on the missing settings.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    // Builds the path of today's log from the date CurrentDateTime gives, e.g. on 5 March 2024 it
    // is Logs/2024/03/zizuda05032024.log.
    QString LogText() const {
        const QDate today = CurrentDateTime().date();
        QFile f(FDir.filePath(
            QStringLiteral("Logs/%1/zizuda%2.log")
                .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy")))));
        // Decoded from Windows-1251; a log that was never written gives an empty string, so a
        // contains() check on it fails instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? win1251::Decode(f.readAll()) : QString();
    }

    // The simulator reached through Register(FSim.Port()) or through a settings file that names
    // its port.
    regsim::TRegisterSimulator FSim;
};

} // namespace

TEST_F(CliTest, CheckPrintsTheSerialNumber) {
    // A serial set on the simulator must come back unchanged on standard output, Cyrillic letters
    // included.
    FSim.SetSerial(QStringLiteral("ЗВ00000042"));
    const TRun r = Run(QStringList{QStringLiteral("check")} + Register(FSim.Port()));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("ЗВ00000042\n"));
    EXPECT_EQ(r.err, QString()); // no terminal: no status lines
    // The log records the command line the program was started with.
    EXPECT_TRUE(LogText().contains(QStringLiteral("Командная строка: check"))) << LogText().toStdString();
}

// With no --ip or --port, the address and port are taken from the IP and Port settings in the
// file.
TEST_F(CliTest, AddressAndPortComeFromTheSharedSettingsFile) {
    WriteSettings(QStringLiteral("<Config><IP>127.0.0.1</IP><Port>%1</Port></Config>").arg(FSim.Port()).toUtf8());
    const TRun r = Run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The simulator was given no serial here, so this is the serial it reports by default.
    EXPECT_EQ(r.out, QStringLiteral("TZ00000001\n"));
    // An option wins over the file.
    const TRun closed =
        Run({QStringLiteral("--port"), QString::number(testports::ClosedLoopbackPort()), QStringLiteral("check")});
    // The file alone would reach the simulator; exit 1 shows that the closed port given as an
    // option replaced the file's port.
    EXPECT_EQ(closed.exitCode, 1);
}

// On a closed port the command exits 1, prints nothing on standard output, and its stderr and log
// both carry the message with that port in it.
TEST_F(CliTest, NoRegisterExitsOneWithTheWindowsMessage) {
    const uint16_t closed = testports::ClosedLoopbackPort();
    const TRun r = Run(QStringList{QStringLiteral("check")} + Register(closed));
    const QString refused =
        QStringLiteral("ЭККА не отвечает на 127.0.0.1:%1. Проверьте адрес, порт и что ЭККА включён.").arg(closed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, refused + QStringLiteral("\n"));
    EXPECT_TRUE(LogText().contains(refused));

    // 256 is above 255, so this is not an IPv4 address; it is refused as an address name with the
    // same exit code 1 but a message of its own.
    const TRun bad = Run({QStringLiteral("check"), QStringLiteral("--ip"), QStringLiteral("192.168.1.256")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, QStringLiteral("Некорректное доменное имя ЭККА \"192.168.1.256\" (настройка IP). Укажите "
                                      "IP-адрес ЭККА вида 192.168.1.5 или имя компьютера, которое знает сеть.\n"));
}

// Exit 2 is for usage errors: no command, an unknown command, an extra argument, --port with no
// value, ports 0 and 70000 outside 1..65535, a port that is not a number, an empty --ip and an
// unknown option.
TEST_F(CliTest, WrongUsageExitsTwo) {
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("nope")},
        {QStringLiteral("check"), QStringLiteral("extra")},
        {QStringLiteral("check"), QStringLiteral("--port")},
        {QStringLiteral("check"), QStringLiteral("--port"), QStringLiteral("0")},
        {QStringLiteral("check"), QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("check"), QStringLiteral("--port"), QStringLiteral("x")},
        {QStringLiteral("check"), QStringLiteral("--ip=")},
        {QStringLiteral("--bogus"), QStringLiteral("check")},
    };
    for (const QStringList& args : cases) {
        const TRun r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_EQ(r.out, QString()) << args.join(u' ').toStdString();
        // Each usage error points to --help on stderr.
        EXPECT_TRUE(r.err.contains(QStringLiteral("talvora-zevo-cli --help"))) << r.err.toStdString();
    }
    // --help exits 0 and names every listed command and option.
    const TRun help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"check", "last-serial", "--ip", "--port", "--db", "--yes", "--version"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(word))) << word;
    // Every command's summary starts in the same column.
    const QStringList lines = help.out.split(u'\n');
    // The command lines follow the heading "Команды:" and run up to the first empty line.
    const qsizetype commands = lines.indexOf(QStringLiteral("Команды:"));
    ASSERT_GE(commands, 0);
    QSet<qsizetype> columns;
    for (qsizetype i = commands + 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        // Searching from index 2 skips the leading indent, so the first double space after the
        // name is found, e.g. "  check      x" gives gap 7 and start 13.
        const qsizetype gap = lines[i].indexOf(QStringLiteral("  "), 2);
        // A line without a double space after its name has no summary column and fails here.
        ASSERT_GT(gap, 0) << lines[i].toStdString();
        qsizetype start = gap;
        while (start < lines[i].size() && lines[i][start] == u' ')
            ++start;
        columns.insert(start);
    }
    // A single column in the set means every summary starts at the same place.
    EXPECT_EQ(columns.size(), 1);

    const TRun version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("talvora-zevo-cli ")));
    // The version ends in three dot-separated numbers and a newline, e.g. "talvora-zevo-cli
    // 1.2.3\n".
    EXPECT_TRUE(version.out.contains(QRegularExpression(QStringLiteral("\\d+\\.\\d+\\.\\d+\n$"))))
        << version.out.toStdString();
}

TEST_F(CliTest, EachCommandHasItsHelpAndRefusesOptionsItDoesNotTake) {
    // "help sales" prints the usage of that command alone, starting with its usage line.
    const TRun help = Run({QStringLiteral("help"), QStringLiteral("sales")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Использование: talvora-zevo-cli sales"))) << help.out.toStdString();
    for (const char* option : {"--date ДАТА", "--by ВИД", "--register НАЗВАНИЕ", "--db ФАЙЛ", "130"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
    // An option of another command does not appear in this command's help.
    EXPECT_FALSE(help.out.contains(QStringLiteral("--keep-existing")));
    const TRun asked = Run({QStringLiteral("sales"), QStringLiteral("--help")});
    EXPECT_EQ(asked.exitCode, 0);
    // "sales --help" prints the same text as "help sales".
    EXPECT_EQ(asked.out, help.out);
    // "help" with no command prints what -h prints.
    EXPECT_EQ(Run({QStringLiteral("help")}).out, Run({QStringLiteral("-h")}).out);
    // Nothing is set up for the help: no log folder.
    EXPECT_FALSE(QDir(FDir.path()).exists(QStringLiteral("Logs")));

    // Options a command does not take, and help for an unknown command, are usage errors: exit 2
    // and exactly two lines on stderr, the reason and the pointer to --help.
    const struct {
        QStringList Args;
        QString Err;
    } refused[] = {
        {{"export-csv", "a.csv", "--date", "2024-01-01"}, "у команды export-csv нет параметра --date"},
        {{"check", "--yes"}, "у команды check нет параметра --yes"},
        {{"download-journal", "--all"}, "у команды download-journal нет параметра --all"},
        {{"help", "nope"}, "неизвестная команда nope"},
    };
    for (const auto& c : refused) {
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.exitCode, 2) << c.Args.join(u' ').toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, QStringLiteral("talvora-zevo-cli: %1\nСправка: talvora-zevo-cli --help\n").arg(c.Err));
    }
    // export-csv was refused before it wrote anything, so a.csv was never created.
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("a.csv"))));
}

// Database commands work on the file given with --db, or without it on the file under Data/ beside
// the program.
TEST_F(CliTest, DatabaseCommandsUseTheGivenFileOrTheWindowsOne) {
    const QString file = FDir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(file);
    {
        // The block ends q and db before the program is started on the same file.
        TMyDB db(QString(), file, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("insert into journal (id, serial) values (3, ?)"), {QStringLiteral("ЗВ00000042")});
    }
    // last-serial reads back the serial that was just inserted.
    TRun r = Run({QStringLiteral("last-serial"), QStringLiteral("--db"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("ЗВ00000042\n"));

    const QString missing = FDir.filePath(QStringLiteral("missing.FDB"));
    // A --db file that does not exist is not created: exit 1, with the path named on stderr.
    r = Run({QStringLiteral("last-serial"), QStringLiteral("--db"), missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("не создаётся"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    // Without --db: the file the window would use, made on first use.
    r = Run({QStringLiteral("last-serial")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A database made on first use holds no journal, so the serial printed is empty and only the
    // newline is left.
    EXPECT_EQ(r.out, QStringLiteral("\n"));
    EXPECT_TRUE(QFile::exists(FDir.filePath(QStringLiteral("Data/TvDB.FDB"))));

    // A file that is not a database: exit 1 with the database's error.
    QFile junk(FDir.filePath(QStringLiteral("junk.FDB")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    // The junk file is named in the error, exit 1.
    r = Run({QStringLiteral("last-serial"), QStringLiteral("--db"), junk.fileName()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(junk.fileName())) << r.err.toStdString();
}

// Without any option, check reaches the register through the settings file beside the program.
TEST_F(CliTest, UsesTheRegisterAddressAndPortTheWindowStored) {
    // The window's settings file beside the program, as the window writes it at close.
    WriteSettings(QStringLiteral("<Config><IP>127.0.0.1</IP><Port>%1</Port></Config>").arg(FSim.Port()).toUtf8());
    const TRun r = Run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("TZ00000001\n"));
    // Unlike a help command, a command that ran creates the log folder.
    EXPECT_TRUE(QDir(FDir.path()).exists(QStringLiteral("Logs")));
}

// Each case leaves no usable IP setting, and check and read-articles must both name the missing
// setting, exit 1, and print nothing on standard output.
TEST_F(CliTest, WithoutAnAddressGivenOrStoredTheMissingSettingIsNamed) {
    // The command line does not fall back on the window's default address, which no test may reach.
    const struct {
        const char* Name;
        QByteArray Settings; // empty: no settings file
    } cases[] = {
        {"no settings file", {}},
        {"empty address", "<Config><IP/><Port>5999</Port></Config>"},
        {"blank address", "<Config><IP>  </IP></Config>"},
        {"port only", "<Config><Port>5999</Port></Config>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing the file first keeps one case's settings from leaking into the next; only cases
        // with content write a new one.
        QFile::remove(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        if (!c.Settings.isEmpty())
            WriteSettings(c.Settings);
        for (const QStringList& command : {QStringList{"check"}, QStringList{"read-articles", "--yes"}}) {
            const TRun r = Run(command);
            EXPECT_EQ(r.exitCode, 1) << command.first().toStdString();
            EXPECT_EQ(r.out, QString()) << command.first().toStdString();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("Адрес ЭККА не задан: укажите его параметром --ip АДРЕС")))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("настройка IP в файле"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("talvora-zevo.cfg"))) << r.err.toStdString();
            // No register is contacted, so no register error appears; only the missing setting is
            // named.
            EXPECT_FALSE(r.err.contains(QStringLiteral("Ошибка ЭККА"))) << r.err.toStdString();
        }
    }
}

// "TZ0001" has 6 characters and "TZ000000012345" has 14; each is refused because 10 are needed,
// with exit 1 and nothing on standard output.
TEST_F(CliTest, ASerialOfTheWrongFormExitsOneWithTheReason) {
    for (const char* serial : {"TZ0001", "TZ000000012345"}) {
        FSim.SetSerial(QString::fromLatin1(serial));
        const TRun r = Run(QStringList{QStringLiteral("check")} + Register(FSim.Port()));
        EXPECT_EQ(r.exitCode, 1) << serial;
        EXPECT_EQ(r.out, QString()) << serial;
        EXPECT_EQ(r.err, QStringLiteral("ЭККА вернул серийный номер неверного вида: \"%1\" (нужно 10 символов)\n")
                             .arg(QString::fromLatin1(serial)));
    }
}

TEST_F(CliTest, APortThatIsNoPortIsNamedInTheMessage) {
    // Ports that are refused: not a number, 0, 65536 (above 65535), a negative number, and digits
    // followed by a letter.
    for (const char* port : {"abc", "0", "65536", "-1", "5999x"}) {
        WriteSettings(QStringLiteral("<Config><IP>127.0.0.1</IP><Port>%1</Port></Config>").arg(port).toUtf8());
        const TRun r = Run({QStringLiteral("check")});
        EXPECT_EQ(r.exitCode, 1) << port;
        EXPECT_EQ(r.err, QStringLiteral("Неверный порт ЭККА (настройка Port): \"%1\". Нужно число от 1 до 65535.\n")
                             .arg(QString::fromLatin1(port)));
    }
}

// Builds an old-format database with isql: rows 1 and 2 get CODE 5 and row 3 gets CODE 6, so code
// 5 is held by two rows, which the output reports as "строк 2".
TEST_F(CliTest, ConvertDatabaseConvertsAnOldFileInPlace) {
    const QString old = FDir.filePath(QStringLiteral("shop.fdb"));
    QByteArray script = LegacyDatabaseScript(old);
    for (int id = 1; id <= 3; ++id)
        script += "INSERT INTO ARTICLES (ID, CODE, NAME) VALUES (" + QByteArray::number(id) + ", " +
                  QByteArray(id < 3 ? "5" : "6") + ", 'x');\n";
    script += "COMMIT;\n";
    QByteArray output;
    // A non-zero isql exit means the old database was not built, so the test cannot go on.
    ASSERT_EQ(RunIsql(script, output), 0) << output.toStdString();

    // Server settings do not matter: the file is converted where it lies.
    WriteSettings("<Config><DBServer>192.0.2.1</DBServer></Config>");
    const TRun r = Run({QStringLiteral("convert-database"), old});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  ARTICLES: SERIAL, CODE = <пусто>, 5: строк 2\n")))
        << r.out.toStdString();
    // The old file is kept beside the converted one as shop.win1251.fdb.
    EXPECT_TRUE(r.out.contains(QStringLiteral("База данных \"%1\" преобразована; прежний файл сохранён как \"%2\".")
                                   .arg(old, FDir.filePath(QStringLiteral("shop.win1251.fdb")))))
        << r.out.toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("ARTICLES: SERIAL, CODE = <пусто>, 5: строк 2")));
    EXPECT_FALSE(IsLegacyDatabase(old));

    // A second run on the converted file exits 0 and says on stderr that no conversion is needed.
    const TRun again = Run({QStringLiteral("convert-database"), old});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err,
              QStringLiteral("База данных \"%1\" уже в формате программы, преобразование не нужно.\n").arg(old));

    // A file that does not exist gives exit 1 and the "not found" message with its path.
    const TRun missing = Run({QStringLiteral("convert-database"), FDir.filePath(QStringLiteral("none.fdb"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              QStringLiteral("Файл базы данных \"%1\" не найден\n").arg(FDir.filePath(QStringLiteral("none.fdb"))));
}
