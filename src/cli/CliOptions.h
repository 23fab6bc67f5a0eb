// The options of talvora-zevo-cli. Each option is declared once here (its name, what its value is
// called, its help line, the check of its value); each command names the options it takes (its row
// in CliCommands.cpp), and the parser, the help and the refusal of an option a command does not
// take all come from those lists.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TCliCommand;

struct TCliOption {
    QString Name;              // "--date"
    QString ValueName;         // what the value is called in the help ("ДАТА"); empty for a switch
    QString Help;              // the help line in the list of every option, wrapped to the help's width
    QString Short = QString(); // "-y"; empty for none
    // May be given several times; Values() lists them in order.
    bool Repeatable = false;
    // The reason a value is wrong, empty when it is fine; null takes any value.
    QString (*Check)(const QString& Value) = nullptr;
    // The help line in one command's help, when it says more than Help there.
    QString CommandHelp = QString();

    bool IsSwitch() const { return ValueName.isEmpty(); }
    // The same option with a help line of its own in one command's help.
    TCliOption For(const QString& Text) const;
    // "--date ДАТА", "--yes, -y".
    QString Head() const;
};

// Every option is a constant here; a command takes it by naming it in its row.
namespace cliopt {
// The register: over the network, on a serial line, or one of the list by name.
extern const TCliOption IP, Port, Serial, Baud, Register;
// Several registers of the list by name (repeatable), or all of them.
extern const TCliOption Registers, All;
extern const TCliOption Db, Yes;
extern const TCliOption Date, To, KeepExisting;
extern const TCliOption Pdf, Xlsx, Csv, Autonomous, By;
extern const TCliOption Find, Write, Set, Articles;
extern const TCliOption Map, Sheet, HeaderRows, DryRun, Report, Changed;
// The web view.
extern const TCliOption Listen, SetPassword, LoginLink;
// Messages after a poll.
extern const TCliOption NotifyTest;
// Taken by every command, and without one.
extern const TCliOption Help, Version;
} // namespace cliopt

// What the command line gave: the command, its arguments in order and its options.
class TCliOptions {
public:
    QString Command;
    QStringList Arguments; // after the command, in order
    bool Help = false;     // --help: the help (of the command, when one is named) instead of a run
    bool Version = false;  // --version: the version instead of a run

    // Whether the option was given (a switch, or an option with its value).
    bool Has(const TCliOption& Option) const;
    // The value given last; empty when the option was not given.
    QString Value(const TCliOption& Option) const;
    // Every value given, in order.
    QStringList Values(const TCliOption& Option) const;
    // Records the option as given (a switch with an empty Value).
    void Add(const TCliOption& Option, const QString& Value = QString());

private:
    QHash<QString, QStringList> FGiven; // option name -> values
};

// Reads the arguments after the program name: the command (the first word that is neither an
// option nor an option's value), its arguments and its options, options before the command
// included. False with Error for wrong usage: an option no command knows, an option the command
// does not take ("у команды export-csv нет параметра --date"), a value missing or wrong, options
// that exclude each other. A command not in the table is left to the caller, and so is the
// number of its arguments.
bool ParseCliOptions(const QStringList& Args, TCliOptions& Options, QString& Error);

// Every option some command takes, once each (as the first command that takes it lists it), then
// --help and --version.
const QList<TCliOption>& EveryCliOption();

// The command the arguments name, without checking anything else; empty for none.
QString CliCommandName(const QStringList& Args);
