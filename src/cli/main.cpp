// The command-line front end: runs one operation of the exchange service and exits with
// 0 (done), 1 (the operation failed), 2 (wrong usage) or 130 (stopped by Ctrl+C).
#include "CliCommands.h"
#include "CliRunner.h"
#include "DataFolder.h"
#include "FirebirdEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

namespace {
// Reports are laid out with real fonts, which only the GUI part of Qt has; it runs on the
// offscreen platform, so no display is needed and no window ever opens.
bool NeedsFonts(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TCliCommand* command = FindCliCommand(CliCommandName(args));
    return command && command->NeedsFonts;
}
} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (NeedsFonts(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    SetApplicationNames();
    int result = 0;
    {
        TCliRunner runner;
        result = runner.Run(app->arguments().mid(1));
    }
    // The runner and its connections are gone: the database engine ends before the process does.
    ShutdownFirebirdEngine();
    return result;
}
