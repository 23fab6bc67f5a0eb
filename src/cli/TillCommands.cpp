/*
 * Implements the payments, exceptions and audit commands over the journal stored in the database.
 * Each command first calls Prepare, which reads the period and picks the registers. It then asks
 * C.Service for a TTillResult or TAuditResult and warns about days that were read incompletely.
 * CSV output goes through TCsvOutput, which writes Windows-1251 lines and puts the file in place
 * only on Commit. --pdf and --xlsx go through WriteReports, which builds the report only when one
 * of them is asked for. Fixed-width tables are printed on standard output only when no file option
 * is given.
 */
#include "TillCommands.h"

#include "CliJournalCommands.h"
#include "ConsoleNotifier.h"
#include "DataFolder.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "ReportLayout.h"
#include "SalesCommand.h"
#include "SalesService.h"
#include "SaveFile.h"
#include "TillReport.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <functional>

namespace {

// The period and registers a till command works on.
struct TTillRun {
    // First and Last are both included in the period; for a single day they are equal.
    QDate First;
    QDate Last;
    QList<TSalesRegister> Registers;
    // The query carries the registers chosen by Prepare, serial numbers included.
    TTillQuery Query() const { return {First, Last, Registers}; }
    QString Period() const { return salesmessages::PeriodText(First, Last); }
};

// Reads --date, --to and the registers; ceOK, or the exit status of why not.
int Prepare(TCliContext& C, TTillRun& Run) {
    const TCliOptions& o = C.Options;
    // Without --to the period is the one day given by --date.
    if (!ReadCliDay(C, QStringLiteral("--date"), o.Value(cliopt::Date), Run.First))
        return ceUsage;
    Run.Last = Run.First;
    if (!o.Value(cliopt::To).isEmpty() && !ReadCliDay(C, QStringLiteral("--to"), o.Value(cliopt::To), Run.Last))
        return ceUsage;
    // A single day (equal dates) is allowed; --to earlier than --date is a usage error.
    if (Run.Last < Run.First) {
        C.Notifier.ShowMessage(QStringLiteral("--to: последний день раньше первого"));
        return ceUsage;
    }
    // With --register or --all, the status comes from ChosenRegisters, including ceFailed when no
    // register has a serial number.
    if (o.Has(cliopt::All) || !o.Values(cliopt::Register).isEmpty())
        return ChosenRegisters(C, Run.Registers);
    // Every register the database holds a journal of, with the names of those in the list.
    TMyConfigFile cfg;
    if (cfg.LoadConfig(ProgramSettingsFileName()) != 0 && !cfg.ErrorToTell().isEmpty())
        C.Notifier.ShowMessage(cfg.ErrorText());
    // The register list from the settings only supplies names; which registers come back is
    // decided by StoredRegisters for the period.
    Run.Registers = C.Service.StoredRegisters(Run.First, Run.Last, SalesRegisters(ReadRegisterList(cfg), DataDir()));
    // An empty list still gives ceOK; the commands then skip their own "none" messages, so this is
    // the only one shown.
    if (Run.Registers.isEmpty())
        C.Notifier.ShowMessage(QStringLiteral("В базе данных нет журнала за %1.").arg(Run.Period()));
    return ceOK;
}

void WarnIncomplete(TCliContext& C, const std::vector<TJournalDay>& Days, const QList<TSalesRegister>& Registers) {
    // One message per incomplete day; the register is found by the day's serial number.
    for (const TJournalDay& d : Days)
        C.Notifier.ShowMessage(IncompleteDayText(RegisterOf(Registers, d.Serial), d));
}

QString Cell(const QString& Text, int Width) {
    // A width of -10 pads on the right (left-aligned) and 6 pads on the left; longer text is not
    // cut, so it shifts the later columns.
    return Width < 0 ? Text.leftJustified(-Width) : Text.rightJustified(Width);
}

// Columns of a table on standard output: negative widths are left-aligned.
void PrintRow(TCliContext& C, const QStringList& Fields, const QList<int>& Widths) {
    QStringList cells;
    // Stops at the shorter of the two lists, so fields without a width are dropped.
    for (qsizetype i = 0; i < Fields.size() && i < Widths.size(); ++i)
        cells << Cell(Fields[i], Widths[i]);
    // trimmed removes the padding of a left-aligned last column and of a right-aligned first
    // column.
    C.Print(cells.join(u' ').trimmed());
}

// A CSV file written as its lines come, in Windows-1251, and put in place whole once complete.
class TCsvOutput {
public:
    TCsvOutput(TCliContext& C, const QString& Path) : FC(C), FFile(Path) {
        // A failed open only sets FFailed; the message waits for Commit, so the caller's writing
        // loop runs unchanged.
        if (!FFile.open(QIODevice::WriteOnly))
            FFailed = true;
    }
    void Write(const QString& Line) {
        // After the first failed write, later writes are skipped.
        if (!FFailed && FFile.write(win1251::Encode(Line)) < 0)
            FFailed = true;
    }
    bool Commit() {
        if (FFailed || !FFile.commit()) {
            FC.Notifier.ShowMessage(
                QStringLiteral("Не удалось записать файл %1: %2").arg(FFile.fileName(), FFile.errorString()));
            // On either failure the file is not put in place.
            FFile.cancelWriting();
            return false;
        }
        // The path is printed on standard output only once the file is in place.
        FC.Print(FFile.fileName());
        return true;
    }

private:
    TCliContext& FC;
    TSaveFile FFile;
    bool FFailed = false;
};

// Writes a report built when asked for to --pdf and --xlsx; false when one of them failed.
bool WriteReports(TCliContext& C, const std::function<TReport()>& Build) {
    const TCliOptions& o = C.Options;
    // When neither option is given, Build is never called, so a report nobody asked for costs
    // nothing.
    if (o.Value(cliopt::Pdf).isEmpty() && o.Value(cliopt::Xlsx).isEmpty())
        return true;
    return WriteReportFiles(C, TReportLayout(Build()));
}

bool NoFiles(const TCliOptions& O) {
    return O.Value(cliopt::Csv).isEmpty() && O.Value(cliopt::Pdf).isEmpty() && O.Value(cliopt::Xlsx).isEmpty();
}

// Column widths for the payment table: negative values are left-aligned, e.g. -10 for the serial
// number and 6 for the shift.
const QList<int> PaymentWidths{-10, 6, -16, 10, 14, 14, 14};
const QList<int> ExceptionWidths{-10, 6, 9, -19, -13, 11, -30, 10, 13};

} // namespace

