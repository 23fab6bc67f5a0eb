// Zip archives through the system's minizip, the library the spreadsheet export uses as well.
// A spreadsheet is a zip of XML entries: the reader gives one entry at a time as a sequential
// device, so that the XML is read as a stream; the writer makes such archives, each entry deflated.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>

class TZipReader {
public:
    explicit TZipReader(const QString& FileName);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // False when the file is missing or is no zip archive.
    bool IsOpen() const { return Handle != nullptr; }
    // The entry of that exact name, open for reading; null when the archive has no such entry or
    // it cannot be unpacked. One entry is read at a time: the device is dropped before the next
    // one is opened, and never outlives the archive.
    std::unique_ptr<QIODevice> OpenEntry(const QString& Name);

private:
    void* Handle = nullptr;
};

class TZipWriter {
public:
    // Creates the archive, replacing a file of that name.
    explicit TZipWriter(const QString& FileName);
    // Closes the archive when Close was not called.
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    bool IsOpen() const { return Handle != nullptr; }
    // A new entry, written through the device until it is closed or dropped; null when it cannot
    // be started. One entry is written at a time, and the device never outlives the archive.
    std::unique_ptr<QIODevice> NewEntry(const QString& Name);
    // Writes the archive's directory; false when it could not be written.
    bool Close();

private:
    void* Handle = nullptr;
};
