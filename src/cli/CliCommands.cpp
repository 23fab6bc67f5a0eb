/*
 * Command-line commands for the register, the article table, CSV, XML and price lists, the
 * TCliContext helpers they share, the option list of each command and the static table that names
 * every command with its flags and its Run function. Each Run function gets a TCliContext, calls
 * its Service for the work and reports through its Notifier. Stdout carries what a script would
 * read: serials, refusals, changes and preview lines. Each returns an exit status: ceOK, ceFailed
 * or ceUsage. Done gives the shared ending, so a success prints the same closing message the
 * window shows.
 */
#include "CliCommands.h"

#include "ArticleChanges.h"
#include "CancelFlag.h"
#include "CliJournalCommands.h"
#include "CliParamsCommands.h"
#include "CliRegisterCommands.h"
#include "ConsoleNotifier.h"
#include "ConvertDatabase.h"
#include "PriceList.h"
#include "PrintArticles.h"
#include "ReceiptCommands.h"
#include "SalesCommand.h"
#include "ServeCommand.h"
#include "TillCommands.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// With no register address known, the reason is shown and the exit is ceFailed before any
// connection is tried. Otherwise the serial from a successful check is the only line on stdout.
int Check(TCliContext& C) {
    if (!C.CanReachRegister())
        return ceFailed;
    const TRegisterCheckResult checked = C.Service.CheckRegister();
    if (!checked)
        return ceFailed;
    C.Print(checked.Serial);
    return ceOK;
}

// Reads only the database, so there is no CanReachRegister check and the exit status is always
// ceOK.
int LastSerial(TCliContext& C) {
    C.Print(C.Service.GetLastDBCashSerial());
    return ceOK;
}

// --- Articles ---