int PaymentsCommand(TCliContext& C) {
    TTillRun run;
    if (const int prepared = Prepare(C, run); prepared != ceOK)
        return prepared;
    // Payments use no exception rows, so the callback does nothing.
    const TTillResult till = C.Service.Till(run.Query(), [](const TTillException&) {});
    if (!till) {
        C.Notifier.ShowMessage(till.Error);
        return ceFailed;
    }
    WarnIncomplete(C, till.Incomplete, run.Registers);
    // Skipped when there are no registers, because Prepare has already said the journal is
    // missing.
    if (till.Payments.empty() && !run.Registers.isEmpty())
        C.Notifier.ShowMessage(QStringLiteral("Оплат за %1 нет.").arg(run.Period()));
    const TCliOptions& o = C.Options;
    int result = ceOK;
    if (!o.Value(cliopt::Csv).isEmpty()) {
        TCsvOutput csv(C, o.Value(cliopt::Csv));
        for (const TPaymentRow& r : till.Payments)
            csv.Write(PaymentCsvLine(r));
        if (!csv.Commit())
            result = ceFailed;
    }
    // Reports are written even after a CSV failure; result stays ceFailed if either failed.
    if (!WriteReports(C, [&] { return TTillReport::BuildPayments(till.Payments, run.Registers, run.Period()); }))
        result = ceFailed;
    if (NoFiles(o) && !till.Payments.empty()) {
        PrintRow(C,
                 {QStringLiteral("Зав. номер"), QStringLiteral("Смена"), QStringLiteral("Форма оплаты"),
                  QStringLiteral("Документов"), QStringLiteral("Получено"), QStringLiteral("Сдача"),
                  QStringLiteral("Итого")},
                 PaymentWidths);
        for (const TPaymentRow& r : till.Payments)
            PrintRow(C, PaymentFields(r), PaymentWidths);
        // The money of each register, then of all, in every form together.
        const auto total = [&](const QString& Caption, const QString& Serial) {
            TPaymentRow sum;
            for (const TPaymentRow& r : till.Payments)
                if (Serial.isEmpty() || r.Serial == Serial) {
                    sum.Documents += r.Documents;
                    sum.Received += r.Received;
                    sum.Change += r.Change;
                }
            QStringList fields = PaymentFields(sum);
            fields[0] = Caption;
            fields[1].clear();
            PrintRow(C, fields, PaymentWidths);
        };
        // Per-register totals are printed only for two or more registers; with one, the overall
        // total says the same.
        if (run.Registers.size() > 1)
            for (const TSalesRegister& r : run.Registers)
                total(QStringLiteral("Итого по %1:").arg(RegisterTitle(r)), r.Serial);
        total(QStringLiteral("Итого:"), QString());
    }
    return result;
}

