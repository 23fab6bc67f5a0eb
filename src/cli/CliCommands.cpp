#include "CliCommands.h"

#include "ArticleChanges.h"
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
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

int Check(TCliContext& C) {
    return C.WithRegister([&] {
        // The register answered, but not with a serial number of ten characters.
        if (!C.Service.CheckSerialForm())
            return int(ceFailed);
        C.Print(C.Service.CashSerialText());
        return int(ceOK);
    });
}

int LastSerial(TCliContext& C) {
    C.Print(C.Service.GetLastDBCashSerial());
    return ceOK;
}

// --- Articles ---

// Ends an operation the way the window does: "Операция завершена." after a success.
int Done(TCliContext& C, bool Ok) {
    if (!Ok)
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

int ReadArticles(TCliContext& C) {
    return C.WithRegister([&] {
        // A read replaces what was changed in the table and not yet written; only --yes lets it.
        if (!C.Options.Yes) {
            const int64_t unsent = C.Service.UnsentChangeCount();
            if (unsent > 0) {
                C.Notifier.ShowError(UnsentChangesQuestion(unsent) +
                                     QStringLiteral("\nЧтение не выполнено. Чтобы заменить изменения товарами ЭККА, "
                                                    "запустите read-articles с --yes; чтобы отправить их, "
                                                    "write-articles --changed."));
                return int(ceFailed);
            }
        }
        const TArticleReadResult read = C.Service.ReadArticles();
        C.Notifier.ShowMessage(QStringLiteral("Прочитано: %1").arg(read.Count));
        return Done(C, read.Ok);
    });
}

// Every article the register refused goes to standard output as "code<TAB>message".
void PrintRefusals(TCliContext& C, const TArtResults& Refusals) {
    for (const TArtResult& r : Refusals)
        C.Print(QStringLiteral("%1\t%2").arg(r.Code).arg(r.ErrText));
}

// The changes go to standard output first; they are written after a yes (or with --yes), never
// with --dry-run, and without a terminal to ask on only with --yes.
int WriteChangedArticles(TCliContext& C) {
    return C.WithRegister([&] {
        const TArticleChanges changes = C.Service.ArticleChanges();
        for (const QString& line : changes.Lines())
            C.Print(line);
        if (changes.Empty()) {
            C.Notifier.ShowMessage(QStringLiteral("Неотправленных изменений нет."));
            return int(ceOK);
        }
        if (C.Options.DryRun)
            return int(ceOK);
        if (!C.Options.Yes) {
            if (::isatty(::fileno(stdin)) != 1) {
                C.Notifier.ShowError(QStringLiteral("Изменения не записаны: спросить подтверждение негде (нет "
                                                    "терминала). Чтобы записать без вопроса, добавьте --yes."));
                return int(ceFailed);
            }
            if (!C.Notifier.Confirm(QStringLiteral("Записать изменения в ЭККА?")))
                return int(ceFailed);
        }
        const TArticleWriteResult written = C.Service.WriteChangedArticles(changes);
        PrintRefusals(C, written.Refusals);
        const TArticleWriteSummary& w = written.Summary;
        C.Notifier.ShowMessage(
            QStringLiteral("Записано: %1, удалено: %2, не принято: %3").arg(w.Written).arg(w.Cleared).arg(w.Refused));
        return Done(C, written.Ok);
    });
}

int WriteArticles(TCliContext& C) {
    if (C.Options.Changed)
        return WriteChangedArticles(C);
    if (C.Options.DryRun) {
        C.Notifier.ShowMessage(QStringLiteral("--dry-run у write-articles указывается вместе с --changed"));
        return ceUsage;
    }
    return C.WithRegister([&] {
        const TArticleWriteResult written = C.Service.WriteArticles(false);
        const bool ok = written.Ok;
        const TArtResults& refused = written.Refusals;
        const TRepeatedCodes& repeated = written.Summary.Repeated;
        if (!repeated.isEmpty())
            C.Notifier.ShowMessage(QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записана одна строка "
                                                  "каждого):\n") +
                                   RepeatedCodesLines(repeated).join(u'\n'));
        PrintRefusals(C, refused);
        C.Notifier.ShowMessage(
            QStringLiteral("Записано: %1, не принято: %2").arg(written.Count - refused.size()).arg(refused.size()));
        if (!refused.isEmpty()) {
            C.Notifier.ShowMessage(QStringLiteral("ЭККА не принял артикулов: %1").arg(refused.size()));
            return int(ceFailed);
        }
        if (!ok && C.Service.LastError() == 0)
            C.Notifier.ShowMessage(QStringLiteral("В базе данных нет артикулов для записи."));
        return Done(C, ok);
    });
}

