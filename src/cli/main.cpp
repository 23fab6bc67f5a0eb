// The command-line front end: runs one operation of the exchange service and exits with
// 0 (done), 1 (the operation failed) or 2 (wrong usage).
#include "CliRunner.h"
#include "DataFolder.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetApplicationNames();
    TCliRunner runner;
    return runner.Run(app.arguments().mid(1));
}
