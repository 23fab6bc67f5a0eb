/*
 * Implements the sales command. It checks the date range and grouping, then either takes registers
 * from the settings' list or downloads the journal of the address in use, and reads the sales
 * through the service. The result goes to the CSV, PDF and XLSX files asked for, or, when no file
 * is asked for, to a fixed-width table on standard output. ChosenRegisters is also used by the
 * receipts command to turn --all and --register into sales registers. WriteReportFiles writes one
 * report layout to each requested format.
 */
#include "SalesCommand.h"

#include "AppError.h"
#include "CliCommands.h"
#include "CliJournalCommands.h"
#include "ConsoleNotifier.h"
#include "DataFolder.h"
#include "FormatSettings.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "RegisterList.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "SalesReport.h"
#include "SalesService.h"
#include "SalesTables.h"
#include "SaveFile.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <limits>
#include <optional>

namespace {

bool ParseDate(const QString& Text, QDate& Date) {
    Date = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    // Empty or malformed text gives an invalid date, so the function returns false.
    return Date.isValid();
}

QString Cell(const QString& Text, int Width) {
    // A negative width left-justifies (text columns) and a positive one right-justifies (figures).
    // For example, Cell("12", 6) gives "    12" and Cell("ab", -4) gives "ab  ". Longer text is
    // not cut, so a long name pushes the later columns to the right.
    return Width < 0 ? Text.leftJustified(-Width) : Text.rightJustified(Width);
}

void PrintTable(TCliContext& C, const TSalesResult& Sales) {
    // With several registers each row names its register, and each register gets its subtotal.
    const TSalesTables& T = Sales.Tables;
    const bool several = T.SeveralRegisters();
    // Every call must pass ten fields. f[9], the register, is passed last but printed second, and
    // only when there are several registers.
    auto line = [&](const QStringList& f) {
        C.Print(Cell(f[0], -10) + u' ' + (several ? Cell(f[9], -12) + u' ' : QString()) + Cell(f[1], 6) + u' ' +
                Cell(f[2], 8) + u' ' + Cell(f[3], -30) + u' ' + Cell(f[4], 12) + u' ' + Cell(f[5], 10) + u' ' +
                Cell(f[6], 12) + u' ' + Cell(f[7], 12) + u' ' + Cell(f[8], 12));
    };
    line({QStringLiteral("Зав. номер"), QStringLiteral("Смена"), QStringLiteral("Код"), QStringLiteral("Наименование"),
          QStringLiteral("Продано"), QStringLiteral("Ср. цена"), QStringLiteral("Сумма"), QStringLiteral("Возвраты"),
          QStringLiteral("Сумма возвр."), QStringLiteral("ЭККА")});
    for (const TSalesRow& r : T.Rows())
        line({r.Serial, QString::number(r.ZetNum), QString::number(r.Code), r.Name, r.Count.ToFixed(3),
              r.Price.ToFixed(2), r.Sum.ToFixed(2), r.RetCount.ToFixed(3), r.RetSum.ToFixed(2), r.Register});
    // Totals rows leave the shift, code, name, average price and register columns blank.
    auto totals = [&](const QString& Caption, const TSalesTotal& t) {
        line({Caption,
              {},
              {},
              {},
              t.Count.ToFixed(3),
              {},
              t.Sum.ToFixed(2),
              t.RetCount.ToFixed(3),
              t.RetSum.ToFixed(2),
              {}});
    };
    // Subtotals by register come after all the rows, and the overall total comes last.
    for (const TSalesTotal& t : Sales.RegisterTotals)
        totals(QStringLiteral("Итого по ЭККА %1:").arg(t.Register.Name), t);
    totals(QStringLiteral("Итого:"), Sales.Total);
}

void PrintSums(TCliContext& C, TSalesBy By, const std::vector<TSalesSumRow>& Rows) {
    auto line = [&](const QStringList& f) {
        C.Print(Cell(f[0], -25) + u' ' + Cell(f[1], 7) + u' ' + Cell(f[2], 12) + u' ' + Cell(f[3], 12) + u' ' +
                Cell(f[4], 12) + u' ' + Cell(f[5], 12));
    };
    auto row = [&](const TSalesSumRow& r) {
        line({r.Key, QString::number(r.Receipts), r.Count.ToFixed(3), r.Sum.ToFixed(2), r.RetCount.ToFixed(3),
              r.RetSum.ToFixed(2)});
    };
    line({SalesByTitle(By), QStringLiteral("Чеков"), QStringLiteral("Продано"), QStringLiteral("Сумма"),
          QStringLiteral("Возвраты"), QStringLiteral("Сумма возвр.")});
    for (const TSalesSumRow& r : Rows)
        row(r);
    // The total row is built by SalesSumTotal over the same rows, with its key replaced by the
    // caption.
    TSalesSumRow total = SalesSumTotal(Rows);
    total.Key = QStringLiteral("Итого:");
    row(total);
}

bool WriteCsv(TCliContext& C, const QString& Path, const QString& Text) {
    TSaveFile file(Path);
    // The text is encoded to Windows-1251. The file counts as written only when open, write and
    // commit all succeed; any failure reports the path with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(win1251::Encode(Text)) < 0 || !file.commit()) {
        C.Notifier.ShowMessage(QStringLiteral("Не удалось записать файл %1: %2").arg(Path, file.errorString()));
        return false;
    }
    // The path of each written file goes to standard output so that a script can collect it.
    C.Print(Path);
    return true;
}

} // namespace