int ClearRegisterArticles(TCliContext& C) {
    return C.WithRegister([&] { return Done(C, C.Service.ClearArticles()); });
}

int ClearArticlesTable(TCliContext& C) {
    return Done(C, C.Service.ClearArticlesTable());
}

int ExportCsv(TCliContext& C) {
    return Done(C, C.Service.WriteArticlesToCSV(C.Options.Arguments.first()));
}

int ImportCsv(TCliContext& C) {
    return Done(C, C.Service.ReadArticlesFromCSV(C.Options.Arguments.first()));
}

// A count option of import-prices: empty gives Default; not a whole number from Min on is wrong usage.
bool CountOption(const QString& Text, const QString& Name, int Min, int Default, int& Value, QString& Error) {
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

// The preview goes to standard output; the articles are stored after a yes (or with --yes),
// never with --dry-run.
int ImportPrices(TCliContext& C) {
    const TCliOptions& o = C.Options;
    QString error;
    std::optional<TPriceMapping> mapping;
    if (o.Map.isEmpty())
        error = QStringLiteral("не указано сопоставление столбцов: --map code=A,name=B,price=C");
    else
        mapping = TPriceMapping::Parse(o.Map, error);
    if (mapping && CountOption(o.Sheet, QStringLiteral("--sheet"), 1, 1, mapping->Sheet, error))
        CountOption(o.HeaderRows, QStringLiteral("--header-rows"), 0, 0, mapping->HeaderRows, error);
    if (!error.isEmpty()) {
        C.Notifier.ShowMessage(error);
        return ceUsage;
    }
    const TPricePreview preview = C.Service.PreviewPriceList(o.Arguments.first(), *mapping);
    if (!preview.Ok()) {
        C.Notifier.ShowError(preview.Error);
        return ceFailed;
    }
    for (const QString& line : preview.Lines())
        C.Print(line);
    if (o.DryRun || (preview.Added.isEmpty() && preview.Changed.isEmpty()))
        return ceOK;
    if (!o.Yes && !C.Notifier.Confirm(QStringLiteral("Сохранить новые и изменённые товары в базе данных?")))
        return ceFailed;
    const qint64 stored = C.Service.ApplyPriceList(preview);
    C.Notifier.ShowMessage(QStringLiteral("Сохранено товаров: %1").arg(stored));
    return Done(C, true);
}

int ExportXml(TCliContext& C) {
    return Done(C, C.Service.WriteArticlesToXML(C.Options.Arguments.first()));
}

int ImportXml(TCliContext& C) {
    return Done(C, C.Service.ReadArticlesFromXML(C.Options.Arguments.first()));
}

} // namespace

