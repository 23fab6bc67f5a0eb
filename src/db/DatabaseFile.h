// Making the program's database file: a new one with the schema, or a UTF-8 copy of a file made by
// the old Windows program, whose text columns hold Windows-1251 bytes under character set NONE.
#pragma once

#include "TDBConnectionSettings.h"

#include <QString>
#include <QStringList>

// Creates the database file Path with the program's schema. In embedded mode the folder must
// exist and the file must not; nothing is left behind when a step fails. Raises EDatabaseError.
void CreateDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings = {});

// True when the file's text columns are of character set NONE (a file of the old program).
bool IsLegacyDatabase(const QString& Path, const TDBConnectionSettings& Settings = {});

// Converts a file of the old program (embedded mode): the rows are copied into a new file with
// the program's schema, the original is kept untouched under the returned name beside it, and
// the new file takes its place at Path. Every row is copied as it is: where the old file holds the
// same row identity twice (an article code of one register, say), the identity index of the new
// file is made a plain one and the repeated identities are added to *Notes for the log.
QString ConvertLegacyDatabase(const QString& Path, const TDBConnectionSettings& Settings = {},
                              QStringList* Notes = nullptr);

// Adds to a current file the tables of the program's schema it lacks (a file made by an earlier
// version), with their indexes, and the triggers it lacks; the names of the tables and triggers
// added. Raises EDatabaseError.
QStringList UpgradeDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings = {});

enum class TDatabaseFileAction { dfOpened, dfCreated, dfConverted };

// What the start-up does with its database file: creates it when it does not exist and converts
// a file of the old program; a current file gains the tables it lacks. On a server only the
// missing tables are added (a server that cannot be reached is left to the connection that follows).
// Notes of a conversion are added to *Notes.
TDatabaseFileAction PrepareDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings = {},
                                        QStringList* Notes = nullptr);
