// What the window and the command line share, in one place: the settings file, the register's
// address and port with their keys and defaults, and the log's name prefix. Both find their data
// folder through DataDir (DataFolder.h): the command line is installed beside the window program,
// so the two share the settings, the log and the database.
#pragma once

#include <QString>

class TMyConfigFile;

// The title of the window and of every message box.
inline constexpr char AppTitle[] = "Talvora Zevo";

// The window program's file name; its settings file is "<name>.cfg" in the data folder.
inline constexpr char WindowProgramName[] = "talvora-zevo";
// The register simulator's program, installed beside the window program for its demonstration.
inline constexpr char SimulatorProgramName[] = "regsim";

inline constexpr char EcrAddressKey[] = "IP";
inline constexpr char EcrPortKey[] = "Port";
inline constexpr char DefaultEcrAddress[] = "192.168.1.5";
inline constexpr char DefaultEcrPort[] = "5999";
// "1" turns on the printer link's trace, written to a file of its own beside the log.
inline constexpr char LinkTraceKey[] = "FPTrace";

// The prefix of the daily log files both front ends write.
inline constexpr char LogFilePrefix[] = "zizuda";

// The settings file of the window, in the data folder (or in Folder, a data folder named).
QString ProgramSettingsFileName();
QString ProgramSettingsFileIn(const QString& Folder);

// The register's address and port as stored; an empty or missing value reads as its default.
struct TEcrAddress {
    QString IP;
    QString Port;
};
TEcrAddress ReadEcrAddress(TMyConfigFile& Cfg);
void WriteEcrAddress(TMyConfigFile& Cfg, const TEcrAddress& Address);
