/*
 * Picks the database file and connection settings the program starts with, and builds the text
 * shown when opening fails. ReadDBConnectionSettings turns the settings file into connection
 * settings. PrepareDatabase walks DatabaseFileCandidates through FindDatabaseFile and falls back
 * to NewDatabaseFilePath, which creates the file. PrepareGivenDatabase takes a path the user
 * named. Both fill TDatabaseChoice's path and settings before any step that can throw, so
 * DatabaseStartupAdvice can still name the file after an EDatabaseError.
 */
#include "DatabaseStartup.h"

#include "DataFolder.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "MyConfigFile.h"
#include "TMyDB.h"

#include <QDir>
#include <QFileInfo>

// A server value that is blank after trimming selects the embedded engine. Every other key falls
// back to the value a default-constructed TDBConnectionSettings already holds, and the port, user
// and password are read in either mode.
TDBConnectionSettings ReadDBConnectionSettings(TMyConfigFile& Cfg) {
    TDBConnectionSettings s;
    const QString server = Cfg.ReadString(QString::fromLatin1(DBServerKey), QString()).trimmed();
    s.Mode = server.isEmpty() ? TDBMode::dmEmbedded : TDBMode::dmServer;
    // Server is left at its default when no server is stored.
    if (!server.isEmpty())
        s.Server = server;
    s.Port = Cfg.ReadInteger(QString::fromLatin1(DBPortKey), s.Port);
    s.User = Cfg.ReadString(QString::fromLatin1(DBUserKey), s.User);
    s.Password = Cfg.ReadString(QString::fromLatin1(DBPasswordKey), s.Password);
    return s;
}

// The list keeps a fixed order, beside the program first. The third entry is skipped only when it
// is textually equal to an earlier one: when DataDir equals ExeDir, NewDatabaseFilePath gives the
// second entry again and the list has two paths.
QStringList DatabaseFileCandidates(const QString& ExeDir, const QString& DataDir) {
    const QString name = QString::fromLatin1(DatabaseFileName);
    QStringList list{QDir(ExeDir).filePath(name), QDir(ExeDir).filePath(QStringLiteral("Data/") + name)};
    const QString inData = NewDatabaseFilePath(DataDir);
    if (!list.contains(inData))
        list << inData;
    return list;
}

QString FindDatabaseFile(const QString& ExeDir, const QString& DataDir) {
    // isFile means that a folder carrying the database's name is not taken as the database.
    for (const QString& path : DatabaseFileCandidates(ExeDir, DataDir))
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

QString NewDatabaseFilePath(const QString& DataDir) {
    return QDir(DataDir).filePath(QStringLiteral("Data/") + QString::fromLatin1(DatabaseFileName));
}

void PrepareDatabase(const QString& ExeDir, const QString& DataDir, const TDBConnectionSettings& Settings,
                     TDatabaseChoice& Choice) {
    Choice.Settings = Settings;
    Choice.Notes.clear();
    // Settings and Notes are already set, so Path is the last thing needed before calls that can
    // throw.
    Choice.Path = FindDatabaseFile(ExeDir, DataDir);
    Choice.Action = TDatabaseFileAction::dfOpened;
    if (Choice.Path.isEmpty()) {
        Choice.Path = NewDatabaseFilePath(DataDir);
        // The database and its folder are their owner's only.
        if (!MakePrivatePath(QFileInfo(Choice.Path).absolutePath()))
            throw EDatabaseError(QStringLiteral("Не удалось создать папку \"%1\" для базы данных")
                                     .arg(QDir::toNativeSeparators(QFileInfo(Choice.Path).absolutePath())));
        CreateDatabaseFile(Choice.Path, Settings);
        // Action changes only after the file was made, so a throw from CreateDatabaseFile leaves
        // dfOpened with the new path.
        Choice.Action = TDatabaseFileAction::dfCreated;
    } else {
        // The existing file may be converted here; the returned action and the notes it fills go
        // back to the caller.
        Choice.Action = PrepareDatabaseFile(Choice.Path, Settings, &Choice.Notes);
    }
}

void PrepareGivenDatabase(const QString& Path, const TDBConnectionSettings& Settings, TDatabaseChoice& Choice) {
    Choice.Settings = Settings;
    Choice.Notes.clear();
    // A relative path is resolved against the current directory, so the advice and the log show
    // the full path.
    Choice.Path = QFileInfo(Path).absoluteFilePath();
    Choice.Action = TDatabaseFileAction::dfOpened;
    // A mistyped name must not leave a new empty database behind.
    if (Settings.Mode == TDBMode::dmEmbedded && !QFileInfo(Choice.Path).isFile())
        throw EDatabaseError(QStringLiteral("Файл базы данных \"%1\" не найден. Названный файл не создаётся, "
                                            "чтобы опечатка в имени не оставила пустую базу данных; без "
                                            "параметра --db используется база данных программы, она "
                                            "создаётся сама")
                                 .arg(Choice.Path));
    Choice.Action = PrepareDatabaseFile(Choice.Path, Settings, &Choice.Notes);
}

QString DatabaseStartupAdvice(const QString& ErrorText, const TDatabaseChoice& Choice, const QString& CfgFileName,
                              const QString& EngineText) {
    QString text = ErrorText + QStringLiteral("\n\n");
    // When the engine's own text came separately it is the one checked for the in-use case, else
    // the error text itself.
    if (Choice.IsEmbedded() && IsDatabaseInUse(EngineText.isEmpty() ? ErrorText : EngineText))
        // The file is fine; another program holds it for now.
        text += QStringLiteral("База данных \"%1\" сейчас открыта другой программой (например, командой "
                               "talvora-zevo-cli). Дождитесь её завершения и перезапустите программу.")
                    .arg(Choice.Path);
    else if (Choice.IsEmbedded())
        text += QStringLiteral("Проверьте файл базы данных \"%1\": он не должен быть открыт другой программой, "
                               "а папка должна быть доступна для записи. Чтобы начать с новой базой данных, "
                               "переименуйте этот файл и перезапустите программу.")
                    .arg(Choice.Path);
    else
        text += QStringLiteral("Проверьте, что сервер базы данных %1 запущен, а имя пользователя и пароль в "
                               "файле настроек \"%2\" верны, и перезапустите программу.")
                    .arg(Choice.Settings.ServerName(), CfgFileName);
    // Added after each of the three pieces of advice.
    text += QStringLiteral("\nБез базы данных работает только проверка связи с ЭККА.");
    return text;
}
