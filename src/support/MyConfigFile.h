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
    // A file that cannot be read leaves the defaults in place, returns 1 and explains in ErrorText.
    // Of an unparsable one a copy is kept beside it at once (see UnreadableFileName; a copy of the
    // same content already there is not made again) and the next save replaces it. Else 0.
    int LoadConfig(const QString& FileName = QString());
    // Writes the document (empty name: ProgCfgFileName), replacing the file as a whole. An
    // unparsable file read last whose copy could not be made is not replaced.
    // 0 on success; 1 with ErrorText on failure, the earlier file left as it was.
    int SaveConfig(const QString& FileName = QString());
    // True when the last LoadConfig found the file unparsable and kept its copy: the defaults are
    // in effect, and saving them loses nothing.
    bool KeptAside() const { return FKeptAside; }
    // ErrorText the first time this process meets this problem of this file, for the one place
    // that tells the owner; empty when it was told already (the file is read again and again).
    QString ErrorToTell() const;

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
    // The copy of an unparsable file: its name, or empty with Why when it could not be made.
    static QString KeepCopy(const QString& path, const QByteArray& Content, QString& Why);

    std::unique_ptr<TXmlElement> FXml;
    // An unparsable file read last whose copy could not be made: a save does not replace it.
    QString FUnreadableFile;
    bool FKeptAside = false;
    QString FErrorText;
    QString FErrorKey; // the file and its content, so that one problem is told once
};

// The name an unreadable settings file is kept under: the first free of "<name>.unreadable",
// "<name>.unreadable.1", ….
QString UnreadableFileName(const QString& path);
// The copies kept so far, oldest first.
QStringList UnreadableCopies(const QString& path);
