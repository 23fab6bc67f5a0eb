/*
 * Parses the command line in two passes. Split separates the words from the options, and it takes
 * the next argument as an option's value when the option is known and is not a switch.
 * ParseCliOptions then checks each option against the command's accepted list with OptionProblem,
 * records it in TCliOptions, and lastly refuses combinations with ConflictProblem. The cliopt
 * constants declare each option once. EveryCliOption builds, once, the union of all commands'
 * lists, which Split needs before the command is known. TCliOptions keeps every value under the
 * option's name, so repeated options keep their order.
 */
#include "CliOptions.h"

#include "CliCommands.h"

namespace {

// toInt with ok tells text apart from zero: "abc" fails the conversion, while "0" and "70000" fail
// the range.
QString PortProblem(const QString& Value) {
    bool ok = false;
    const int port = Value.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? QString()
                                            : QStringLiteral("порт должен быть числом от 1 до 65535: %1").arg(Value);
}

// toInt() gives 0 for text that is no number, so "fast", "0" and "-5" are all refused.
QString SpeedProblem(const QString& Value) {
    return Value.toInt() > 0 ? QString() : QStringLiteral("скорость должна быть положительным числом: %1").arg(Value);
}

// One option as written on the command line, before it is checked against the command.
struct TGivenOption {
    // Filled from EveryCliOption, not from the command's list, because the command may come after
    // its options.
    const TCliOption* Option = nullptr; // null: no command knows it
    QString Written;                    // the name as written ("--date", "-y")
    QString Value;
    bool HasValue = false;    // "--date=..." or "--date ..."
    // Kept apart from HasValue so that a switch written "--yes=1" can be refused. A switch never
    // takes the next argument as its value.
    bool InlineValue = false; // "--date=..."
};

struct TSplitArgs {
    QStringList Words; // the command and its arguments
    QList<TGivenOption> Options;
};

// Matches either the long name or the short one; the first match in list order wins.
const TCliOption* FindOption(const QList<TCliOption>& Options, const QString& Written) {
    for (const TCliOption& o : Options)
        if (o.Name == Written || (!o.Short.isEmpty() && o.Short == Written))
            return &o;
    return nullptr;
}

// Words and options apart; an option's value is taken with it ("--date 2024-01-01"), so that it
// is not read as the command.
TSplitArgs Split(const QStringList& Args) {
    TSplitArgs split;
    // After "--" every argument is a word, so an argument such as "-5" can be passed to a command.
    bool optionsEnd = false;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        // A lone "-" and anything not starting with '-' is a word.
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QStringLiteral("-")) {
            split.Words << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnd = true;
            continue;
        }
        TGivenOption given;
        // Only long options are split at '='. "--date=2024-01-01" gives Written "--date" and Value
        // "2024-01-01", while "-y=1" stays whole and is reported as unknown.
        const qsizetype eq = arg.startsWith(QStringLiteral("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
        given.Written = eq > 0 ? arg.left(eq) : arg;
        given.Option = FindOption(EveryCliOption(), given.Written);
        if (eq > 0) {
            given.Value = arg.mid(eq + 1);
            given.HasValue = given.InlineValue = true;
        } else if (given.Option && !given.Option->IsSwitch() && i + 1 < Args.size()) {
            // The next argument is taken as the value even when it starts with '-'.
            given.Value = Args[++i];
            given.HasValue = true;
        }
        split.Options << given;
    }
    return split;
}

// The first problem of one option given to a command that takes Accepted; empty for none.
QString OptionProblem(const TGivenOption& Given, const QString& Command, const QList<TCliOption>& Accepted) {
    // Checks in this order: unknown, not taken by the command, switch with an inline value,
    // missing value, empty value, and then the option's own Check.
    if (!Given.Option)
        return QStringLiteral("неизвестный параметр %1").arg(Given.Written);
    const TCliOption& o = *Given.Option;
    // Compared by Name, so a command's copy made with For() still matches.
    if (!FindOption(Accepted, o.Name))
        return QStringLiteral("у команды %1 нет параметра %2").arg(Command, o.Name);
    if (o.IsSwitch())
        return Given.InlineValue ? QStringLiteral("параметр %1 указывается без значения").arg(o.Name) : QString();
    if (!Given.HasValue)
        return QStringLiteral("после %1 нужно значение").arg(o.Name);
    // "--date=" reaches this point: it has a value, but the value is empty.
    if (Given.Value.isEmpty())
        return QStringLiteral("пустое значение %1").arg(o.Name);
    return o.Check ? o.Check(Given.Value) : QString();
}

// Options that name the same thing twice over.
QString ConflictProblem(const TCliOptions& O) {
    using namespace cliopt;
    // A register is reached either over the network or over a serial line.
    if (O.Has(Serial) && (O.Has(IP) || O.Has(Port)))
        return QStringLiteral("--serial указывается вместо --ip и --port");
    // A register of the list is named instead of its connection.
    if (O.Has(Register) && (O.Has(IP) || O.Has(Port) || O.Has(Serial)))
        return QStringLiteral("--register указывается вместо --ip, --port и --serial");
    // --all names every register of the list, so it excludes naming one.
    if (O.Has(All) && O.Has(Register))
        return QStringLiteral("--all указывается вместо --register");
    // --baud alone is refused, because only a serial line has a speed.
    if (O.Has(Baud) && !O.Has(Serial))
        return QStringLiteral("--baud задает скорость порта --serial");
    return QString();
}

} // namespace

