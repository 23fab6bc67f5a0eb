// The settings file: an XML document beside the program (<program>.cfg) whose root "Config" holds
// one element per setting, named after its key, with the value as its text.
#pragma once

#include "XmlElement.h"

#include <QString>
#include <memory>

class TMyConfigFile {
public:
    // ProgCfgFileName: the data folder and the program's name with ".cfg"; an empty "Config" document.
    TMyConfigFile();

    // Reads the file (empty name: ProgCfgFileName) when it exists; the root is then named "Config".
    // A file that cannot be read leaves the defaults in place, returns 1 and explains in ErrorText;
    // an unparsable one is moved aside to a new name before the next save replaces it. Else 0.
    int LoadConfig(const QString& FileName = QString());
    // Writes the document (empty name: ProgCfgFileName), replacing the file as a whole.
    // 0 on success; 1 with ErrorText on failure, the earlier file left as it was.
    int SaveConfig(const QString& FileName = QString());

    // The first element below the root, depth-first, named AName regardless of case; a new empty
    // child of the root when there is none (so a key that was read is also written).
    TXmlElement* XmlValue(const QString& AName);
    // The key's text, or DefValue when its element is empty.
    QString ReadString(const QString& AName, const QString& DefValue);
    // Also DefValue for text that is not an integer / not a Boolean ("True", "False", 0, 1).
    int ReadInteger(const QString& AName, int DefValue);
    bool ReadBool(const QString& AName, bool DefValue);
    int WriteString(const QString& AName, const QString& Value);
    int WriteInteger(const QString& AName, int Value);
    int WriteBool(const QString& AName, bool Value);

    // Text for the user about the last LoadConfig or SaveConfig that failed; empty after success.
    QString ErrorText() const { return FErrorText; }
    const TXmlElement& Root() const { return *FXml; }

    QString ProgCfgFileName;

private:
    QString ResolvedName(const QString& FileName) const;
    bool MoveUnreadableAside(const QString& path);

    std::unique_ptr<TXmlElement> FXml;
    // An unparsable file read last; moved aside before a save replaces it.
    QString FUnreadableFile;
    QString FErrorText;
};

// The name an unreadable settings file is kept under: the first free of "<name>.unreadable",
// "<name>.unreadable.1", ….
QString UnreadableFileName(const QString& path);
