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
    // Connect, Body, Disconnect, as the window runs an operation; ceFailed when the register
    // does not answer (the service has shown why) or Body fails.
    int WithRegister(const std::function<int()>& Body) const;
};

// An ArgumentCount of a command that checks its arguments itself.
inline constexpr int AnyArgumentCount = -1;

struct TCliCommand {
    QString Name;
    QString ArgumentsHelp; // e.g. "ДАТА"; empty for none
    QString Summary;
    int ArgumentCount = 0;
    // The database is found (or made) and opened before the command runs.
    bool NeedsDatabase = false;
    // Asks "Продолжить?" first (or goes on with --yes).
    bool Destructive = false;
    std::function<int(TCliContext&)> Run;
    // Lays out text with fonts (reports): the program starts its GUI part, without a window.
    bool NeedsFonts = false;
    // Works on the stored articles: with several registers in the list, on one register's rows
    // (--register NAME, or the register at the address given).
    bool Articles = false;
};

const QList<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const QString& Name);
// The text of --help.
QString CliUsage();
