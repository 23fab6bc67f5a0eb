// Where tests find the repository and put their temporary files.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testdirs {
// The repository's top folder (the tests are run from the build folder).
QString SourceDir();
// The environment for programs a test starts: the leak check knows what the system libraries keep.
QProcessEnvironment ProgramEnvironment();
// Today's log of the programs whose data folder is DataDir; empty when there is none yet.
QString ProgramLogText(const QString& DataDir);
// Waits while Process runs until that log holds Text at least Times times.
bool WaitForProgramLog(const QString& DataDir, const QString& Text, const QProcess& Process, int Times = 1);
} // namespace testdirs
