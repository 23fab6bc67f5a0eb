// Runs a built program as a script would and keeps what it printed: the command line tests' one
// way of starting talvora-zevo-cli.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testdirs {

struct TProgramRun {
    int exitCode = -1; // -1: the program did not end normally (a crash, a time-out)
    QString out;
    QString err;
};

// A copy of the program Built in Folder, so that its settings, log and database land there, as
// beside an installed program; empty (and a failed expectation) when it cannot be copied.
QString CopyProgram(const QString& Built, const QString& Folder);
// Runs Program with Args in ProgramEnvironment(), Input on its standard input (then closed),
// waiting up to TimeoutMs for it to end.
TProgramRun RunProgram(const QString& Program, const QStringList& Args, const QByteArray& Input = QByteArray(),
                       int TimeoutMs = 60000);

} // namespace testdirs
