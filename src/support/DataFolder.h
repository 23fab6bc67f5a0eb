// Where the program keeps its logs, settings and database: beside the program, or in the user's
// data folder (~/.local/share/TalvoraZevo) when the program's folder is not writable.
#pragma once

#include <QString>

// The name under which the per-user data folder is found.
inline constexpr char AppDataName[] = "TalvoraZevo";

// Names the application so that the per-user data folder is ~/.local/share/TalvoraZevo.
// Both front ends call this once, after creating their application object.
void SetApplicationNames();

// The program's data folder (created when missing); see ChooseDataDir.
QString DataDir();
// programDir when files can be created in it, else userDir. The user's folder holds the settings
// with the database password: it is made private (0700), and a mode it has that lets others in is
// narrowed to the owner; a stricter one is kept.
QString ChooseDataDir(const QString& programDir, const QString& userDir);
// Creates the missing folders of Path for the owner only (0700); true when Path is a folder then.
bool MakePrivatePath(const QString& path);
// True when a file can be created in the folder.
bool IsWritableDir(const QString& dir);

// Tests and tools point the data folder elsewhere; an empty text returns to the normal choice.
void SetDataDirOverride(const QString& dir);
