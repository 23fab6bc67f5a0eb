// The switches of the window's command line. The developer switch "qa42" shows the "Журнал" page
// and the database path; the window reads it from its arguments and hands it to its pages.
#pragma once

#include <QStringList>

// True when one of the arguments after the program name is "qa42" written after "-" or "/",
// in any letter case ("-qa42", "/QA42"; not "qa42" or "--qa42").
bool HasDevSwitch(const QStringList& arguments);

// True when one of the arguments after the program name is "--demo": the window then works with a
// register simulator on 127.0.0.1 instead of a register.
bool HasDemoSwitch(const QStringList& arguments);

// True when one of the arguments after the program name is "--help" or "-h": the program prints its
// options and ends.
bool HasHelpSwitch(const QStringList& arguments);
// True when one of the arguments after the program name is "--version".
bool HasVersionSwitch(const QStringList& arguments);