namespace cliopt {
// Aggregate order: Name, ValueName, Help, Short, Repeatable, Check, CommandHelp. An empty
// ValueName makes a switch.
const TCliOption IP{QStringLiteral("--ip"), QStringLiteral("АДРЕС"),
                    QStringLiteral("адрес ЭККА (иначе из файла настроек, как в окне программы)")};
// Port and Baud are the only options with a Check here; every other option accepts any non-empty
// value.
const TCliOption Port{QStringLiteral("--port"),
                      QStringLiteral("ПОРТ"),
                      QStringLiteral("порт ЭККА (иначе из файла настроек, по умолчанию 5999)"),
                      QString(),
                      false,
                      PortProblem};
const TCliOption Serial{QStringLiteral("--serial"), QStringLiteral("ПОРТ"),
                        QStringLiteral("ЭККА на последовательном порту (/dev/ttyUSB0, COM1 = /dev/ttyS0) вместо --ip "
                                       "и --port")};
const TCliOption Baud{QStringLiteral("--baud"),
                      QStringLiteral("N"),
                      QStringLiteral("скорость порта --serial (по умолчанию 9600)"),
                      QString(),
                      false,
                      SpeedProblem};
// CommandHelp gives the shorter line for commands where --register cannot repeat.
const TCliOption Register{
    QStringLiteral("--register"),
    QStringLiteral("НАЗВАНИЕ"),
    QStringLiteral("ЭККА из списка (команда registers) вместо --ip, --port и --serial; у poll, sales и receipts "
                   "может повторяться (sales и receipts тогда берут данные, сохраненные опросом, без связи с ЭККА)"),
    QString(),
    false,
    nullptr,
    QStringLiteral("ЭККА из списка (команда registers) вместо --ip, --port и --serial")};
// Shares Register's Name, so TCliOptions stores both under one key, and Has, Value and Values read
// the same entries for either. EveryCliOption keeps only whichever of the two comes first.
const TCliOption Registers{Register.Name,
                           Register.ValueName,
                           Register.Help,
                           QString(),
                           true,
                           nullptr,
                           QStringLiteral("ЭККА из списка (команда registers); может повторяться")};
const TCliOption All{QStringLiteral("--all"), QString(), QStringLiteral("все ЭККА списка")};
const TCliOption Db{QStringLiteral("--db"), QStringLiteral("ФАЙЛ"),
                    QStringLiteral("файл базы данных (иначе тот же, что у окна программы)")};
// Has a short form, so both "--yes" and "-y" find it.
const TCliOption Yes{QStringLiteral("--yes"), QString(),
                     QStringLiteral("не спрашивать подтверждения перед удалением данных и записью изменений"),
                     QStringLiteral("-y")};
const TCliOption Date{QStringLiteral("--date"), QStringLiteral("ДАТА"), QStringLiteral("первый день, ГГГГ-ММ-ДД")};
const TCliOption To{QStringLiteral("--to"), QStringLiteral("ДАТА"),
                    QStringLiteral("последний день, ГГГГ-ММ-ДД (иначе тот же, что --date)")};
const TCliOption KeepExisting{QStringLiteral("--keep-existing"), QString(),
                              QStringLiteral("обновить строки, не удаляя сохраненные")};
const TCliOption Pdf{QStringLiteral("--pdf"), QStringLiteral("ФАЙЛ"), QStringLiteral("записать отчет в PDF")};
const TCliOption Xlsx{QStringLiteral("--xlsx"), QStringLiteral("ФАЙЛ"), QStringLiteral("записать отчет в XLSX")};
const TCliOption Csv{QStringLiteral("--csv"), QStringLiteral("ФАЙЛ"), QStringLiteral("записать таблицу в CSV")};
const TCliOption Autonomous{QStringLiteral("--autonomous"), QString(),
                            QStringLiteral("по журналу в базе данных, без ЭККА")};
const TCliOption By{QStringLiteral("--by"), QStringLiteral("ВИД"),
                    QStringLiteral("суммы по дням (day), неделям (week), месяцам (month), часам (hour) или отделам "
                                   "(department) вместо таблицы по товарам")};
const TCliOption Find{QStringLiteral("--find"), QStringLiteral("ТЕКСТ"),
                      QStringLiteral("слова из строк чека или номер чека")};
const TCliOption Write{QStringLiteral("--write"), QStringLiteral("ФАЙЛ"),
                       QStringLiteral("header-footer: записать строки из текстового файла UTF-8 (до 20 строк, "
                                      "сначала 10 строк заголовка, затем окончание)")};
const TCliOption Set{QStringLiteral("--set"), QStringLiteral("ЗНАЧЕНИЕ"),
                     QStringLiteral("prefix: записать префикс весовых штрихкодов")};
const TCliOption Articles{QStringLiteral("--articles"), QString(), QStringLiteral("прочитать и артикулы")};
const TCliOption Map{QStringLiteral("--map"), QStringLiteral("СТОЛБЦЫ"),
                     QStringLiteral("какой столбец что содержит: code=A,name=B,price=C и, если есть, через запятую "
                                    "barcode=D, stock=E, dep=F, group=G, tax=H")};
const TCliOption Sheet{QStringLiteral("--sheet"), QStringLiteral("N"),
                       QStringLiteral("лист таблицы, с 1 (по умолчанию первый)")};
const TCliOption HeaderRows{QStringLiteral("--header-rows"), QStringLiteral("N"),
                            QStringLiteral("строк заголовка над товарами (по умолчанию 0)")};
const TCliOption DryRun{QStringLiteral("--dry-run"), QString(), QStringLiteral("только показать изменения")};
const TCliOption Report{QStringLiteral("--report"), QStringLiteral("ФАЙЛ"),
                        QStringLiteral("записать в файл все строки списка изменений (на экране только первые "
                                       "строки каждого вида)")};
const TCliOption Changed{QStringLiteral("--changed"), QString(),
                         QStringLiteral("только изменения после последнего обмена с ЭККА: новые и изменённые "
                                        "записать, удалённые удалить в ЭККА (сначала список и вопрос)")};
const TCliOption Listen{QStringLiteral("--listen"), QStringLiteral("АДРЕС:ПОРТ"),
                        QStringLiteral("где принимать запросы (иначе из файла настроек, 127.0.0.1:8765)")};
const TCliOption SetPassword{QStringLiteral("--set-password"), QString(),
                             QStringLiteral("задать пароль веб-просмотра (читается со стандартного ввода)")};
const TCliOption LoginLink{QStringLiteral("--login-link"), QString(),
                           QStringLiteral("вывести одноразовую ссылку для входа (действует 10 минут)")};
const TCliOption NotifyTest{QStringLiteral("--notify-test"), QString(),
                            QStringLiteral("только отправить проверочное уведомление (NotifyUrl, NotifyCommand в "
                                           "файле настроек)")};
// Taken by every command through ParseCliOptions, not through the commands' lists.
const TCliOption Help{QStringLiteral("--help"), QString(), QStringLiteral("эта справка"), QStringLiteral("-h")};
const TCliOption Version{QStringLiteral("--version"), QString(), QStringLiteral("версия программы")};
} // namespace cliopt

