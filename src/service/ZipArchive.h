// Zip archives through the system's minizip, the library the spreadsheet export uses as well.
// A spreadsheet is a zip of XML entries: the reader gives one entry at a time as a sequential
// device, so that the XML is read as a stream; the writer makes such archives, each entry deflated.
// What an entry may unpack to is bounded before it is read, and what it unpacks to is checked
// against what the archive declares (size and checksum) as it is read.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>

// What one entry of an archive being read may unpack to.
struct TZipLimits {
    // Bytes of one entry, unpacked.
    qint64 MaxEntryBytes = qint64(1) << 30;
    // How many times larger than its packed bytes an entry may be, once it is larger than
    // RatioFreeBytes: the XML of real spreadsheets packs ten to fifty times, a crafted entry of
    // one repeated byte a thousand.
    qint64 MaxRatio = 200;
    qint64 RatioFreeBytes = qint64(4) << 20;
    // Bytes in a row without a '<': the entries are XML, and a value or a tag longer than this is
    // no part of a spreadsheet; it is refused before the XML reader holds it whole. 0: no bound.
    qint64 MaxRunBytes = qint64(1) << 20;
};

// An entry open for reading. A fault found while reading (bytes that do not match the archive's
// checksum or declared size, a run beyond the limit) makes the read fail and is kept in Fault().
class TZipEntry : public QIODevice {
public:
    // Why the entry's bytes cannot be trusted, or empty.
    virtual QString Fault() const = 0;
    // Reads what is left of the entry, to check it whole; false when it holds a fault.
    virtual bool Finish() = 0;
};

class TZipReader {
public:
    // The archive in Device, which must stay open, seekable and unread by others while this lives.
    explicit TZipReader(QIODevice& Device, TZipLimits Limits = {});
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // False when the device holds no zip archive.
    bool IsOpen() const { return Handle != nullptr; }
    // The entry of that exact name, open for reading; null when the archive has no such entry, it
    // cannot be unpacked or it would unpack beyond the limits (Refusal then says which, in words
    // for the owner). One entry is read at a time: the device is dropped before the next one is
    // opened, and never outlives the archive.
    std::unique_ptr<TZipEntry> OpenEntry(const QString& Name, QString* Refusal = nullptr);

private:
    void* Handle = nullptr;
    TZipLimits FLimits;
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
    // Packed: deflated; otherwise stored as it stands (as the "mimetype" entry of an ODS must be).
    std::unique_ptr<QIODevice> NewEntry(const QString& Name, bool Packed = true);
    // Writes the archive's directory; false when it could not be written.
    bool Close();

private:
    void* Handle = nullptr;
};
