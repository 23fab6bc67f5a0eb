#include "CliRunner.h"

#include "AppError.h"
#include "CancelOnStop.h"
#include "CliCommands.h"
#include "CliHelp.h"
#include "CliInterrupt.h"
#include "ConsoleNotifier.h"
#include "DataFolder.h"
#include "DatabaseStartup.h"
#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "Helpers.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "RegisterList.h"
#include "RegisterPoll.h"
#include "TvRROInit.h"
#include "VekLogFile.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr char ProgramName[] = "talvora-zevo-cli";
// Speed of a serial line when the command line names none.
constexpr int DefaultSerialSpeed = 9600;

void PrintErr(const QString& Text) {
    std::fputs((Text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

std::unique_ptr<TVekLogFile> OpenLog() {
    auto log = std::make_unique<TVekLogFile>();
    log->SetFileNamePrefix(QString::fromLatin1(LogFilePrefix));
    try {
        log->OpenLogFile(false);
    } catch (const TAppError& e) {
        // The command still runs; only its log lines are lost.
        PrintErr(e.Text());
    }
    return log;
}

// The window always stores the address it used; without it and without --ip the command line does
// not guess one (the window's default address would reach whatever device has it on this network).
QString MissingAddressText(const QString& IP, const QString& SerialPort, TMyConfigFile& Cfg) {
    if (!IP.isEmpty() || !SerialPort.isEmpty())
        return QString();
    if (!Cfg.ReadString(QString::fromLatin1(EcrAddressKey), QString()).trimmed().isEmpty())
        return QString();
    return QStringLiteral("Адрес ЭККА не задан: укажите его параметром --ip АДРЕС (или --serial ПОРТ) либо "
                          "введите адрес в поле \"IP-адрес ЭККА\" окна программы: он сохраняется при выходе "
                          "(настройка %1 в файле \"%2\").")
        .arg(QString::fromLatin1(EcrAddressKey), QDir::toNativeSeparators(ProgramSettingsFileName()));
}

// Whether the command was to write a file: the file it is named with, or a report asked for as one.
bool WritesFile(const TCliCommand& Command, const TCliOptions& Options) {
    static const QStringList writers{QStringLiteral("export-csv"), QStringLiteral("export-xml"),
                                     QStringLiteral("save-receipts")};
    return writers.contains(Command.Name) || Options.Has(cliopt::Pdf) || Options.Has(cliopt::Xlsx) ||
           Options.Has(cliopt::Csv);
}

// The user's text of a database error: a busy database and a full disk say what of this
// command's work was kept. The engine's own words go to the log alone.
QString DatabaseErrorText(const EDatabaseError& Error, const QString& Kept) {
    switch (Error.Kind()) {
    case EDatabaseError::TKind::Busy:
        return Error.Text().startsWith(QStringLiteral("База данных занята")) ? EDatabaseError::BusyText(Kept)
                                                                             : Error.Text();
    case EDatabaseError::TKind::DiskFull:
        return Error.Text().startsWith(QStringLiteral("На диске с базой данных нет места"))
                   ? EDatabaseError::DiskFullText(Kept)
                   : Error.Text();
    case EDatabaseError::TKind::Cancelled:
    case EDatabaseError::TKind::Other:
        break;
    }
    return Error.Text();
}

} // namespace

int TCliRunner::UsageError(const QString& Problem) {
    PrintErr(QStringLiteral("%1: %2\nСправка: %1 --help").arg(QString::fromLatin1(ProgramName), Problem));
    return ceUsage;
}

int TCliRunner::Run(const QStringList& Args) {
    TCliOptions options;
    QString problem;
    if (!ParseCliOptions(Args, options, problem))
        return UsageError(problem);
    if (options.Version) {
        std::fputs((QString::fromLatin1(ProgramName) + QLatin1Char(' ') + GetVersionString() + QLatin1Char('\n'))
                       .toUtf8()
                       .constData(),
                   stdout);
        return ceOK;
    }
    // "help", "help COMMAND", "--help", "COMMAND --help".
    const bool helpCommand = options.Command == QLatin1String("help");
    if (options.Help || helpCommand) {
        const QString about = helpCommand ? options.Arguments.value(0) : options.Command;
        if (helpCommand && options.Arguments.size() > 1)
            return UsageError(QStringLiteral("help называет одну команду"));
        const TCliCommand* command = FindCliCommand(about);
        if (!about.isEmpty() && !command)
            return UsageError(QStringLiteral("неизвестная команда %1").arg(about));
        std::fputs((command ? CliCommandUsage(*command) : CliUsage()).toUtf8().constData(), stdout);
        return ceOK;
    }
    if (options.Command.isEmpty())
        return UsageError(QStringLiteral("не указана команда"));
    const TCliCommand* command = FindCliCommand(options.Command);
    if (!command)
        return UsageError(QStringLiteral("неизвестная команда %1").arg(options.Command));
    if (command->ArgumentCount != AnyArgumentCount && options.Arguments.size() != command->ArgumentCount)
        return UsageError(
            QStringLiteral("команде %1 нужно аргументов: %2").arg(command->Name).arg(command->ArgumentCount));

    ApplyFormatSettings();
    // Settings, log and database are the window's: the two programs lie in one folder.
    std::unique_ptr<TVekLogFile> log = OpenLog();
    TMyConfigFile cfg;
    // A settings problem is told here once; the commands read the file again without a word.
    const auto tell = [&log](const QString& Text) {
        if (Text.isEmpty())
            return;
        log->AddToConsole(Text);
        PrintErr(Text);
    };
    if (cfg.LoadConfig(ProgramSettingsFileName()) != 0) {
        tell(cfg.ErrorToTell());
    } else if (QString dropped; UpgradeRegisterList(cfg, DataDir(), dropped)) {
        if (!dropped.isEmpty())
            log->AddToConsole(dropped);
        if (cfg.SaveConfig(ProgramSettingsFileName()) != 0)
            tell(cfg.ErrorText());
    }
    tell(RepeatedRegistersText(cfg));

    TConsoleNotifier notifier;
    notifier.SetLogFile(log.get());
    TTvRROInit service(notifier);
    service.SetLogFile(log.get());
    const TEcrAddress stored = ReadEcrAddress(cfg);
    const QList<TRegisterEntry> list = ReadRegisterList(cfg);
    QString ip = options.Value(cliopt::IP), port = options.Value(cliopt::Port);
    QString serialPort = options.Value(cliopt::Serial);
    int baud = options.Value(cliopt::Baud).toInt();
    // A register of the list named by --register takes the place of the stored address. A command
    // that takes --register several times (sales, receipts, poll) finds the registers itself.
    qsizetype named = -1;
    const QStringList registers = options.Values(cliopt::Register);
    const bool choosesRegisters =
        std::any_of(command->Options.begin(), command->Options.end(),
                    [](const TCliOption& o) { return o.Name == cliopt::Registers.Name && o.Repeatable; });
    if (!registers.isEmpty() && !choosesRegisters) {
        const qsizetype i = named = FindRegister(list, registers.first());
        if (i < 0)
            return UsageError(QStringLiteral("ЭККА \"%1\" нет в списке (команда registers)").arg(registers.first()));
        if (registers.size() > 1)
            return UsageError(QStringLiteral("команда %1 работает с одним ЭККА").arg(command->Name));
        const TRegisterEntry& e = list[i];
        if (e.OnSerialLine()) {
            serialPort = e.Device;
            baud = e.Baud;
        } else {
            ip = e.IP;
            port = e.Port;
        }
    }
    service.SetIPAdress(ip.isEmpty() ? stored.IP : ip);
    service.SetPort(port.isEmpty() ? stored.Port : port);
    if (!serialPort.isEmpty()) {
        service.SetSerialPort(serialPort);
        service.SetSerialSpeed(baud > 0 ? baud : DefaultSerialSpeed);
        // The link's own trace, for looking into a line that misbehaves.
        if (cfg.ReadString(QString::fromLatin1(LinkTraceKey), QStringLiteral("0")) == QLatin1String("1"))
            if (const TLinkTraceResult trace = TTvRROInit::SetLinkTrace(true); !trace)
                PrintErr(trace.Text);
    }
    log->AddToConsole(QStringLiteral("Командная строка: ") +
                      (QStringList{options.Command} + options.Arguments).join(u' '));

    int result = ceFailed;
    TStopOnInterrupt stopOnInterrupt(service.StopFlag());
    // Whatever the command waits for in the database, a stop ends the wait at once.
    const TCancelOnStop cancelOnStop([&service] { return service.StopFlag().Requested(); });
    const auto stopped = [&](const ECancelled& e) {
        notifier.ShowMessage(StoppedText(command->Name, WritesFile(*command, options), e));
        result = ceInterrupted;
    };
    try {
        if (command->NeedsDatabase) {
            TDatabaseChoice db;
            const TDBConnectionSettings settings = ReadDBConnectionSettings(cfg);
            if (!options.Has(cliopt::Db))
                PrepareDatabase(GetExeDir(), DataDir(), settings, db);
            else
                PrepareGivenDatabase(options.Value(cliopt::Db), settings, db);
            for (const QString& note : db.Notes)
                log->AddToConsole(note);
            service.SetDatabase(db.Address());
            // An article command works on the rows of the register named by --register, or else of
            // the list's register at the address in use.
            if (command->Articles)
                service.UseListRegister({.List = list, .Named = named, .ByAddress = true, .DataDir = DataDir()});
        }
        TCliContext context{options, service, notifier, MissingAddressText(ip, serialPort, cfg)};
        if (command->Destructive && !context.ConfirmContinue()) {
            notifier.ShowMessage(QStringLiteral("Операция отменена."));
            return ceFailed;
        }
        result = command->Run(context);
        // A serial number learnt from a register of the list is kept for the next runs and the window.
        if (!StoreArticleRegisterSerial(DataDir(), service))
            PrintErr(QStringLiteral("Серийный номер ЭККА \"%1\" не сохранён").arg(service.ArticleRegister().Name));
        // A command that tells its own stop returns ceInterrupted; otherwise it ran to its end.
        if (service.StopFlag().Requested() && result != ceInterrupted)
            notifier.ShowMessage(
                QStringLiteral("Ctrl+C пришёл, когда операция уже заканчивалась: она выполнена до конца."));
    } catch (const ECancelled& e) {
        stopped(e);
    } catch (const EDatabaseError& e) {
        if (!e.Detail().isEmpty())
            log->AddToConsole(QStringLiteral("Ошибка базы данных: ") + e.Message());
        // A statement the stop cancelled: the command was stopped.
        if (const std::optional<ECancelled> stop = service.StopOf(e))
            stopped(*stop);
        else
            notifier.ShowMessage(DatabaseErrorText(e, KeptText(command->Name, WritesFile(*command, options))));
    } catch (const TUserError& e) {
        if (!e.Detail().isEmpty())
            log->AddToConsole(e.Message());
        notifier.ShowMessage(e.Text());
    } catch (const std::exception& e) {
        notifier.ShowMessage(QString::fromUtf8(e.what()));
    }
    log->AddToConsole(QStringLiteral("Код завершения: %1").arg(result));
    return result;
}
