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

    // The window program's folder, whose settings, log and database the command line shares: this
    // program's own folder when the window lies beside it or nowhere near, and the window's folder
    // of a build tree (src/app beside src/cli) when run from there.
    static QString WindowProgramDir();
    // The settings file shared with the window.
    static QString SettingsFileName();

private:
    int UsageError(const QString& Problem);
};
