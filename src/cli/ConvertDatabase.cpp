/*
 * Converts the old-format database file named by the command's first argument. A missing file ends
 * with ceFailed, and a file already in the current format ends with ceOK and no change. Notes from
 * the conversion go to standard output and, when the service has a log, to the log.
 */
#include "ConvertDatabase.h"

#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "DatabaseFile.h"
#include "TvRROInit.h"
#include "VekLogFile.h"

#include <QFileInfo>

int ConvertDatabase(TCliContext& C) {
    // The path is made absolute first so that every message names the full location.
    const QString path = QFileInfo(C.Options.Arguments.first()).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        C.Notifier.ShowMessage(QStringLiteral("Файл базы данных \"%1\" не найден").arg(path));
        return ceFailed;
    }
    // The file is opened by this program's own engine, whatever the settings say about a server.
    const TDBConnectionSettings embedded;
    if (!IsLegacyDatabase(path, embedded)) {
        C.Notifier.ShowMessage(
            QStringLiteral("База данных \"%1\" уже в формате программы, преобразование не нужно.").arg(path));
        return ceOK;
    }
    QStringList notes;
    // The returned name of the kept copy of the previous file is shown in the final message.
    const QString backup = ConvertLegacyDatabase(path, embedded, &notes);
    for (const QString& note : notes) {
        C.Print(note);
        if (C.Service.LogFile())
            C.Service.LogFile()->AddToConsole(note);
    }
    C.Print(QStringLiteral("База данных \"%1\" преобразована; прежний файл сохранён как \"%2\".").arg(path, backup));
    ShowOperationDone(C.Notifier);
    return ceOK;
}
