// The program's entry: notes the developer switch, names the application and runs the main window.
#include "DataFolder.h"
#include "DevMode.h"
#include "MainForm.h"
#include "QuitOnSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    DevMode = HasDevSwitch(arguments);

    QApplication app(argc, argv);
    SetApplicationNames();
    QuitOnTerminationSignals(app);
    TMainForm form(app.arguments());
    // Quitting without the window being closed (the session ends) still saves the settings.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.close(); });
    form.show();
    return app.exec();
}
