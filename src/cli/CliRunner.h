// One run of talvora-zevo-cli: reads the command line, opens the log and the settings file the
// window uses, prepares the database when the command needs it, and runs the command on the
// exchange service.
#pragma once

#include <QString>
#include <QStringList>

class TCliRunner {
public:
    // Args: the arguments after the program name. Returns the exit status.
    int Run(const QStringList& Args);

private:
    int UsageError(const QString& Problem);
};
