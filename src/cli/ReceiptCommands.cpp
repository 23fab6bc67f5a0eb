/*
 * Implements two commands. save-receipts writes every stored receipt using an empty filter.
 * receipts prints the stored receipt lines of a date range, filtered by optional text and, when
 * asked, limited to chosen registers. PrintReceipts validates the dates, turns any chosen
 * registers into a serial-to-name map through ChosenRegisters, and then streams lines from the
 * service, grouping them under receipt headings.
 */
#include "ReceiptCommands.h"

#include "CliCommands.h"
#include "CliJournalCommands.h"
#include "ConsoleNotifier.h"
#include "ReceiptSearch.h"
#include "SalesCommand.h"
#include "TvRROInit.h"

#include <QHash>

namespace {

QDate ParseDate(const QString& Text) {
    // Empty or malformed text, or an impossible day such as the 30th of February, gives a null
    // QDate, which PrintReceipts checks.
    return QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

int SaveReceipts(TCliContext& C) {
    if (!C.Service.SaveReceiptsToFile(C.Options.Arguments.first(), TReceiptFilter()))
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

int PrintReceipts(TCliContext& C) {
    TReceiptFilter filter;
    filter.From = ParseDate(C.Options.Value(cliopt::Date));
    // Without --to the range is the single day given by --date.
    filter.To = C.Options.Value(cliopt::To).isEmpty() ? filter.From : ParseDate(C.Options.Value(cliopt::To));
    filter.Text = C.Options.Value(cliopt::Find);
    if (filter.From.isNull() || filter.To.isNull()) {
        // A date of the calendar that does not exist is said to be one.
        const bool dateGiven = !C.Options.Value(cliopt::Date).isEmpty() && filter.From.isNull();
        // A bad --date is reported before a bad --to. When neither was mistyped, --date was
        // missing (for example, only a valid --to was given), so the generic message follows.
        const bool toGiven = !C.Options.Value(cliopt::To).isEmpty() && filter.To.isNull();
        C.Notifier.ShowMessage(
            dateGiven
                ? QStringLiteral("receipts: ") + CliDateError(QStringLiteral("--date"), C.Options.Value(cliopt::Date))
            : toGiven ? QStringLiteral("receipts: ") + CliDateError(QStringLiteral("--to"), C.Options.Value(cliopt::To))
                      : QStringLiteral("receipts: нужна дата --date ГГГГ-ММ-ДД (и, если нужно, --to ГГГГ-ММ-ДД)"));
        return ceUsage;
    }
    // Registers named (or all of the list): their receipts alone, each headed with its name.
    QHash<QString, QString> names; // serial -> name
    // Either --all or any --register limits the output to the registers found by ChosenRegisters.
    const bool chosen = C.Options.Has(cliopt::All) || !C.Options.Values(cliopt::Register).isEmpty();
    if (chosen) {
        QList<TSalesRegister> registers;
        // ChosenRegisters' ceUsage or ceFailed is passed back unchanged.
        if (const int result = ChosenRegisters(C, registers); result != ceOK)
            return result;
        for (const TSalesRegister& r : registers)
            names.insert(r.Serial, r.Name);
    }
    // Each receipt under a heading of its number, register and date; its lines as printed.
    int receipts = 0;
    C.Service.ForEachReceiptLine(filter, [&](const TReceiptLine& line) {
        // Lines from registers outside the chosen map are dropped.
        if (chosen && !names.contains(line.Serial))
            return;
        // A line with StrNum 0 starts a receipt. It prints a heading instead of its own text, a
        // blank line comes before every heading after the first, and only these lines are counted.
        if (line.StrNum == 0) {
            if (receipts > 0)
                C.Print(QString());
            ++receipts;
            const QString name = names.value(line.Serial);
            C.Print(QStringLiteral("Чек %1, ЭККА %2, %3")
                        .arg(line.DocNum)
                        .arg(name.isEmpty() ? line.Serial : QStringLiteral("%1 (%2)").arg(name, line.Serial),
                             line.Date.toString(QStringLiteral("dd.MM.yyyy"))));
            return;
        }
        C.Print(line.Text);
    });
    C.Notifier.ShowMessage(QStringLiteral("Найдено чеков: %1").arg(receipts));
    return ceOK;
}
