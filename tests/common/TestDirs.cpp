#include "TestDirs.h"

#include <QtGlobal>

namespace testdirs {
QString SourceDir() {
    QString dir = qEnvironmentVariable("TZ_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TZ_TEST_SOURCE_DIR) : dir;
}

QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("use_tls=0:print_suppressions=0:suppressions=") +
                                                   SourceDir() + QStringLiteral("/tests/lsan.supp"));
    return env;
}
} // namespace testdirs
