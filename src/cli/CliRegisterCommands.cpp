/*
 * Runs the registers and poll commands over the register list kept in the program's settings file.
 * Both load the settings first. The registers command lists the entries, or adds or removes one
 * and saves the file again. The poll command chooses registers from --register or takes the whole
 * list, reads an optional day range and has the service poll them. It then prints a line per
 * register, stores each poll's state in the data folder and sends notifications. A poll stopped by
 * Ctrl+C returns ceInterrupted rather than the failure code.
 */
#include "CliRegisterCommands.h"

#include "CliCommands.h"
#include "CliJournalCommands.h"
#include "Clock.h"
#include "ConsoleNotifier.h"
#include "DataFolder.h"
#include "MyConfigFile.h"
#include "Notify.h"
#include "ProgramSettings.h"
#include "RegisterList.h"
#include "RegisterPoll.h"
#include "TvRROInit.h"

#include <QDir>

namespace {

// False when the settings cannot be read and must not be replaced. An unparsable file whose copy
// was kept gives the defaults, and the list starts afresh.
bool LoadSettings(TCliContext& C, TMyConfigFile& Cfg) {
    // LoadConfig returns 0 on success.
    if (Cfg.LoadConfig(ProgramSettingsFileName()) == 0)
        return true;
    // Silent only when the file was kept aside and there is no error to tell; otherwise the reason
    // is shown.
    if (!Cfg.ErrorToTell().isEmpty() || !Cfg.KeptAside())
        C.Notifier.ShowMessage(Cfg.ErrorText());
    // True for a file kept aside: the command goes on with the defaults.
    return Cfg.KeptAside();
}

bool SaveSettings(TCliContext& C, TMyConfigFile& Cfg) {
    if (Cfg.SaveConfig(ProgramSettingsFileName()) == 0)
        return true;
    C.Notifier.ShowMessage(Cfg.ErrorText());
    return false;
}

QString EmptyRegisterListText() {
    return QStringLiteral("Список ЭККА пуст: добавьте ЭККА (registers add НАЗВАНИЕ --ip АДРЕС [--port ПОРТ])");
}

// Lists the known names in list order, or points to how to add one when the list is empty.
QString UnknownRegisterText(const QString& Name, const QList<TRegisterEntry>& List) {
    QStringList names;
    for (const TRegisterEntry& e : List)
        names << e.Name;
    if (names.isEmpty())
        return QStringLiteral("ЭККА \"%1\" нет в списке: %2").arg(Name, EmptyRegisterListText());
    return QStringLiteral("ЭККА \"%1\" нет в списке; в списке: %2").arg(Name, names.join(QStringLiteral(", ")));
}

int ListRegisters(TCliContext& C, const QList<TRegisterEntry>& List) {
    for (const TRegisterEntry& e : List) {
        // The state comes from the data folder by name, so a register that was never polled shows
        // "не опрашивался".
        const TRegisterState s = ReadRegisterState(DataDir(), e.Name);
        QString polled = QStringLiteral("не опрашивался");
        if (s.LastPoll.isValid()) {
            polled = s.LastPoll.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            polled += s.LastPollOk ? QStringLiteral(" успешно") : QStringLiteral(" ошибка: ") + s.LastPollText;
        }
        // Tab-separated: name, connection, serial number or "-", and the last poll.
        C.Print(QStringList{e.Name, e.Where(), s.Serial.isEmpty() ? QStringLiteral("-") : s.Serial, polled}.join(
            QLatin1Char('\t')));
    }
    return ceOK;
}

// List is taken by value so that the new entry is appended to a local copy.
int AddRegister(TCliContext& C, TMyConfigFile& Cfg, QList<TRegisterEntry> List, const QString& Name) {
    TRegisterEntry e;
    e.Name = Name.trimmed();
    // --serial wins when given. ConflictProblem already refuses --serial together with --ip or
    // --port.
    if (!C.Options.Value(cliopt::Serial).isEmpty()) {
        e.Device = C.Options.Value(cliopt::Serial);
        // Without --baud, toInt of the empty value gives 0.
        e.Baud = C.Options.Value(cliopt::Baud).toInt();
    } else if (!C.Options.Value(cliopt::IP).isEmpty()) {
        e.IP = C.Options.Value(cliopt::IP);
        // Without --port the default ECR port is used.
        e.Port = C.Options.Value(cliopt::Port).isEmpty() ? QString::fromLatin1(DefaultEcrPort)
                                                         : C.Options.Value(cliopt::Port);
    } else {
        C.Notifier.ShowMessage(QStringLiteral("registers add: укажите --ip АДРЕС [--port ПОРТ] или --serial ПОРТ"));
        return ceUsage;
    }
    // Checked against the existing entries before anything is written.
    const QString error = RegisterEntryError(e, List);
    if (!error.isEmpty()) {
        C.Notifier.ShowMessage(error);
        return ceFailed;
    }
    List << e;
    WriteRegisterList(Cfg, List);
    if (!SaveSettings(C, Cfg))
        return ceFailed;
    C.Notifier.ShowMessage(QStringLiteral("ЭККА \"%1\" (%2) добавлен в список; ЭККА в списке: %3")
                               .arg(e.Name, e.Where())
                               .arg(List.size()));
    return ceOK;
}

int RemoveRegister(TCliContext& C, TMyConfigFile& Cfg, QList<TRegisterEntry> List, const QString& Name) {
    const qsizetype i = FindRegister(List, Name);
    if (i < 0) {
        C.Notifier.ShowMessage(UnknownRegisterText(Name, List));
        return ceFailed;
    }
    // takeAt removes the entry at the index FindRegister found.
    const TRegisterEntry removed = List.takeAt(i);
    WriteRegisterList(Cfg, List);
    if (!SaveSettings(C, Cfg))
        return ceFailed;
    // A register of the same name kept in the file behind the removed one now takes its place.
    List = ReadRegisterList(Cfg);
    C.Notifier.ShowMessage(
        List.isEmpty()
            ? QStringLiteral("ЭККА \"%1\" (%2) удалён из списка; список ЭККА пуст").arg(removed.Name, removed.Where())
            : QStringLiteral("ЭККА \"%1\" (%2) удалён из списка; ЭККА в списке: %3")
                  .arg(removed.Name, removed.Where())
                  .arg(List.size()));
    return ceOK;
}

QString NotConfiguredText() {
    return QStringLiteral("Уведомления не настроены: укажите в файле настроек \"%1\" адрес %2 (сообщение уходит "
                          "туда в JSON методом POST) или команду %3 (она получает текст на стандартный ввод).")
        .arg(QDir::toNativeSeparators(ProgramSettingsFileName()), QString::fromLatin1(NotifyUrlKey),
             QString::fromLatin1(NotifyCommandKey));
}

// Every failed destination is shown; the result is true only when none failed.
bool Send(TCliContext& C, const TNotifySettings& Settings, const QString& Text) {
    const QStringList failed = SendNotice(Settings, Text);
    for (const QString& f : failed)
        C.Notifier.ShowMessage(QStringLiteral("Уведомление не отправлено: ") + f);
    return failed.isEmpty();
}

int NotifyTest(TCliContext& C, TMyConfigFile& Cfg) {
    const TNotifySettings settings = ReadNotifySettings(Cfg);
    // Reports the missing settings instead of sending.
    if (!settings.Configured()) {
        C.Notifier.ShowMessage(NotConfiguredText());
        return ceFailed;
    }
    if (!Send(C, settings,
              QStringLiteral("Talvora Zevo: проверка уведомлений. Это сообщение пришло, значит уведомления "
                             "настроены верно.")))
        return ceFailed;
    C.Notifier.ShowMessage(QStringLiteral("Проверочное уведомление отправлено."));
    return ceOK;
}

} // namespace