// Only the help line changes, so lookups by Name still treat the copy as the same option.
TCliOption TCliOption::For(const QString& Text) const {
    TCliOption o = *this;
    o.CommandHelp = Text;
    return o;
}

// Examples: "--date ДАТА", "--yes, -y", "--help, -h".
QString TCliOption::Head() const {
    QString head = Name;
    if (!ValueName.isEmpty())
        head += QLatin1Char(' ') + ValueName;
    if (!Short.isEmpty())
        head += QStringLiteral(", ") + Short;
    return head;
}

// A switch is recorded with an empty value, so Has is the check to use for it, not Value.
bool TCliOptions::Has(const TCliOption& Option) const {
    return FGiven.contains(Option.Name);
}

// "--date A --date B" gives B.
QString TCliOptions::Value(const TCliOption& Option) const {
    const QStringList values = FGiven.value(Option.Name);
    return values.isEmpty() ? QString() : values.last();
}

QStringList TCliOptions::Values(const TCliOption& Option) const {
    return FGiven.value(Option.Name);
}

// Appends and never replaces, which is what Values relies on for order.
void TCliOptions::Add(const TCliOption& Option, const QString& Value) {
    FGiven[Option.Name] << Value;
}

const QList<TCliOption>& EveryCliOption() {
    // A function-local static, so the list is built on the first call only.
    static const QList<TCliOption> every = [] {
        QList<TCliOption> all;
        // Commands are walked in table order, and an option listed by several commands keeps the
        // first command's copy, including its CommandHelp.
        for (const TCliCommand& c : CliCommands())
            for (const TCliOption& o : c.AcceptedOptions())
                if (!FindOption(all, o.Name))
                    all << o;
        return all << cliopt::Help << cliopt::Version;
    }();
    return every;
}

