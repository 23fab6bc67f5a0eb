// Ends the event loop on SIGINT and SIGTERM, so a program stopped from the terminal or by the system
// closes its window the ordinary way: the log is closed and the settings are saved.
#pragma once

class QCoreApplication;

// Call once, before the window is created and before the first database connection.
void QuitOnTerminationSignals(QCoreApplication& app);

// True once a signal asked to quit; the event loop is not entered after it.
bool QuitWasRequested();
