// Ends the event loop on SIGINT and SIGTERM, so a program stopped from the terminal or by the system
// closes its window the ordinary way: the log is closed and the settings are saved.
#pragma once

class QCoreApplication;

// Call once, before the window is created.
void QuitOnTerminationSignals(QCoreApplication& app);
