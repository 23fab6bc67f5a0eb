/*
 * Checks the window's command line for its switches, always skipping index 0, the program name.
 */
#include "DevMode.h"

bool HasDevSwitch(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg.size() > 1 && (arg[0] == u'-' || arg[0] == u'/') &&
            QStringView(arg).mid(1).compare(QStringLiteral("qa42"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool HasDemoSwitch(const QStringList& arguments) {
    // indexOf matches whole arguments exactly and with case, so "--Demo" and "--demo=1" do not
    // turn the demonstration on.
    return arguments.indexOf(QStringLiteral("--demo"), 1) >= 0;
}

bool HasHelpSwitch(const QStringList& arguments) {
    return arguments.indexOf(QStringLiteral("--help"), 1) >= 0 || arguments.indexOf(QStringLiteral("-h"), 1) >= 0;
}

bool HasVersionSwitch(const QStringList& arguments) {
    return arguments.indexOf(QStringLiteral("--version"), 1) >= 0;
}
