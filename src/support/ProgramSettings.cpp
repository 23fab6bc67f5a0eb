/*
 * Builds the path of the window's settings file from a data folder and reads and writes the
 * register's single address and port under their keys in a TMyConfigFile.
 */
#include "ProgramSettings.h"

#include "DataFolder.h"
#include "MyConfigFile.h"

#include <QDir>

QString ProgramSettingsFileName() {
    return ProgramSettingsFileIn(DataDir());
}

QString ProgramSettingsFileIn(const QString& Folder) {
    // For example, a Folder of "/data" gives "/data/talvora-zevo.cfg".
    return QDir(Folder).filePath(QString::fromLatin1(WindowProgramName) + QStringLiteral(".cfg"));
}

TEcrAddress ReadEcrAddress(TMyConfigFile& Cfg) {
    // The defaults from ProgramSettings.h are passed as ReadString's fallbacks for the address and
    // the port.
    return {Cfg.ReadString(QString::fromLatin1(EcrAddressKey), QString::fromLatin1(DefaultEcrAddress)),
            Cfg.ReadString(QString::fromLatin1(EcrPortKey), QString::fromLatin1(DefaultEcrPort))};
}

void WriteEcrAddress(TMyConfigFile& Cfg, const TEcrAddress& Address) {
    Cfg.WriteString(QString::fromLatin1(EcrAddressKey), Address.IP);
    Cfg.WriteString(QString::fromLatin1(EcrPortKey), Address.Port);
}
