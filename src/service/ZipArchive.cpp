#include "ZipArchive.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <climits>
#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace {

// The current entry of an archive being read; it is closed with the device.
class TEntryReader : public QIODevice {
public:
    explicit TEntryReader(unzFile Archive) : Zip(Archive) {}
    ~TEntryReader() override {
        if (isOpen())
            close();
    }
    bool isSequential() const override { return true; }
    void close() override {
        unzCloseCurrentFile(Zip);
        QIODevice::close();
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override {
        const int n = unzReadCurrentFile(Zip, Data, static_cast<unsigned>(std::min<qint64>(MaxSize, INT_MAX)));
        if (n < 0) {
            setErrorString(QStringLiteral("zip entry unreadable (%1)").arg(n));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile Zip;
};

// The new entry of an archive being written; it is finished with the device.
class TEntryWriter : public QIODevice {
public:
    explicit TEntryWriter(zipFile Archive) : Zip(Archive) {}
    ~TEntryWriter() override {
        if (isOpen())
            close();
    }
    bool isSequential() const override { return true; }
    void close() override {
        zipCloseFileInZip(Zip);
        QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override {
        qint64 written = 0;
        while (written < Size) {
            const unsigned part = static_cast<unsigned>(std::min<qint64>(Size - written, INT_MAX));
            if (zipWriteInFileInZip(Zip, Data + written, part) != ZIP_OK) {
                setErrorString(QStringLiteral("zip entry not written"));
                return -1;
            }
            written += part;
        }
        return written;
    }

private:
    zipFile Zip;
};

} // namespace

TZipReader::TZipReader(const QString& FileName) {
    Handle = unzOpen64(QFile::encodeName(FileName).constData());
}

TZipReader::~TZipReader() {
    if (Handle)
        unzClose(Handle);
}

std::unique_ptr<QIODevice> TZipReader::OpenEntry(const QString& Name) {
    // The names are compared as they are, letter case included.
    if (!Handle || unzLocateFile(Handle, Name.toUtf8().constData(), 1) != UNZ_OK ||
        unzOpenCurrentFile(Handle) != UNZ_OK)
        return nullptr;
    auto entry = std::make_unique<TEntryReader>(Handle);
    entry->open(QIODevice::ReadOnly);
    return entry;
}

TZipWriter::TZipWriter(const QString& FileName) {
    Handle = zipOpen64(QFile::encodeName(FileName).constData(), APPEND_STATUS_CREATE);
}

TZipWriter::~TZipWriter() {
    Close();
}

std::unique_ptr<QIODevice> TZipWriter::NewEntry(const QString& Name) {
    if (!Handle)
        return nullptr;
    zip_fileinfo info{};
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_sec = static_cast<unsigned>(now.time().second());
    info.tmz_date.tm_min = static_cast<unsigned>(now.time().minute());
    info.tmz_date.tm_hour = static_cast<unsigned>(now.time().hour());
    info.tmz_date.tm_mday = static_cast<unsigned>(now.date().day());
    info.tmz_date.tm_mon = static_cast<unsigned>(now.date().month() - 1);
    info.tmz_date.tm_year = static_cast<unsigned>(now.date().year());
    if (zipOpenNewFileInZip64(Handle, Name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
        return nullptr;
    auto entry = std::make_unique<TEntryWriter>(Handle);
    entry->open(QIODevice::WriteOnly);
    return entry;
}

bool TZipWriter::Close() {
    if (!Handle)
        return false;
    const bool ok = zipClose(Handle, nullptr) == ZIP_OK;
    Handle = nullptr;
    return ok;
}