int RegistersCommand(TCliContext& C) {
    TMyConfigFile cfg;
    if (!LoadSettings(C, cfg))
        return ceFailed;
    const QList<TRegisterEntry> list = ReadRegisterList(cfg);
    const QStringList& args = C.Options.Arguments;
    // No arguments lists the registers.
    if (args.isEmpty())
        return ListRegisters(C, list);
    // add and remove need exactly two arguments; any other form is a usage error.
    if (args.size() == 2 && args[0] == QLatin1String("add"))
        return AddRegister(C, cfg, list, args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("remove"))
        return RemoveRegister(C, cfg, list, args[1]);
    C.Notifier.ShowMessage(QStringLiteral("registers: без аргументов, add НАЗВАНИЕ или remove НАЗВАНИЕ"));
    return ceUsage;
}

int PollCommand(TCliContext& C) {
    // Registers are named only by option, so positional arguments are refused.
    if (!C.Options.Arguments.isEmpty()) {
        C.Notifier.ShowMessage(QStringLiteral("poll: ЭККА называются параметром --register НАЗВАНИЕ"));
        return ceUsage;
    }
    TMyConfigFile cfg;
    if (!LoadSettings(C, cfg))
        return ceFailed;
    // --notify-test ends here, before the list or any register is looked at.
    if (C.Options.Has(cliopt::NotifyTest))
        return NotifyTest(C, cfg);
    const QList<TRegisterEntry> list = ReadRegisterList(cfg);
    TPollRequest request;
    // An unknown name is a usage error. A repeated name is polled once: "--register A --register
    // A" adds A a single time.
    for (const QString& name : C.Options.Values(cliopt::Register)) {
        const qsizetype i = FindRegister(list, name);
        if (i < 0) {
            C.Notifier.ShowMessage(UnknownRegisterText(name, list));
            return ceUsage;
        }
        if (FindRegister(request.Registers, name) < 0)
            request.Registers << list[i];
    }
    // Without --register the whole list is polled.
    if (C.Options.Values(cliopt::Register).isEmpty())
        request.Registers = list;
    // Without --date, request.From stays invalid.
    if (!C.Options.Value(cliopt::Date).isEmpty() &&
        !ReadCliDay(C, QStringLiteral("--date"), C.Options.Value(cliopt::Date), request.From))
        return ceUsage;
    if (!C.Options.Value(cliopt::To).isEmpty()) {
        // --to without --date is refused.
        if (!request.From.isValid()) {
            C.Notifier.ShowMessage(QStringLiteral("--to указывается вместе с --date"));
            return ceUsage;
        }
        if (!ReadCliDay(C, QStringLiteral("--to"), C.Options.Value(cliopt::To), request.To))
            return ceUsage;
        if (request.To < request.From) {
            C.Notifier.ShowMessage(QStringLiteral("--to: последний день раньше первого"));
            return ceUsage;
        }
    }
    // Checked after the options, so usage errors are reported first.
    if (list.isEmpty()) {
        C.Notifier.ShowMessage(EmptyRegisterListText());
        return ceFailed;
    }
    request.Articles = C.Options.Has(cliopt::Articles);
    // Decided from the whole list and the database, not from the registers chosen for this poll.
    request.ArticlesBySerial = list.size() > 1 || ArticlesOfSeveralRegisters(C.Service.Database());
    // Taken from the list's first entry, not from the first register requested.
    request.FirstRegister = list.first().Name;

    const QList<TPollResult> results = C.Service.PollRegisters(request);
    QStringList failed;
    bool stopped = false;
    for (const TPollResult& r : results) {
        C.Print(PollResultLine(r));
        // A register stopped by Ctrl+C is not counted as failed.
        if (!r.Ok && !r.Stopped)
            failed << r.Name;
        stopped = stopped || r.Stopped;
    }
    // Stored even after a stop. A failure to store is only reported and does not change the exit
    // code.
    if (!StorePollResults(DataDir(), results, CurrentDateTime()))
        C.Notifier.ShowMessage(
            QStringLiteral("Не удалось записать состояние опроса в папку \"%1\"")
                .arg(QDir::toNativeSeparators(QDir(DataDir()).filePath(QStringLiteral("Registers")))));
    // Notification problems are shown but do not change the exit code.
    for (const QString& problem :
         NotifyAfterPoll(C.Service, ReadNotifySettings(cfg), request.Registers, results, DataDir()))
        C.Notifier.ShowMessage(problem);
    if (!failed.isEmpty())
        C.Notifier.ShowMessage(QStringLiteral("Не опрошены: %1").arg(failed.join(QStringLiteral(", "))));
    if (stopped) {
        // What each register kept is in its line above.
        C.Notifier.ShowMessage(QStringLiteral("Опрос остановлен (Ctrl+C). Что загружено до остановки, сохранено в "
                                              "базе данных: по каждому ЭККА - в его строке выше."));
        // A stop wins over failures, so ceInterrupted is returned even when some registers failed.
        return ceInterrupted;
    }
    return failed.isEmpty() ? ceOK : ceFailed;
}
