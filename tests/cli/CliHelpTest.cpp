// The command table, the parser and the help agree: every option a command takes is in its help,
// and every other one is refused with its name. Run in process, over every command and option.
#include "CliHelp.h"
#include "CliCommands.h"
#include "CliOptions.h"

#include <gtest/gtest.h>

namespace {

// The widest line any help text may have, checked by ExpectFits.
constexpr qsizetype HelpWidth = 80;

// Options are matched by Name only, against the command's AcceptedOptions.
bool Takes(const TCliCommand& Command, const TCliOption& Option) {
    for (const TCliOption& o : Command.AcceptedOptions())
        if (o.Name == Option.Name)
            return true;
    return false;
}

// The help lists the option: a line starts with it ("  --date ДАТА ...", "  --yes, -y ...").
bool Lists(const QString& Help, const TCliOption& Option) {
    // There are three forms. The name followed by a space (a value follows), the name followed by
    // a comma (a short form follows), or the name alone on its line.
    for (const QString& line : Help.split(u'\n'))
        if (line.startsWith(QStringLiteral("  ") + Option.Name + u' ') ||
            line.startsWith(QStringLiteral("  ") + Option.Name + u',') || line == QStringLiteral("  ") + Option.Name)
            return true;
    return false;
}

// The command with the arguments it needs and Option with a value it takes.
QStringList CallWith(const TCliCommand& Command, const TCliOption& Option) {
    // One "x" is added per required argument. An option with a Check gets "5999", a value a port
    // check accepts; any other option gets "x". For check with --port this gives {"check",
    // "--port", "5999"}.
    QStringList args{Command.Name};
    for (int i = 0; i < Command.ArgumentCount; ++i)
        args << QStringLiteral("x");
    args << Option.Name;
    if (!Option.IsSwitch())
        args << (Option.Check ? QStringLiteral("5999") : QStringLiteral("x"));
    return args;
}

// Besides the width, each help must carry the exit code 130 line as a line of its own, with a
// newline on both sides.
void ExpectFits(const QString& Help, const QString& What) {
    for (const QString& line : Help.split(u'\n'))
        EXPECT_LE(line.size(), HelpWidth) << What.toStdString() << ": " << line.toStdString();
    EXPECT_TRUE(Help.contains(QStringLiteral("\n  130  остановлено Ctrl+C\n"))) << What.toStdString();
}

} // namespace

TEST(CliHelp, EveryOptionACommandTakesIsInItsHelpAndNoOtherIsAccepted) {
    // A floor on the option count, so an empty table cannot make the loops below pass with nothing
    // checked.
    ASSERT_GT(EveryCliOption().size(), 20);
    for (const TCliCommand& c : CliCommands()) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString help = CliCommandUsage(c);
        ExpectFits(help, c.Name);
        EXPECT_TRUE(Lists(help, cliopt::Help));
        // Only the summary's first 20 characters are sought, so the help may wrap or shorten the
        // rest of it.
        EXPECT_TRUE(help.contains(c.Summary.left(20))) << help.toStdString();
        for (const TCliOption& o : EveryCliOption()) {
            if (o.Name == cliopt::Help.Name || o.Name == cliopt::Version.Name)
                continue;
            SCOPED_TRACE(o.Name.toStdString());
            const bool takes = Takes(c, o);
            EXPECT_EQ(Lists(help, o), takes) << help.toStdString();
            TCliOptions parsed;
            QString error;
            // Parsing uses only the command, its "x" arguments and this one option, so any refusal
            // comes from this option alone.
            const bool ok = ParseCliOptions(CallWith(c, o), parsed, error);
            const QString refusal = QStringLiteral("у команды %1 нет параметра %2").arg(c.Name, o.Name);
            if (takes) {
                // An option that needs another (--baud needs --serial) may still be refused, but not as foreign.
                EXPECT_NE(error, refusal);
                if (ok) {
                    EXPECT_TRUE(parsed.Has(o));
                }
            } else {
                // An option the command does not take must fail, and with exactly the "no such
                // parameter" wording for this command.
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, refusal);
            }
        }
    }
}

// Commands are sought as a line starting with two spaces, the name and a space, so a name that
// appears only inside another word does not count.
TEST(CliHelp, TheListOfCommandsNamesEveryCommandAndOptionWithinEightyColumns) {
    const QString usage = CliUsage();
    ExpectFits(usage, QStringLiteral("--help"));
    for (const TCliCommand& c : CliCommands())
        EXPECT_TRUE(usage.contains(QStringLiteral("\n  ") + c.Name + u' ')) << c.Name.toStdString();
    for (const TCliOption& o : EveryCliOption())
        EXPECT_TRUE(Lists(usage, o)) << o.Name.toStdString();
}

TEST(CliHelp, OptionsAreReadInEveryFormAndPlace) {
    // An empty Error means the arguments must parse.
    const struct {
        const char* Name;
        QStringList Args;
        QString Error; // empty: parsed
    } cases[] = {
        {"before the command", {"--port", "5999", "check"}, {}},
        {"with =", {"check", "--port=5999"}, {}},
        {"short form", {"clear-journal", "-y"}, {}},
        {"after --, a word", {"export-csv", "--", "--date"}, {}},
        {"foreign before the command",
         {"--date", "2024-01-01", "export-csv", "a.csv"},
         "у команды export-csv нет параметра --date"},
        {"foreign with =", {"export-csv", "a.csv", "--date=2024-01-01"}, "у команды export-csv нет параметра --date"},
        {"unknown", {"check", "--bogus"}, "неизвестный параметр --bogus"},
        {"value missing", {"check", "--port"}, "после --port нужно значение"},
        {"value empty", {"check", "--ip="}, "пустое значение --ip"},
        {"switch with a value", {"clear-journal", "--yes=1"}, "параметр --yes указывается без значения"},
        {"port out of range", {"check", "--port", "70000"}, "порт должен быть числом от 1 до 65535: 70000"},
        {"two ways to one register",
         {"check", "--serial", "/dev/ttyS0", "--ip", "127.0.0.1"},
         "--serial указывается вместо --ip и --port"},
        {"all and names", {"sales", "--all", "--register", "Касса 1"}, "--all указывается вместо --register"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCliOptions parsed;
        QString error;
        // The return value must match whether an error is expected. The error text must also match
        // exactly, so a successful parse leaves it empty.
        EXPECT_EQ(ParseCliOptions(c.Args, parsed, error), c.Error.isEmpty());
        EXPECT_EQ(error, c.Error);
    }
    TCliOptions parsed;
    QString error;
    // --register is given twice, once with a space and once with "=". Both values are kept in
    // order, and " Касса 1 " is trimmed to "Касса 1".
    ASSERT_TRUE(ParseCliOptions({"sales", "--register", " Касса 1 ", "--date", "2024-01-01", "--register=Касса 2"},
                                parsed, error))
        << error.toStdString();
    EXPECT_EQ(parsed.Command, QStringLiteral("sales"));
    EXPECT_EQ(parsed.Values(cliopt::Register), QStringList({"Касса 1", "Касса 2"}));
    EXPECT_EQ(parsed.Value(cliopt::Date), QStringLiteral("2024-01-01"));
    EXPECT_FALSE(parsed.Has(cliopt::To));
    // CliCommandName skips "--db" and its value that come before the command word.
    EXPECT_EQ(CliCommandName({"--db", "a.fdb", "sales", "--date", "2024-01-01"}), QStringLiteral("sales"));
}
