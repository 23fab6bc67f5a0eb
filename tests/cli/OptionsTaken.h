// Hands each command of a test only the options it takes.
#pragma once

#include "CliCommands.h"

#include <QStringList>

// Of Options (each name followed by its value, if it takes one), those the command Args names
// takes, after Args: a test's run helper hands every command the test's database, register and
// "--yes", and each command gets the ones it takes (the others it would refuse).
inline QStringList WithOptionsTaken(const QStringList& Args, const QStringList& Options) {
    const TCliCommand* command = FindCliCommand(CliCommandName(Args));
    QStringList out = Args;
    for (qsizetype i = 0; i < Options.size(); ++i) {
        const QString& name = Options[i];
        bool takes = false, hasValue = false;
        for (const TCliOption& o : command ? command->AcceptedOptions() : QList<TCliOption>())
            if (o.Name == name || o.Short == name)
                takes = true;
        for (const TCliOption& o : EveryCliOption())
            if (o.Name == name)
                hasValue = !o.IsSwitch();
        if (takes)
            out << Options.mid(i, hasValue ? 2 : 1);
        if (hasValue)
            ++i;
    }
    return out;
}
