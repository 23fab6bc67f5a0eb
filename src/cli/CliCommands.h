// The commands of talvora-zevo-cli, one row each: a new service operation becomes a command by
// adding a row and a function that runs it.
#pragma once

#include "CliOptions.h"

#include <QList>
#include <QString>
#include <functional>

class TConsoleNotifier;
class TTvRROInit;

// Exit status of the program; 130 is what a shell reports for a program ended by Ctrl+C.
enum TCliExit { ceOK = 0, ceFailed = 1, ceUsage = 2, ceInterrupted = 130 };

// What a command works with; the runner fills it.
struct TCliContext {
    const TCliOptions& Options;
    TTvRROInit& Service;
    TConsoleNotifier& Notifier;
    // Why the register cannot be reached without asking anyone (no address given or stored);
    // empty when an address, or a serial port, is known.
    QString MissingAddress = QString();

    // Prints a line of the command's result on standard output.
    void Print(const QString& Line) const;
    // "Продолжить?" unless --yes was given; true to go on.
    bool ConfirmContinue() const;
    // False, with the reason shown, when the register cannot be reached without asking anyone.
    bool CanReachRegister() const;
};

// An ArgumentCount of a command that checks its arguments itself.
inline constexpr int AnyArgumentCount = -1;

// A command of the command line and the options it takes. The options come from the flags
// (Register, Articles, NeedsDatabase, Destructive) and the command's own list.
struct TCliCommand {
    QString Name;
    QString ArgumentsHelp = QString(); // e.g. "ФАЙЛ"; empty for none
    QString Summary = QString();       // one sentence: the list of commands shows it
    int ArgumentCount = 0;
    // Works with one register: takes --ip, --port, --serial, --baud or --register, and the runner
    // turns --register NAME into the address of that register of the list.
    bool Register = false;
    // Works on the stored articles: with several registers in the list, on one register's rows
    // (--register NAME, or the register at the address --ip and --port, given or stored).
    bool Articles = false;
    // The database is found (or made) and opened before the command runs; takes --db.
    bool NeedsDatabase = false;
    // Asks "Продолжить?" first; takes --yes to go on without asking.
    bool Destructive = false;
    // Lays out text with fonts (reports): the program starts its GUI part, without a window.
    bool NeedsFonts = false;
    // Its own options besides those the flags above bring; an option here wins over one of the
    // same name the flags bring (e.g. a repeatable --register).
    QList<TCliOption> Options = {};
    std::function<int(TCliContext&)> Run = nullptr;

    // Every option the command takes, in the order its help lists them.
    QList<TCliOption> AcceptedOptions() const;
};

const QList<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const QString& Name);