// Ends an operation the way the window does: "Операция завершена." after a success.
int Done(TCliContext& C, bool Ok) {
    // A failure returns ceFailed without the closing message. Only a success prints it and gives
    // ceOK.
    if (!Ok)
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

// The register is checked first, because a read needs the register while the callback below only
// concerns the database's unsent changes.
int ReadArticles(TCliContext& C) {
    if (!C.CanReachRegister())
        return ceFailed;
    // A read replaces what was changed in the table and not yet written; only --yes lets it.
    std::function<bool(int64_t)> mayReplace;
    // With --yes, mayReplace stays an empty std::function and is passed as such. Without it, the
    // callback shows why the read stopped, names the two commands that resolve it, and returns
    // false to decline.
    if (!C.Options.Has(cliopt::Yes))
        mayReplace = [&](int64_t Unsent) {
            C.Notifier.ShowError(UnsentChangesQuestion(Unsent) +
                                 QStringLiteral("\nЧтение не выполнено. Чтобы заменить изменения товарами ЭККА, "
                                                "запустите read-articles с --yes; чтобы отправить их, "
                                                "write-articles --changed."));
            return false;
        };
    const TArticleReadResult read = C.Service.ReadArticles(mayReplace);
    // A decline was already reported by the callback, so no summary is printed. Both a decline and
    // a failed connection end in ceFailed.
    if (!read.Connected || read.Declined)
        return ceFailed;
    C.Notifier.ShowMessage(read.SummaryText);
    return Done(C, read.Ok);
}

// Every article the register refused goes to standard output as "code<TAB>message".
void PrintRefusals(TCliContext& C, const TArtResults& Refusals) {
    // One line per refusal, with the code and the register's error text separated by a tab so a
    // script can split them.
    for (const TArtResult& r : Refusals)
        C.Print(QStringLiteral("%1\t%2").arg(r.Code).arg(r.ErrText));
}

// The changes go to standard output first; they are written after a yes (or with --yes), never
// with --dry-run, and without a terminal to ask on only with --yes.
// The exit status of a write of the changes that sends nothing, once the changes are shown; none
// when they are to be written.
std::optional<int> ChangesNotSent(TCliContext& C, const TArticleChanges& Changes) {
    // Whose table is compared comes first.
    C.Print(Changes.Title);
    // With no table read yet there is nothing to compare against. The exit is ceOK: nothing is
    // sent, yet this is not treated as a failure.
    if (!Changes.TableKnown) {
        C.Notifier.ShowMessage(QStringLiteral("Таблица товаров этой ЭККА ещё не прочитана: отправлять нечего. "
                                              "Прочитайте её (read-articles) или запишите все товары "
                                              "(write-articles)."));
        return ceOK;
    }
    // Each change is printed before any question, so a user or a --dry-run sees exactly what a
    // write would send.
    for (const QString& line : Changes.Lines())
        C.Print(line);
    // No changes also exits ceOK and writes nothing.
    if (Changes.Empty()) {
        C.Notifier.ShowMessage(QStringLiteral("Неотправленных изменений нет."));
        return ceOK;
    }
    // --dry-run stops here, after the lines are printed, and still exits ceOK.
    if (C.Options.Has(cliopt::DryRun))
        return ceOK;
    if (!C.Options.Has(cliopt::Yes)) {
        // Without a terminal on stdin there is nowhere to ask, as with a pipe or a scheduler. This
        // is refused with ceFailed rather than treated as a no.
        if (::isatty(::fileno(stdin)) != 1) {
            C.Notifier.ShowError(QStringLiteral("Изменения не записаны: спросить подтверждение негде (нет "
                                                "терминала). Чтобы записать без вопроса, добавьте --yes."));
            return ceFailed;
        }
        if (!C.Notifier.Confirm(QStringLiteral("Записать изменения в ЭККА?")))
            return ceFailed;
    }
    // No exit status means the changes are to be written.
    return std::nullopt;
}

int WriteChangedArticles(TCliContext& C) {
    if (!C.CanReachRegister())
        return ceFailed;
    std::optional<int> notSent;
    // The callback keeps ChangesNotSent's status and approves the write only when that status is
    // empty. For example, a --dry-run leaves notSent at ceOK and returns false, so nothing is
    // sent.
    const TArticleWriteResult written = C.Service.WriteApprovedChanges([&](const TArticleChanges& Changes) {
        notSent = ChangesNotSent(C, Changes);
        return !notSent;
    });
    if (!written.Connected)
        return ceFailed;
    // Any stop decided in the callback returns its own status here, ceOK or ceFailed, without
    // refusals or a summary.
    if (notSent)
        return *notSent;
    PrintRefusals(C, written.Refusals);
    C.Notifier.ShowMessage(written.SummaryText);
    return Done(C, written.Ok);
}

int WriteArticles(TCliContext& C) {
    if (C.Options.Has(cliopt::Changed))
        return WriteChangedArticles(C);
    // --dry-run only applies to writing changes. Without --changed it is wrong usage (ceUsage),
    // and nothing connects.
    if (C.Options.Has(cliopt::DryRun)) {
        C.Notifier.ShowMessage(QStringLiteral("--dry-run у write-articles указывается вместе с --changed"));
        return ceUsage;
    }
    if (!C.CanReachRegister())
        return ceFailed;
    const TArticleWriteResult written = C.Service.WriteArticles(false);
    if (!written.Connected)
        return ceFailed;
    const bool ok = written.Ok;
    const TArtResults& refused = written.Refusals;
    const TRepeatedCodes& repeated = written.Summary.Repeated;
    // Each repeated code reaches the register as a single row. They are listed so the user knows
    // which table rows were merged.
    if (!repeated.isEmpty())
        C.Notifier.ShowMessage(QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записана одна строка "
                                              "каждого):\n") +
                               RepeatedCodesLines(repeated).join(u'\n'));
    PrintRefusals(C, refused);
    C.Notifier.ShowMessage(written.SummaryText);
    // Any refusal makes the exit ceFailed, even when the write itself reported Ok. The count is
    // shown after the refused lines.
    if (!refused.isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("ЭККА не принял артикулов: %1").arg(refused.size()));
        return ceFailed;
    }
    // Not Ok with no register error (LastError 0) is reported as an empty article table. The exit
    // is still ceFailed through Done.
    if (!ok && C.Service.LastError() == 0)
        C.Notifier.ShowMessage(QStringLiteral("В базе данных нет артикулов для записи."));
    return Done(C, ok);
}

int ClearRegisterArticles(TCliContext& C) {
    // The cast gives both branches of the conditional the type int.
    return C.CanReachRegister() ? Done(C, C.Service.ClearArticles().Ok) : int(ceFailed);
}

int ClearArticlesTable(TCliContext& C) {
    return Done(C, C.Service.ClearArticlesTable().Ok);
}

// Uses the first argument, the file. The table gives this command ArgumentCount 1.
int ExportCsv(TCliContext& C) {
    return Done(C, C.Service.WriteArticlesToCSV(C.Options.Arguments.first()).Ok);
}