bool WriteReportFiles(TCliContext& C, const TReportLayout& Layout) {
    const TCliOptions& o = C.Options;
    bool ok = true;
    // PDF is written first, then XLSX; an empty path is skipped. A failure in one format is
    // reported without stopping the other, and the overall result is false if either failed.
    const struct {
        QString Path;
        bool (*Write)(const TReportLayout&, const QString&, QString*);
    } outputs[] = {{o.Value(cliopt::Pdf), TReportExport::ToPdf}, {o.Value(cliopt::Xlsx), TReportExport::ToXlsx}};
    for (const auto& out : outputs) {
        if (out.Path.isEmpty())
            continue;
        QString error;
        if (out.Write(Layout, out.Path, &error)) {
            C.Print(out.Path);
        } else {
            C.Notifier.ShowMessage(error);
            ok = false;
        }
    }
    return ok;
}

int ChosenRegisters(TCliContext& C, QList<TSalesRegister>& Registers) {
    TMyConfigFile cfg;
    // A settings problem is shown only when loading failed and there is something to tell; the
    // list is then read from whatever cfg holds.
    if (cfg.LoadConfig(ProgramSettingsFileName()) != 0 && !cfg.ErrorToTell().isEmpty())
        C.Notifier.ShowMessage(cfg.ErrorText());
    const QList<TRegisterEntry> list = ReadRegisterList(cfg);
    QList<TRegisterEntry> chosen;
    // --all starts from the whole list, and each --register adds only a register not already
    // chosen, so --all --register A keeps A once.
    if (C.Options.Has(cliopt::All))
        chosen = list;
    for (const QString& name : C.Options.Values(cliopt::Register)) {
        const qsizetype i = FindRegister(list, name);
        // The first unknown name ends the command with ceUsage before any sales are read.
        if (i < 0) {
            C.Notifier.ShowMessage(QStringLiteral("ЭККА \"%1\" нет в списке (команда registers)").arg(name));
            return ceUsage;
        }
        if (!chosen.contains(list[i]))
            chosen << list[i];
    }
    QStringList unknown;
    // Entries that SalesRegisters cannot resolve are reported by name. The result is ceFailed only
    // when none remain, so a partial choice still runs.
    Registers = SalesRegisters(chosen, DataDir(), &unknown);
    for (const QString& name : unknown)
        C.Notifier.ShowMessage(UnknownSerialText(name));
    return Registers.isEmpty() ? ceFailed : ceOK;
}

