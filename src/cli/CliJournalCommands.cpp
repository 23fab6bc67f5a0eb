/*
 * Turns the journal command lines into service calls. Download reads --date and the optional --to
 * as a range of days, checks that the register can be reached, has the service read journal
 * records or receipt texts into the database and prints the service's summary. The clear commands
 * empty the matching table. ReadCliDay and CliDateError read a day and name why some text is no
 * day. Every bad option returns ceUsage before the register is contacted.
 */
#include "CliJournalCommands.h"

#include "ConsoleNotifier.h"
#include "TvRROInit.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Text picks the receipt texts over the journal records. Without --to the range is a single day:
// "--date 2024-03-05" gives from = to = 2024-03-05.
int Download(TCliContext& C, bool Text) {
    QDate from, to;
    if (!ReadCliDay(C, QStringLiteral("--date"), C.Options.Value(cliopt::Date), from))
        return ceUsage;
    to = from;
    if (!C.Options.Value(cliopt::To).isEmpty() &&
        !ReadCliDay(C, QStringLiteral("--to"), C.Options.Value(cliopt::To), to))
        return ceUsage;
    if (to < from) {
        C.Notifier.ShowMessage(QStringLiteral("--to: последний день раньше первого"));
        return ceUsage;
    }
    if (!C.CanReachRegister())
        return ceFailed;
    // --keep-existing turns off the deletion of stored rows, so the service updates them in place.
    const bool delExisting = !C.Options.Has(cliopt::KeepExisting);
    const TJournalDownloadResult stored =
        Text ? C.Service.ReadTextJournalToDB(from, to, delExisting) : C.Service.ReadJournalToDB(from, to, delExisting);
    // Without a connection nothing is printed, since there is no summary to show.
    if (!stored.Connected)
        return ceFailed;
    C.Print(stored.SummaryText);
    // The summary is printed before this check, so what was stored before a failure is still
    // reported with ceFailed.
    if (!stored)
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

} // namespace

QString CliDateError(const QString& Option, const QString& Text) {
    // Written as a date, but no day of the calendar: said so, not "write a date".
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Only reached for text that did not parse. "2026-13-45" has the right shape, so the message
    // says the date does not exist; "5.3.2026" gets the format message.
    if (form.match(Text).hasMatch())
        return QStringLiteral("%1: даты %2 не существует (в году 12 месяцев, в месяце не больше 31 дня)")
            .arg(Option, Text);
    return QStringLiteral("%1: нужна дата в виде ГГГГ-ММ-ДД, получено \"%2\"").arg(Option, Text);
}

bool ReadCliDay(TCliContext& C, const QString& Option, const QString& Text, QDate& Day) {
    // QDate::fromString with this format gives an invalid date for a day the calendar lacks, such
    // as 2026-02-30, and for any other text.
    Day = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    if (Day.isValid())
        return true;
    C.Notifier.ShowMessage(CliDateError(Option, Text));
    return false;
}

int DownloadJournal(TCliContext& C) {
    return Download(C, false);
}

int DownloadReceipts(TCliContext& C) {
    return Download(C, true);
}

int ClearJournal(TCliContext& C) {
    if (!C.Service.ClearJournalTable())
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

int ClearReceipts(TCliContext& C) {
    if (!C.Service.ClearTextJournalTable())
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}