int ExceptionsCommand(TCliContext& C) {
    const TCliOptions& o = C.Options;
    std::optional<TExceptionsBy> by;
    // by stays empty without --by; an unknown name is a usage error.
    if (!o.Value(cliopt::By).isEmpty() && !(by = ExceptionsByFromName(o.Value(cliopt::By)))) {
        C.Notifier.ShowMessage(QStringLiteral("exceptions: --by kind, shift, hour или article"));
        return ceUsage;
    }
    TTillRun run;
    if (const int prepared = Prepare(C, run); prepared != ceOK)
        return prepared;
    // The rows go out as they are read, unless a report needs them all.
    const bool report = !o.Value(cliopt::Pdf).isEmpty() || !o.Value(cliopt::Xlsx).isEmpty();
    // Rows are printed or written only without --by; with --by only the totals are.
    const bool rows = !by;
    // Held in an optional so it can be dropped without a commit when the query fails.
    std::optional<TCsvOutput> csv;
    if (!o.Value(cliopt::Csv).isEmpty())
        csv.emplace(C, o.Value(cliopt::Csv));
    // Makes sure the header is printed once, before the first row; also decides whether a blank
    // line goes before the totals.
    bool headed = false;
    const auto print = [&](const TTillException& E) {
        if (!headed) {
            headed = true;
            PrintRow(C,
                     {QStringLiteral("Зав. номер"), QStringLiteral("Смена"), QStringLiteral("Документ"),
                      QStringLiteral("Дата и время"), QStringLiteral("Вид"), QStringLiteral("Код"),
                      QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")},
                     ExceptionWidths);
        }
        PrintRow(C, ExceptionFields(E), ExceptionWidths);
    };
    const auto each = [&](const TTillException& E) {
        if (rows && csv)
            csv->Write(ExceptionCsvLine(E));
        if (rows && NoFiles(o))
            print(E);
    };
    // With a report to build, Till is called without the callback so the rows are kept for
    // BuildExceptions and passed to each in the loop below; otherwise each gets them while the
    // journal is read.
    const TTillResult till = report && rows ? C.Service.Till(run.Query()) : C.Service.Till(run.Query(), each);
    if (!till) {
        csv.reset(); // nothing is put in place
        C.Notifier.ShowMessage(till.Error);
        return ceFailed;
    }
    for (const TTillException& e : till.Exceptions)
        each(e);
    WarnIncomplete(C, till.Incomplete, run.Registers);
    int result = ceOK;
    // Without --by the totals are by kind.
    const std::vector<TExceptionSumRow> sums = till.Sums.Rows(by.value_or(TExceptionsBy::ebKind));
    if (csv) {
        // With --by the CSV gets only the totals; without it, only the rows written by each.
        if (by)
            for (const TExceptionSumRow& r : sums)
                csv->Write(ExceptionSumCsvLine(r, *by));
        if (!csv->Commit())
            result = ceFailed;
    }
    if (!WriteReports(C, [&] {
            return by ? TTillReport::BuildExceptionSums(till.Sums, *by, run.Period())
                      : TTillReport::BuildExceptions(till.Exceptions, run.Registers, run.Period());
        }))
        result = ceFailed;
    if (NoFiles(o)) {
        // The totals of the view (of the kinds, after the rows).
        const TExceptionsBy view = by.value_or(TExceptionsBy::ebKind);
        const QStringList columns = ExceptionSumCsvColumns(view);
        QList<int> widths;
        // Every column except the last four gets width -10 (Name gets -30), and the last four are
        // fixed. For example, five columns give -10, -13, 8, 11, 14.
        for (qsizetype i = 0; i + 4 < columns.size(); ++i)
            widths << (columns[i] == QLatin1String("Name") ? -30 : -10);
        widths << -13 << 8 << 11 << 14;
        if (!sums.empty()) {
            // The blank line separates the totals from the row table only when rows were printed.
            if (headed)
                C.Print(QString());
            PrintRow(C, columns, widths);
            for (const TExceptionSumRow& r : sums)
                PrintRow(C, ExceptionSumFields(r, view), widths);
        }
    }
    // Judged on Sums, so the message is right for every --by view, rows or none.
    if (till.Sums.RowCount() == 0 && !run.Registers.isEmpty())
        C.Notifier.ShowMessage(QStringLiteral("Исключений за %1 нет.").arg(run.Period()));
    return result;
}

int AuditCommand(TCliContext& C) {
    TTillRun run;
    if (const int prepared = Prepare(C, run); prepared != ceOK)
        return prepared;
    const TAuditResult audit = C.Service.AuditJournal(run.Query());
    if (!audit) {
        C.Notifier.ShowMessage(audit.Error);
        return ceFailed;
    }
    // With --csv the findings go to the file instead of standard output; the summary still
    // follows.
    if (!C.Options.Value(cliopt::Csv).isEmpty()) {
        TCsvOutput csv(C, C.Options.Value(cliopt::Csv));
        for (const TAuditFinding& f : audit.Findings)
            csv.Write(AuditCsvLine(f));
        // A failed CSV ends the command with ceFailed, before the summary.
        if (!csv.Commit())
            return ceFailed;
    } else {
        for (const TAuditFinding& f : audit.Findings)
            C.Print(f.Text);
    }
    C.Notifier.ShowMessage(QStringLiteral("Проверка журнала за %1: %2").arg(run.Period(), audit.Summary.Text()));
    // Findings give ceFindings (3), distinct from ceFailed, so a script can tell "found problems"
    // from "could not check".
    return audit.Findings.empty() ? ceOK : ceFindings;
}
