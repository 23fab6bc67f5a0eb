#include "TestDirs.h"

#include <QtGlobal>

namespace testdirs {
QString SourceDir() {
    QString dir = qEnvironmentVariable("TZ_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TZ_TEST_SOURCE_DIR) : dir;
}
} // namespace testdirs