bool ParseCliOptions(const QStringList& Args, TCliOptions& Options, QString& Error) {
    Error.clear();
    const TSplitArgs split = Split(Args);
    // With no words the command is empty and the arguments are empty.
    Options.Command = split.Words.value(0);
    Options.Arguments = split.Words.mid(1);
    // Without a command (or with one not in the table, which the caller names), any option is
    // checked against every command's.
    const TCliCommand* command = FindCliCommand(Options.Command);
    // --help and --version are added to any command's list, so they are never refused as not
    // taken.
    const QList<TCliOption> accepted =
        command ? command->AcceptedOptions() << cliopt::Help << cliopt::Version : EveryCliOption();
    for (const TGivenOption& given : split.Options) {
        Error = OptionProblem(given, Options.Command, accepted);
        if (!Error.isEmpty())
            return false;
        // OptionProblem is empty only for a known option, so Option is not null here.
        const TCliOption& o = *given.Option;
        if (o.Name == cliopt::Help.Name)
            Options.Help = true;
        else if (o.Name == cliopt::Version.Name)
            Options.Version = true;
        else
            Options.Add(o, o.Name == cliopt::Register.Name ? given.Value.trimmed() : given.Value);
    }
    // Conflicts are checked after every option is recorded, since they depend on combinations. An
    // error in a single option is reported first.
    Error = ConflictProblem(Options);
    return Error.isEmpty();
}

// Uses the same value-taking rule as the parser, so in "--db f.db export" the command is export,
// not f.db.
QString CliCommandName(const QStringList& Args) {
    return Split(Args).Words.value(0);
}
