// Qt's own texts (standard buttons, file and print dialogs) in Russian.
#pragma once

class QCoreApplication;

// Loads Qt's Russian translations from the folder Qt was installed with and installs them in the
// application. False when none were found; the dialogs then keep Qt's English.
bool InstallQtTranslations(QCoreApplication& app);
