// The program's entry: notes the developer switch, names the application and runs the main window.
#include "DataFolder.h"
#include "DevMode.h"
#include "MainForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    DevMode = HasDevSwitch(arguments);

    QApplication app(argc, argv);
    SetApplicationNames();
    TMainForm form(app.arguments());
    form.show();
    return app.exec();
}