int SalesCommand(TCliContext& C) {
    const TCliOptions& o = C.Options;
    QDate first, last;
    const QString date = o.Value(cliopt::Date), to = o.Value(cliopt::To);
    // --date is required. An absent value and a malformed one get different messages, and both
    // give ceUsage.
    if (!ParseDate(date, first)) {
        C.Notifier.ShowMessage(date.isEmpty()
                                   ? QStringLiteral("sales: укажите --date ГГГГ-ММ-ДД")
                                   : QStringLiteral("sales: ") + CliDateError(QStringLiteral("--date"), date));
        return ceUsage;
    }
    // With no --to the range covers one day.
    last = first;
    if (!to.isEmpty() && !ParseDate(to, last)) {
        C.Notifier.ShowMessage(QStringLiteral("sales: ") + CliDateError(QStringLiteral("--to"), to));
        return ceUsage;
    }
    // A reversed range is rejected, while equal dates are allowed.
    if (last < first) {
        C.Notifier.ShowMessage(QStringLiteral("sales: дата --to раньше даты --date"));
        return ceUsage;
    }

    std::optional<TSalesBy> by = TSalesBy::sbArticles;
    // The grouping defaults to articles. An unknown --by name makes SalesByFromName return empty,
    // which is assigned and tested in the same condition.
    if (!o.Value(cliopt::By).isEmpty() && !(by = SalesByFromName(o.Value(cliopt::By)))) {
        C.Notifier.ShowMessage(QStringLiteral("sales: --by day, week, month, hour или department"));
        return ceUsage;
    }

    // Registers of the list named (or all of them): what their polls stored, put together. Without
    // them, as "Прочитать продажи": the journal of the range is downloaded, replacing what was stored.
    TSalesReadRequest request{.First = first, .Last = last, .Download = !o.Has(cliopt::Autonomous)};
    // A failed register choice returns ChosenRegisters' code. Without a choice, a download needs
    // an address, so a missing one stops the command before the service is asked; --autonomous
    // skips that check.
    if (o.Has(cliopt::All) || !o.Values(cliopt::Register).isEmpty()) {
        if (const int chosen = ChosenRegisters(C, request.Registers); chosen != ceOK)
            return chosen;
    } else if (request.Download && !C.MissingAddress.isEmpty()) {
        C.Notifier.ShowMessage(C.MissingAddress);
        return ceFailed;
    }
    const TSalesReadResult read = C.Service.ReadSales(request);
    // On failure the service has already told the user why.
    if (!read)
        return ceFailed;
    const TSalesResult& sales = read.Sales;
    const TSalesTables& tables = sales.Tables;
    // Figures of a day a download did not read whole may lack documents.
    for (const QString& day : read.IncompleteDays)
        C.Notifier.ShowMessage(day);
    // Every receipt that disagrees is named: a script reads the whole list.
    if (!sales.Mismatches.empty())
        C.Notifier.ShowMessage(
            salesmessages::SumMismatchText(sales.Mismatches, std::numeric_limits<int>::max(), read.Registers));
    if (tables.IsEmpty())
        C.Notifier.ShowMessage(salesmessages::NoSales);

    // Any grouping other than articles prints sums per key instead of article rows.
    const bool bySums = *by != TSalesBy::sbArticles;
    // Sums are computed only when that grouping is in use.
    const std::vector<TSalesSumRow> sums = bySums ? sales.Sums.Rows(*by, first, last) : std::vector<TSalesSumRow>();
    int result = ceOK;
    // A CSV failure sets ceFailed but does not stop the PDF and XLSX files from being written.
    if (!o.Value(cliopt::Csv).isEmpty() &&
        !WriteCsv(C, o.Value(cliopt::Csv),
                  bySums ? SalesSumsCsvText(sums) : SalesCsvText(tables.Rows(), tables.SeveralRegisters())))
        result = ceFailed;
    if (!o.Value(cliopt::Pdf).isEmpty() || !o.Value(cliopt::Xlsx).isEmpty()) {
        // With no sales, the report files are skipped with a message and the result stays ceOK.
        if (tables.IsEmpty()) {
            C.Notifier.ShowMessage(NoReportDataText());
        } else {
            const QString period = salesmessages::PeriodText(first, last);
            const TReportLayout layout(
                bySums ? TSalesReport::BuildSums(sales.Sums, tables.Registers(), *by, first, last, period)
                       : TSalesReport::Build(tables, *sales.List, period));
            if (!WriteReportFiles(C, layout))
                result = ceFailed;
        }
    }
    // The table goes to standard output only when no file option was given and there are sales to
    // show.
    if (o.Value(cliopt::Csv).isEmpty() && o.Value(cliopt::Pdf).isEmpty() && o.Value(cliopt::Xlsx).isEmpty() &&
        !tables.IsEmpty()) {
        if (bySums)
            PrintSums(C, *by, sums);
        else
            PrintTable(C, sales);
    }
    return result;
}
