// Where tests find the repository and put their temporary files.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace testdirs {
// The repository's top folder (the tests are run from the build folder).
QString SourceDir();
// The environment for programs a test starts: the leak check knows what the system libraries keep.
QProcessEnvironment ProgramEnvironment();
} // namespace testdirs
