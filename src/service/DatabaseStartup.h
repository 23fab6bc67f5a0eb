// Which database file the program works with and how it reaches it: the file beside the program,
// then the one under "Data", else a new one; the embedded engine unless the settings name a server.
// The window and the command line start the same way.
#pragma once

#include "DatabaseFile.h"
#include "TDBConnectionSettings.h"
#include "TMyDB.h"

#include <QString>
#include <QStringList>

class TMyConfigFile;

inline constexpr char DatabaseFileName[] = "TvDB.FDB";

// Settings keys of the database server; without a server the embedded engine is used.
inline constexpr char DBServerKey[] = "DBServer";
inline constexpr char DBPortKey[] = "DBPort";
inline constexpr char DBUserKey[] = "DBUser";
inline constexpr char DBPasswordKey[] = "DBPassword";

// The connection settings stored in the settings file, with the database layer's defaults for
// what is not stored.
TDBConnectionSettings ReadDBConnectionSettings(TMyConfigFile& Cfg);

// The files looked for, in order: beside the program, in the program's "Data" folder, and in the
// data folder's "Data" (the data folder differs when the program's folder is not writable).
QStringList DatabaseFileCandidates(const QString& ExeDir, const QString& DataDir);
// The first candidate that exists; empty when none does.
QString FindDatabaseFile(const QString& ExeDir, const QString& DataDir);
// Where a new file is made when none exists.
QString NewDatabaseFilePath(const QString& DataDir);

struct TDatabaseChoice {
    QString Path;
    TDBConnectionSettings Settings;
    TDatabaseFileAction Action = TDatabaseFileAction::dfOpened;
    // What a conversion of an old file has to tell the log (repeated rows it kept).
    QStringList Notes;

    bool IsEmbedded() const { return Settings.Mode == TDBMode::dmEmbedded; }
    // Where the connections of the program go.
    TDatabaseAddress Address() const { return TDatabaseAddress::Of(Settings, Path); }
};

// Finds the file (or makes a new one with the schema, its folder created as needed) and converts a
// file of the old program; the caller opens it at Choice.Address(). Raises EDatabaseError;
// the choice is filled in before anything can fail, so the caller knows the path all the same.
void PrepareDatabase(const QString& ExeDir, const QString& DataDir, const TDBConnectionSettings& Settings,
                     TDatabaseChoice& Choice);
// The same for a file named by the user: it has to exist already.
void PrepareGivenDatabase(const QString& Path, const TDBConnectionSettings& Settings, TDatabaseChoice& Choice);

// Text for the user after the database could not be opened: the error and what to do about it.
// EngineText: the engine's own words of the error (for the log), when they came apart from it.
QString DatabaseStartupAdvice(const QString& ErrorText, const TDatabaseChoice& Choice, const QString& CfgFileName,
                              const QString& EngineText = QString());
