#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DataFolder.h"

#include "SanitizerDefaults.h"

int main(int argc, char** argv) {
    // Widget tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Each test process keeps its logs and settings in a folder of its own, so tests run side
    // by side never share a file; a test that needs another folder sets its own.
    QTemporaryDir data;
    if (data.isValid())
        SetDataDirOverride(data.path());
    return RUN_ALL_TESTS();
}
