// The program's entry: notes the developer switch, names the application and runs the main window;
// with "--demo", the register simulator program on loopback stands in for the register while the
// window runs.
#include "DataFolder.h"
#include "DemoRegister.h"
#include "DevMode.h"
#include "FirebirdEnvironment.h"
#include "Helpers.h"
#include "MainForm.h"
#include "QtTranslations.h"
#include "QuitOnSignals.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace {

constexpr char ProgramName[] = "talvora-zevo";

void PrintOut(const QString& Text) {
    std::fputs(Text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Help and version are answered before anything is started: no window, folders, log or settings.
    if (HasHelpSwitch(arguments)) {
        PrintOut(QStringLiteral("Использование: %1 [--demo] [--version] [--help]\n"
                                "Talvora Zevo: товары, продажи и чеки электронного кассового аппарата Talvora.\n"
                                "  --demo     работать с симулятором ЭККА на 127.0.0.1 вместо ЭККА;\n"
                                "             сохранённые адрес и порт ЭККА не меняются\n"
                                "  --version  вывести версию программы и выйти\n"
                                "  --help     вывести эту справку и выйти\n"
                                "Команды без окна: talvora-zevo-cli --help\n")
                     .arg(QString::fromLatin1(ProgramName)));
        return 0;
    }
    if (HasVersionSwitch(arguments)) {
        PrintOut(QString::fromLatin1(ProgramName) + QLatin1Char(' ') + GetVersionString() + QLatin1Char('\n'));
        return 0;
    }

    QApplication app(argc, argv);
    SetApplicationNames();
    InstallQtTranslations(app);

    // A second start brings the running window to the front instead of opening another.
    TSingleInstance instance(DataDir());
    if (!instance.Claim()) {
        if (!instance.Raised())
            QMessageBox::information(nullptr, QString::fromUtf8(AppTitle), TSingleInstance::AlreadyRunningText());
        return 0;
    }
    QuitOnTerminationSignals(app);

    // The simulator outlives the window, so the window's service lets go of it first.
    std::unique_ptr<TDemoRegister> demo;
    if (HasDemoSwitch(arguments)) {
        demo = std::make_unique<TDemoRegister>();
        QString error;
        if (!demo->Start(&error)) {
            std::fprintf(stderr, "talvora-zevo: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    int result = 0;
    {
        TMainForm form(app.arguments());
        if (demo)
            form.UseDemoRegister(demo->Port(), demo->ProcessId());
        // Quitting without the window being closed (the session ends) still saves the settings.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.close(); });
        instance.OnActivate = [&form] {
            form.AddToConsole(QStringLiteral("Повторный запуск: окно программы выведено на передний план"));
            if (form.isMinimized())
                form.showNormal();
            form.raise();
            form.activateWindow();
        };
        form.show();
        if (!QuitWasRequested())
            result = app.exec();
        else
            form.close();
        instance.OnActivate = nullptr;
    }
    // The window and its connections are gone: the database engine ends before the process does.
    ShutdownFirebirdEngine();
    return result;
}