void TCliContext::Print(const QString& Line) const {
    std::fputs((Line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool TCliContext::ConfirmContinue() const {
    return Options.Yes || Notifier.Confirm(QStringLiteral("Продолжить?"));
}

int TCliContext::WithRegister(const std::function<int()>& Body) const {
    if (!MissingAddress.isEmpty()) {
        Notifier.ShowMessage(MissingAddress);
        return ceFailed;
    }
    int result = ceFailed;
    if (Service.Connect())
        result = Body();
    Service.Disconnect();
    return result;
}

const QList<TCliCommand>& CliCommands() {
    static const QList<TCliCommand> commands = {
        {QStringLiteral("check"), QString(), QStringLiteral("проверить связь с ЭККА и вывести его серийный номер"), 0,
         false, false, Check},
        {QStringLiteral("last-serial"), QString(),
         QStringLiteral("вывести серийный номер ЭККА из последней записи журнала в базе данных"), 0, true, false,
         LastSerial},
        {QStringLiteral("read-articles"), QString(), QStringLiteral("прочитать артикулы из ЭККА в базу данных"), 0,
         true, false, ReadArticles, false, true},
        {QStringLiteral("write-articles"), QString(),
         QStringLiteral("записать артикулы из базы данных в ЭККА; непринятые выводятся как \"код<TAB>ошибка\"; "
                        "--changed - только новые и изменённые, а удалённые удалить в ЭККА (сначала список и "
                        "вопрос; --dry-run - только список)"),
         0, true, false, WriteArticles, false, true},
        // The database keeps what the register holds: a cleared register leaves it nothing.
        {QStringLiteral("clear-register-articles"), QString(), QStringLiteral("удалить все артикулы в ЭККА"), 0, true,
         true, ClearRegisterArticles},
        {QStringLiteral("clear-articles"), QString(), QStringLiteral("удалить все артикулы в базе данных"), 0, true,
         true, ClearArticlesTable, false, true},
        {QStringLiteral("export-csv"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("выгрузить артикулы из базы данных в файл CSV"), 1, true, false, ExportCsv, false, true},
        {QStringLiteral("import-csv"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("загрузить артикулы из файла CSV в базу данных"), 1, true, false, ImportCsv, false, true},
        {QStringLiteral("import-prices"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("загрузить прайс-лист (XLSX, ODS, CSV) в базу данных: --map code=A,name=B,price=C"
                        "[,barcode=D,stock=E,dep=F,group=G,tax=H] [--sheet N] [--header-rows N] [--dry-run]"),
         1, true, false, ImportPrices, false, true},
        {QStringLiteral("export-xml"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("выгрузить артикулы из базы данных в файл XML"), 1, true, false, ExportXml, false, true},
        {QStringLiteral("import-xml"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("загрузить артикулы из файла XML в базу данных"), 1, true, false, ImportXml, false, true},
        {QStringLiteral("print-articles"), QString(),
         QStringLiteral("список товаров из базы данных в файл: --pdf ФАЙЛ и (или) --xlsx ФАЙЛ"), 0, true, false,
         PrintArticles, true, true},
        {QStringLiteral("convert-database"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("преобразовать файл базы данных прежней программы на месте (без сервера)"), 1, false, false,
         ConvertDatabase},
        {QStringLiteral("sales"), QString(),
         QStringLiteral("продажи за день или дни: --date ГГГГ-ММ-ДД [--to ГГГГ-ММ-ДД] [--autonomous | "
                        "--register НАЗВАНИЕ ... | --all] [--by day|week|month|hour|department] "
                        "[--csv ФАЙЛ] [--pdf ФАЙЛ] [--xlsx ФАЙЛ]"),
         0, true, false, SalesCommand, true},
        {QStringLiteral("download-journal"), QString(),
         QStringLiteral("загрузить журнал ЭККА за --date ГГГГ-ММ-ДД [--to ГГГГ-ММ-ДД] в базу данных"), 0, true, false,
         DownloadJournal},
        {QStringLiteral("download-receipts"), QString(),
         QStringLiteral("загрузить тексты чеков за --date ГГГГ-ММ-ДД [--to ГГГГ-ММ-ДД] в базу данных"), 0, true, false,
         DownloadReceipts},
        {QStringLiteral("clear-journal"), QString(), QStringLiteral("удалить журнал в базе данных"), 0, true, true,
         ClearJournal},
        {QStringLiteral("clear-receipts"), QString(), QStringLiteral("удалить тексты чеков в базе данных"), 0, true,
         true, ClearReceipts},
        {QStringLiteral("save-receipts"), QStringLiteral("ФАЙЛ"),
         QStringLiteral("записать все строки чеков из базы данных в текстовый файл"), 1, true, false, SaveReceipts},
        {QStringLiteral("receipts"), QString(),
         QStringLiteral("вывести чеки из базы данных: --date ДАТА [--to ДАТА] [--find СЛОВА|НОМЕР] "
                        "[--register НАЗВАНИЕ ... | --all]"),
         0, true, false, PrintReceipts},
        {QStringLiteral("params"), QStringLiteral("РАЗДЕЛ"),
         QStringLiteral("параметры ЭККА: header-footer (20 строк заголовка и окончания чека; --write ФАЙЛ - "
                        "записать), network (сеть, только чтение), prefix (префикс весовых штрихкодов; --set "
                        "ЗНАЧЕНИЕ - записать)"),
         1, false, false, RunParamsCommand},
        {QStringLiteral("registers"), QStringLiteral("[add НАЗВАНИЕ | remove НАЗВАНИЕ]"),
         QStringLiteral("список ЭККА (название, подключение, серийный номер, последний опрос); add с --ip АДРЕС "
                        "[--port ПОРТ] или --serial ПОРТ [--baud N] - добавить, remove - удалить"),
         AnyArgumentCount, false, false, RegistersCommand},
        {QStringLiteral("poll"), QString(),
         QStringLiteral("опросить ЭККА списка одновременно (все или --register НАЗВАНИЕ ...): журнал и тексты "
                        "чеков с последнего сохраненного дня или за --date ГГГГ-ММ-ДД [--to ГГГГ-ММ-ДД]; "
                        "--articles - и артикулы; затем уведомление, если оно настроено; --notify-test - "
                        "только отправить проверочное уведомление"),
         0, true, false, PollCommand},
        {QStringLiteral("serve"), QString(),
         QStringLiteral("веб-просмотр для телефона (только чтение) на --listen АДРЕС:ПОРТ (по умолчанию "
                        "127.0.0.1:8765); --set-password - задать пароль (со стандартного ввода), --login-link - "
                        "вывести одноразовую ссылку для входа"),
         0, true, false, ServeCommand},
    };
    return commands;
}

const TCliCommand* FindCliCommand(const QString& Name) {
    for (const TCliCommand& c : CliCommands())
        if (c.Name == Name)
            return &c;
    return nullptr;
}

QString CliUsage() {
    QString text = QStringLiteral("Использование: talvora-zevo-cli [параметры] КОМАНДА [аргументы]\n"
                                  "\n"
                                  "Команды:\n");
    // The summaries start in one column, after the longest command.
    const auto headOf = [](const TCliCommand& c) {
        return c.ArgumentsHelp.isEmpty() ? c.Name : c.Name + QLatin1Char(' ') + c.ArgumentsHelp;
    };
    qsizetype width = 0;
    for (const TCliCommand& c : CliCommands())
        width = std::max(width, headOf(c).size());
    for (const TCliCommand& c : CliCommands())
        text += QStringLiteral("  %1  %2\n").arg(headOf(c), -int(width)).arg(c.Summary);
    text += QStringLiteral(
        "\n"
        "Параметры:\n"
        "  --ip АДРЕС      адрес ЭККА (иначе из файла настроек, как в окне программы)\n"
        "  --port ПОРТ     порт ЭККА (иначе из файла настроек, по умолчанию 5999)\n"
        "  --serial ПОРТ   ЭККА на последовательном порту (/dev/ttyUSB0, COM1 = /dev/ttyS0) вместо --ip и --port\n"
        "  --baud N        скорость порта --serial (по умолчанию 9600)\n"
        "  --register НАЗВАНИЕ ЭККА из списка (команда registers) вместо --ip, --port и --serial;\n"
        "                  у poll, sales и receipts может повторяться (sales и receipts тогда\n"
        "                  берут данные, сохраненные опросом, без связи с ЭККА)\n"
        "  --all           sales, receipts: все ЭККА списка\n"
        "  --by ВИД        sales: суммы по дням (day), неделям (week), месяцам (month), часам (hour)\n"
        "                  или отделам (department) вместо таблицы по товарам\n"
        "  --articles      poll: прочитать и артикулы\n"
        "  --db ФАЙЛ       файл базы данных (иначе тот же, что у окна программы)\n"
        "  --pdf ФАЙЛ      print-articles: записать отчет в PDF\n"
        "  --xlsx ФАЙЛ     print-articles: записать отчет в XLSX\n"
        "  --date ДАТА     download-journal, download-receipts, receipts, sales: первый день, ГГГГ-ММ-ДД\n"
        "  --to ДАТА       download-journal, download-receipts, receipts, sales: последний день (иначе тот же)\n"
        "  --find ТЕКСТ    receipts: слова из строк чека или номер чека\n"
        "  --keep-existing download-journal, download-receipts: обновить строки, не удаляя сохраненные\n"
        "  --autonomous    sales: по журналу в базе данных, без ЭККА\n"
        "  --csv ФАЙЛ      sales: записать таблицу в CSV\n"
        "  --write ФАЙЛ    params header-footer: записать строки из текстового файла UTF-8 (до 20 строк,\n"
        "                  сначала 10 строк заголовка, затем окончание)\n"
        "  --set ЗНАЧЕНИЕ  params prefix: записать префикс весовых штрихкодов\n"
        "  --changed       write-articles: только изменения после последнего обмена с ЭККА\n"
        "  --listen АДРЕС:ПОРТ serve: где принимать запросы (иначе из файла настроек, 127.0.0.1:8765)\n"
        "  --set-password  serve: задать пароль веб-просмотра (читается со стандартного ввода)\n"
        "  --login-link    serve: вывести одноразовую ссылку для входа (действует 10 минут)\n"
        "  --notify-test   poll: отправить проверочное уведомление (NotifyUrl, NotifyCommand в файле настроек)\n"
        "  --dry-run       import-prices, write-articles --changed: только показать изменения\n"
        "  --yes, -y       не спрашивать подтверждения перед удалением данных и записью изменений;\n"
        "                  read-articles: прочитать, заменив неотправленные изменения\n"
        "  --help, -h      эта справка\n"
        "  --version       версия программы\n"
        "\n"
        "Код завершения: 0 - успешно, 1 - операция не удалась (причина в stderr), 2 - неверный вызов.\n");
    return text;
}
