#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DataFolder.h"

#include "SanitizerDefaults.h"

// The main of the tests that draw (fonts, pages, PDF files) without any widget: Qt Gui on the
// offscreen platform, and no Qt Widgets linked at all.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Each test process keeps its logs and settings in a folder of its own, so tests run side
    // by side never share a file; a test that needs another folder sets its own.
    QTemporaryDir data;
    if (data.isValid())
        SetDataDirOverride(data.path());
    return RUN_ALL_TESTS();
}