int ImportCsv(TCliContext& C) {
    return Done(C, C.Service.ReadArticlesFromCSV(C.Options.Arguments.first()).Ok);
}

// A count option of import-prices: empty gives Default; not a whole number from Min on is wrong usage.
bool CountOption(const QString& Text, const QString& Name, int Min, int Default, int& Value, QString& Error) {
    // Examples: "" gives Default; "3" with Min 1 gives 3. "0" with Min 1, and "abc" (toInt fails),
    // leave an error naming the option, its minimum and the text.
    if (Text.isEmpty()) {
        Value = Default;
        return true;
    }
    bool ok = false;
    Value = Text.toInt(&ok);
    if (ok && Value >= Min)
        return true;
    Error = QStringLiteral("%1 должно быть целым числом от %2: %3").arg(Name).arg(Min).arg(Text);
    return false;
}

// Rows of each group of a price list's preview printed; all of them go to the --report file.
constexpr int PreviewRowsShown = 20;

// The preview goes to standard output; the articles are stored after a yes (or with --yes),
// never with --dry-run.
int ImportPrices(TCliContext& C) {
    const TCliOptions& o = C.Options;
    QString error;
    std::optional<TPriceMapping> mapping;
    // A missing --map is wrong usage, just like a map that fails to parse. Both leave text in
    // error.
    if (o.Value(cliopt::Map).isEmpty())
        error = QStringLiteral("не указано сопоставление столбцов: --map code=A,name=B,price=C");
    else
        mapping = TPriceMapping::Parse(o.Value(cliopt::Map), error);
    // Each count is read only if everything before it succeeded, so error holds the first problem.
    // --sheet counts from 1 and defaults to 1. --header-rows counts from 0 and defaults to 0.
    if (mapping && CountOption(o.Value(cliopt::Sheet), QStringLiteral("--sheet"), 1, 1, mapping->Sheet, error))
        CountOption(o.Value(cliopt::HeaderRows), QStringLiteral("--header-rows"), 0, 0, mapping->HeaderRows, error);
    if (!error.isEmpty()) {
        C.Notifier.ShowMessage(error);
        return ceUsage;
    }
    // The preview is built from the file and the mapping. --report, when given, names the file
    // that receives every row.
    const TPricePreview preview = C.Service.PreviewPriceList(o.Arguments.first(), *mapping, o.Value(cliopt::Report));
    if (!preview.Ok()) {
        C.Notifier.ShowError(preview.Error);
        return ceFailed;
    }
    // A long preview is a step of its own: a stop while it is shown stores nothing. A list of a
    // million rows is not printed whole: the counts and the first rows of each group, every row in
    // the report file.
    const auto checkStop = [&] {
        if (C.Service.StopFlag().Requested())
            throw ECancelled(QStringLiteral("Просмотр прайс-листа"), -1);
    };
    // Each group shows at most PreviewRowsShown rows here.
    for (const QString& line : preview.Lines(PreviewRowsShown)) {
        checkStop();
        C.Print(line);
    }
    // Says where the full list is: the --report file when one was given. Otherwise, if any group
    // was cut at 20 rows, it says how to get every row.
    if (o.Has(cliopt::Report))
        C.Print(QStringLiteral("Все строки записаны в файл %1").arg(o.Value(cliopt::Report)));
    else if (preview.Cut(PreviewRowsShown))
        C.Print(QStringLiteral("Все строки: параметр --report ФАЙЛ"));
    // A dry run, or a preview with nothing new or changed to store, ends with ceOK before any
    // question is asked.
    if (o.Has(cliopt::DryRun) || !preview.Stores())
        return ceOK;
    checkStop();
    if (!o.Has(cliopt::Yes) &&
        !C.Notifier.Confirm(QStringLiteral("Сохранить новые и изменённые товары в базе данных?")))
        return ceFailed;
    // Only runs after a yes or --yes. The stored count is shown and the exit is always ceOK.
    const qint64 stored = C.Service.ApplyPriceList(preview);
    C.Notifier.ShowMessage(QStringLiteral("Сохранено товаров: %1").arg(stored));
    return Done(C, true);
}

int ExportXml(TCliContext& C) {
    return Done(C, C.Service.WriteArticlesToXML(C.Options.Arguments.first()).Ok);
}

int ImportXml(TCliContext& C) {
    return Done(C, C.Service.ReadArticlesFromXML(C.Options.Arguments.first()).Ok);
}

} // namespace

