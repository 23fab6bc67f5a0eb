// Where tests find the repository and put their temporary files.
#pragma once

#include <QString>

namespace testdirs {
// The repository's top folder (the tests are run from the build folder).
QString SourceDir();
} // namespace testdirs