// Each line is written as UTF-8 and flushed at once, so stdout keeps its order next to the
// notifier's output.
void TCliContext::Print(const QString& Line) const {
    std::fputs((Line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// --yes answers yes without asking. Otherwise the notifier asks the question.
bool TCliContext::ConfirmContinue() const {
    return Options.Has(cliopt::Yes) || Notifier.Confirm(QStringLiteral("Продолжить?"));
}

// An empty MissingAddress means the register can be reached. Otherwise that text is the reason
// shown, and the caller exits.
bool TCliContext::CanReachRegister() const {
    if (MissingAddress.isEmpty())
        return true;
    Notifier.ShowMessage(MissingAddress);
    return false;
}

// Options are kept in order and de-duplicated by Name, and the first one added wins. For example,
// read-articles puts its own Yes (with its own help) first.
QList<TCliOption> TCliCommand::AcceptedOptions() const {
    QList<TCliOption> accepted;
    const auto add = [&](const TCliOption& Option) {
        for (const TCliOption& o : accepted)
            if (o.Name == Option.Name)
                return;
        accepted << Option;
    };
    // The command's own first: one of them wins over one of the same name a flag brings.
    for (const TCliOption& o : Options)
        add(o);
    // Register commands accept the connection options. When a command has both Register and
    // Articles, any Articles option whose name is already present is skipped, so the connection
    // help is kept.
    if (Register)
        for (const TCliOption& o : {cliopt::IP, cliopt::Port, cliopt::Serial, cliopt::Baud, cliopt::Register})
            add(o);
    // Without the register, the address only says whose articles.
    if (Articles)
        for (const TCliOption& o :
             {cliopt::IP.For(QStringLiteral("товары ЭККА списка с этим адресом")),
              cliopt::Port.For(QStringLiteral("порт ЭККА списка с адресом --ip")),
              cliopt::Register.For(QStringLiteral("товары этого ЭККА списка (когда в списке несколько ЭККА)"))})
            add(o);
    // --db is accepted only by commands flagged NeedsDatabase. --yes is accepted only by
    // Destructive ones, unless a command lists it itself.
    if (NeedsDatabase)
        add(cliopt::Db);
    if (Destructive)
        add(cliopt::Yes);
    return accepted;
}

// --register of the commands over what the polls stored.
const QString TillRegistersHelp =
    QStringLiteral("ЭККА из списка, по данным его опросов; может повторяться; без него и без --all - все ЭККА, "
                   "журнал которых есть в базе данных");

const QList<TCliCommand>& CliCommands() {
    using namespace cliopt;
    // Built once, on the first call, and then shared. FindCliCommand returns pointers into this
    // list, which stay valid for the life of the program.
    static const QList<TCliCommand> commands = {
        {.Name = QStringLiteral("check"),
         .Summary = QStringLiteral("проверить связь с ЭККА и вывести его серийный номер"),
         .Register = true,
         .Run = Check},
        {.Name = QStringLiteral("last-serial"),
         .Summary = QStringLiteral("вывести серийный номер ЭККА из последней записи журнала в базе данных"),
         .NeedsDatabase = true,
         .Run = LastSerial},
        {.Name = QStringLiteral("read-articles"),
         .Summary = QStringLiteral("прочитать артикулы из ЭККА в базу данных"),
         .Register = true,
         .Articles = true,
         .NeedsDatabase = true,
         .Options = {Yes.For(QStringLiteral("прочитать, заменив неотправленные изменения"))},
         .Run = ReadArticles},
        {.Name = QStringLiteral("write-articles"),
         .Summary = QStringLiteral("записать артикулы из базы данных в ЭККА; непринятые выводятся как "
                                   "\"код<TAB>ошибка\""),
         .Register = true,
         .Articles = true,
         .NeedsDatabase = true,
         .Options = {Changed, DryRun.For(QStringLiteral("с --changed: только показать изменения")),
                     Yes.For(QStringLiteral("с --changed: записать, не спрашивая"))},
         .Run = WriteArticles},
        // The database keeps what the register holds: a cleared register leaves it nothing.
        {.Name = QStringLiteral("clear-register-articles"),
         .Summary = QStringLiteral("удалить все артикулы в ЭККА"),
         .Register = true,
         .NeedsDatabase = true,
         .Destructive = true,
         .Run = ClearRegisterArticles},
        {.Name = QStringLiteral("clear-articles"),
         .Summary = QStringLiteral("удалить все артикулы в базе данных"),
         .Articles = true,
         .NeedsDatabase = true,
         .Destructive = true,
         .Run = ClearArticlesTable},
        {.Name = QStringLiteral("export-csv"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("выгрузить артикулы из базы данных в файл CSV"),
         .ArgumentCount = 1,
         .Articles = true,
         .NeedsDatabase = true,
         .Run = ExportCsv},
        {.Name = QStringLiteral("import-csv"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("загрузить артикулы из файла CSV в базу данных"),
         .ArgumentCount = 1,
         .Articles = true,
         .NeedsDatabase = true,
         .Run = ImportCsv},
        {.Name = QStringLiteral("import-prices"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("загрузить прайс-лист (XLSX, ODS, CSV) в базу данных: сначала список новых и "
                                   "изменённых товаров, затем вопрос"),
         .ArgumentCount = 1,
         .Articles = true,
         .NeedsDatabase = true,
         .Options = {Map, Sheet, HeaderRows, DryRun, Report, Yes.For(QStringLiteral("сохранить, не спрашивая"))},
         .Run = ImportPrices},
        {.Name = QStringLiteral("export-xml"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("выгрузить артикулы из базы данных в файл XML"),
         .ArgumentCount = 1,
         .Articles = true,
         .NeedsDatabase = true,
         .Run = ExportXml},
        {.Name = QStringLiteral("import-xml"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("загрузить артикулы из файла XML в базу данных"),
         .ArgumentCount = 1,
         .Articles = true,
         .NeedsDatabase = true,
         .Run = ImportXml},
        {.Name = QStringLiteral("print-articles"),
         .Summary = QStringLiteral("список товаров из базы данных в файл: --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"),
         .Articles = true,
         .NeedsDatabase = true,
         .NeedsFonts = true,
         .Options = {Pdf, Xlsx},
         .Run = PrintArticles},
        {.Name = QStringLiteral("convert-database"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("преобразовать файл базы данных прежней программы на месте (без сервера)"),
         .ArgumentCount = 1,
         .Run = ConvertDatabase},
        {.Name = QStringLiteral("sales"),
         .Summary = QStringLiteral("продажи за день или дни (--date, --to) по товарам или суммами (--by): из "
                                   "журнала ЭККА, из журнала в базе данных (--autonomous) или по ЭККА списка, "
                                   "опрошенным раньше (--register, --all)"),
         .Register = true,
         .NeedsDatabase = true,
         .NeedsFonts = true,
         .Options = {Date, To, Autonomous,
                     Registers.For(QStringLiteral("продажи ЭККА из списка, сохраненные его опросом, без связи с "
                                                  "ЭККА; может повторяться")),
                     All.For(QStringLiteral("продажи всех ЭККА списка, сохраненные опросом")), By, Csv, Pdf, Xlsx},
         .Run = SalesCommand},
        {.Name = QStringLiteral("payments"),
         .Summary = QStringLiteral("деньги смен по формам оплаты за --date [--to] из журнала в базе данных (без "
                                   "служебного внесения и изъятия)"),
         .NeedsDatabase = true,
         .NeedsFonts = true,
         .Options = {Date, To, Registers.For(TillRegistersHelp), All.For(QStringLiteral("все ЭККА списка")), Csv, Pdf,
                     Xlsx},
         .Run = PaymentsCommand},
        {.Name = QStringLiteral("exceptions"),
         .Summary = QStringLiteral("сторно, аннулирования, возвраты, скидки, надбавки и несовпадения сумм за --date "
                                   "[--to] с их чеками, из журнала в базе данных"),
         .NeedsDatabase = true,
         .NeedsFonts = true,
         .Options = {Date, To, Registers.For(TillRegistersHelp), All.For(QStringLiteral("все ЭККА списка")),
                     By.For(QStringLiteral("итоги по видам (kind), сменам (shift), часам (hour) или товарам "
                                           "(article) вместо списка")),
                     Csv, Pdf, Xlsx},
         .Run = ExceptionsCommand},
        {.Name = QStringLiteral("audit"),
         .Summary = QStringLiteral("проверить журнал в базе данных за --date [--to]: пропущенные документы, не "
                                   "полностью загруженные дни, дни без текстов чеков или без журнала, несовпадения "
                                   "сумм (код завершения 3, когда они найдены)"),
         .NeedsDatabase = true,
         .Options = {Date, To, Registers.For(TillRegistersHelp), All.For(QStringLiteral("все ЭККА списка")), Csv},
         .Run = AuditCommand},
        {.Name = QStringLiteral("download-journal"),
         .Summary = QStringLiteral("загрузить журнал ЭККА за --date [--to] в базу данных"),
         .Register = true,
         .NeedsDatabase = true,
         .Options = {Date, To, KeepExisting},
         .Run = DownloadJournal},
        {.Name = QStringLiteral("download-receipts"),
         .Summary = QStringLiteral("загрузить тексты чеков за --date [--to] в базу данных"),
         .Register = true,
         .NeedsDatabase = true,
         .Options = {Date, To, KeepExisting},
         .Run = DownloadReceipts},
        {.Name = QStringLiteral("clear-journal"),
         .Summary = QStringLiteral("удалить журнал в базе данных"),
         .NeedsDatabase = true,
         .Destructive = true,
         .Run = ClearJournal},
        {.Name = QStringLiteral("clear-receipts"),
         .Summary = QStringLiteral("удалить тексты чеков в базе данных"),
         .NeedsDatabase = true,
         .Destructive = true,
         .Run = ClearReceipts},
        {.Name = QStringLiteral("save-receipts"),
         .ArgumentsHelp = QStringLiteral("ФАЙЛ"),
         .Summary = QStringLiteral("записать все строки чеков из базы данных в текстовый файл"),
         .ArgumentCount = 1,
         .NeedsDatabase = true,
         .Run = SaveReceipts},
        {.Name = QStringLiteral("receipts"),
         .Summary = QStringLiteral("вывести чеки из базы данных за --date [--to]"),
         .NeedsDatabase = true,
         .Options = {Date, To, Find, Registers.For(QStringLiteral("чеки только этого ЭККА списка; может повторяться")),
                     All.For(QStringLiteral("чеки всех ЭККА списка, каждый с названием ЭККА"))},
         .Run = PrintReceipts},
        {.Name = QStringLiteral("params"),
         .ArgumentsHelp = QStringLiteral("РАЗДЕЛ"),
         .Summary = QStringLiteral("параметры ЭККА: header-footer (20 строк заголовка и окончания чека), network "
                                   "(сеть, только чтение), prefix (префикс весовых штрихкодов)"),
         .ArgumentCount = 1,
         .Register = true,
         .Options = {Write, Set},
         .Run = RunParamsCommand},
        {.Name = QStringLiteral("registers"),
         .ArgumentsHelp = QStringLiteral("[add НАЗВАНИЕ | remove НАЗВАНИЕ]"),
         .Summary = QStringLiteral("список ЭККА (название, подключение, серийный номер, последний опрос); add - "
                                   "добавить ЭККА с --ip или --serial, remove - удалить"),
         .ArgumentCount = AnyArgumentCount,
         .Options = {IP.For(QStringLiteral("add: адрес ЭККА")),
                     Port.For(QStringLiteral("add: порт ЭККА (по умолчанию 5999)")),
                     Serial.For(QStringLiteral("add: ЭККА на последовательном порту (/dev/ttyUSB0, COM1 = "
                                               "/dev/ttyS0) вместо --ip и --port")),
                     Baud.For(QStringLiteral("add: скорость порта --serial"))},
         .Run = RegistersCommand},
        {.Name = QStringLiteral("poll"),
         .Summary = QStringLiteral("опросить ЭККА списка одновременно: журнал и тексты чеков в базу данных; "
                                   "затем уведомление, если оно настроено"),
         .NeedsDatabase = true,
         .Options = {Registers.For(QStringLiteral("опросить только этот ЭККА списка; может повторяться")),
                     Date.For(QStringLiteral("первый день, ГГГГ-ММ-ДД (иначе с последнего сохраненного дня)")), To,
                     Articles, NotifyTest},
         .Run = PollCommand},
        {.Name = QStringLiteral("serve"),
         .Summary = QStringLiteral("веб-просмотр для телефона (только чтение): продажи и чеки из базы данных"),
         .NeedsDatabase = true,
         .Options = {Listen, SetPassword, LoginLink},
         .Run = ServeCommand},
    };
    return commands;
}

// Exact, case-sensitive match on the command name. An unknown name gives nullptr.
const TCliCommand* FindCliCommand(const QString& Name) {
    for (const TCliCommand& c : CliCommands())
        if (c.Name == Name)
            return &c;
    return nullptr;
}
