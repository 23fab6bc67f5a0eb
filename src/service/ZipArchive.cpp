/*
 * Lets minizip read an archive from a Qt device and wraps minizip's current entry, for reading or
 * writing, as a sequential QIODevice. TZipReader finds an entry by its exact name and refuses it
 * on its declared size and packing ratio before a byte is unpacked. It then hands out a
 * TEntryReader that counts the unpacked bytes, runs a CRC-32 over them and bounds runs without
 * '<'. The reader and its entry share the one unzFile handle, whose current file is the open
 * entry, so one entry is read and closed before the next is opened. TZipWriter gives one
 * TEntryWriter per entry, and Close writes the directory.
 */
#include "ZipArchive.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstring>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace {

// minizip reads the archive through these, from the device the reader was given (passed as the
// "file name" that the open hands back as the stream).
voidpf OpenDevice(voidpf, const void* Device, int) {
    return const_cast<void*>(Device);
}

uLong ReadDevice(voidpf, voidpf Stream, void* Buffer, uLong Size) {
    const qint64 n = static_cast<QIODevice*>(Stream)->read(static_cast<char*>(Buffer), static_cast<qint64>(Size));
    // A read error from the device (-1) is passed to minizip as 0 bytes read.
    return n < 0 ? 0 : static_cast<uLong>(n);
}

uLong WriteDevice(voidpf, voidpf, const void*, uLong) {
    // The reader never writes, so any write reports 0 bytes written.
    return 0;
}

ZPOS64_T TellDevice(voidpf, voidpf Stream) {
    return static_cast<ZPOS64_T>(static_cast<QIODevice*>(Stream)->pos());
}

long SeekDevice(voidpf, voidpf Stream, ZPOS64_T Offset, int Origin) {
    auto* device = static_cast<QIODevice*>(Stream);
    // SEEK_SET keeps the offset as given; the other origins add it to a position. For example,
    // SEEK_CUR with offset 50 from position 300 goes to 350.
    qint64 to = static_cast<qint64>(Offset);
    if (Origin == ZLIB_FILEFUNC_SEEK_CUR)
        to += device->pos();
    else if (Origin == ZLIB_FILEFUNC_SEEK_END)
        to += device->size();
    // Past the end is no place in an archive (and a buffer would warn of it).
    return to >= 0 && to <= device->size() && device->seek(to) ? 0 : -1;
}

int CloseDevice(voidpf, voidpf) {
    // The device belongs to the caller, so closing the archive leaves it open.
    return 0;
}

int DeviceError(voidpf, voidpf) {
    return 0;
}

QString Megabytes(qint64 Bytes) {
    // Rounds up to whole mebibytes: 1 byte gives 1, 1048576 gives 1, 1048577 gives 2.
    return QString::number((Bytes + (1 << 20) - 1) >> 20);
}

// The current entry of an archive being read; it is closed with the device. Counts and checks
// the bytes as they come: never more than the archive declares, the checksum at the end.
class TEntryReader : public TZipEntry {
public:
    // Declared and Crc are the archive's own figures for this entry. A MaxRun of 0 or less turns
    // off the run check.
    TEntryReader(unzFile Archive, QString Name, quint64 Declared, uLong Crc, qint64 MaxRun)
        : Zip(Archive), FName(std::move(Name)), FDeclared(Declared), FCrc(Crc), FMaxRun(MaxRun) {}
    ~TEntryReader() override {
        if (isOpen())
            close();
    }
    bool isSequential() const override { return true; }
    void close() override {
        // Ends minizip's current file on the shared handle, so that another entry can be opened.
        unzCloseCurrentFile(Zip);
        QIODevice::close();
    }
    QString Fault() const override { return FFault; }
    // Reads to the end and throws the bytes away, so the size and checksum checks run even when
    // the XML reader stopped early. The loop stops on a fault or at the end.
    bool Finish() override {
        char buffer[16384];
        while (FFault.isEmpty() && !FEnded)
            if (readData(buffer, sizeof buffer) < 0)
                break;
        return FFault.isEmpty();
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override {
        // Once a fault is recorded, every later read fails, so nothing past a broken point reaches
        // the caller.
        if (!FFault.isEmpty())
            return -1;
        if (FEnded || MaxSize <= 0)
            return 0;
        // unzReadCurrentFile takes an unsigned count and returns an int, so the request is clamped
        // to INT_MAX.
        const int n = unzReadCurrentFile(Zip, Data, static_cast<unsigned>(std::min<qint64>(MaxSize, INT_MAX)));
        if (n < 0)
            return Fail(QStringLiteral("часть %1 не распаковывается").arg(FName));
        // Only at the end can the total and the checksum be compared. A short or altered entry
        // therefore fails on the read that would have reported its end, not with a quiet 0.
        if (n == 0) {
            FEnded = true;
            if (FRead != FDeclared)
                return Fail(QStringLiteral("часть %1 короче, чем записано в оглавлении архива").arg(FName));
            if (FRunning != FCrc)
                return Fail(QStringLiteral("контрольная сумма части %1 не сходится").arg(FName));
            return 0;
        }
        FRead += static_cast<quint64>(n);
        // Checked on every chunk, so an entry that unpacks beyond its declared size fails as soon
        // as it passes that size.
        if (FRead > FDeclared)
            return Fail(QStringLiteral("часть %1 длиннее, чем записано в оглавлении архива").arg(FName));
        FRunning = crc32(FRunning, reinterpret_cast<const Bytef*>(Data), static_cast<uInt>(n));
        if (FMaxRun > 0) {
            for (int i = 0; i < n; ++i) {
                // The run carries over from one read to the next. With the default 1 MiB bound,
                // 1048577 bytes with no '<' fail on the last of them, even when they span several
                // chunks.
                FRun = Data[i] == '<' ? 0 : FRun + 1;
                if (FRun > FMaxRun)
                    return Fail(QStringLiteral("в части %1 значение длиннее %2 МБ").arg(FName, Megabytes(FMaxRun)));
            }
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The reason is kept for Fault() and as the device's error string. Returning -1 lets readData
    // return the call directly.
    qint64 Fail(const QString& Why) {
        FFault = Why;
        setErrorString(Why);
        return -1;
    }

    unzFile Zip;
    QString FName;
    quint64 FDeclared;
    uLong FCrc;
    qint64 FMaxRun;
    quint64 FRead = 0;
    // zlib's starting CRC value, before any byte.
    uLong FRunning = crc32(0, nullptr, 0);
    qint64 FRun = 0;
    bool FEnded = false;
    QString FFault;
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
    // zipWriteInFileInZip takes an unsigned count, so the data goes in pieces of at most INT_MAX
    // bytes. A failed piece fails the whole write.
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

TZipReader::TZipReader(QIODevice& Device, TZipLimits Limits) : FLimits(Limits) {
    // minizip must seek to find the directory at the end of the archive. A closed or sequential
    // device leaves Handle null, so IsOpen is false and every OpenEntry returns null.
    if (!Device.isOpen() || Device.isSequential())
        return;
    zlib_filefunc64_def io{};
    io.zopen64_file = OpenDevice;
    io.zread_file = ReadDevice;
    io.zwrite_file = WriteDevice;
    io.ztell64_file = TellDevice;
    io.zseek64_file = SeekDevice;
    io.zclose_file = CloseDevice;
    io.zerror_file = DeviceError;
    Handle = unzOpen2_64(&Device, &io);
}

TZipReader::~TZipReader() {
    if (Handle)
        unzClose(Handle);
}

std::unique_ptr<TZipEntry> TZipReader::OpenEntry(const QString& Name, QString* Refusal) {
    // The names are compared as they are, letter case included.
    if (!Handle || unzLocateFile(Handle, Name.toUtf8().constData(), 1) != UNZ_OK)
        return nullptr;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(Handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    // Refused on what the archive declares, before a byte is unpacked; the reading then holds the
    // entry to what it declared.
    const auto refuse = [&](const QString& Why) -> std::unique_ptr<TZipEntry> {
        if (Refusal)
            *Refusal = Why;
        return nullptr;
    };
    const quint64 size = info.uncompressed_size;
    const quint64 packed = info.compressed_size;
    // The size checked is the uncompressed size the archive declares; TEntryReader then keeps the
    // entry to it.
    if (size > static_cast<quint64>(FLimits.MaxEntryBytes))
        return refuse(QStringLiteral("часть %1 распаковывается в %2 МБ, а допустимо не более %3 МБ")
                          .arg(Name, Megabytes(static_cast<qint64>(std::min<quint64>(size, LLONG_MAX))),
                               Megabytes(FLimits.MaxEntryBytes)));
    // Entries up to RatioFreeBytes are never checked for ratio. With the defaults, 10485760 bytes
    // from 40960 packed exceeds 4194304 and 40960*200=8192000, so it is refused. A packed size of
    // 0 refuses any entry above RatioFreeBytes.
    if (size > static_cast<quint64>(FLimits.RatioFreeBytes) && size > packed * static_cast<quint64>(FLimits.MaxRatio))
        return refuse(QStringLiteral("часть %1 распаковывается в %2 раз больше, чем занимает (допустимо не более "
                                     "чем в %3 раз)")
                          .arg(Name)
                          .arg(packed == 0 ? QStringLiteral("бесконечно много") : QString::number(size / packed))
                          .arg(FLimits.MaxRatio));
    if (unzOpenCurrentFile(Handle) != UNZ_OK)
        return nullptr;
    auto entry = std::make_unique<TEntryReader>(Handle, Name, size, info.crc, FLimits.MaxRunBytes);
    // Opened read-only so that QIODevice reads go through readData.
    entry->open(QIODevice::ReadOnly);
    return entry;
}

TZipWriter::TZipWriter(const QString& FileName) {
    // A file that cannot be created leaves Handle null, and then NewEntry and Close fail.
    Handle = zipOpen64(QFile::encodeName(FileName).constData(), APPEND_STATUS_CREATE);
}

TZipWriter::~TZipWriter() {
    Close();
}

std::unique_ptr<QIODevice> TZipWriter::NewEntry(const QString& Name, bool Packed) {
    if (!Handle)
        return nullptr;
    zip_fileinfo info{};
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_sec = static_cast<unsigned>(now.time().second());
    info.tmz_date.tm_min = static_cast<unsigned>(now.time().minute());
    info.tmz_date.tm_hour = static_cast<unsigned>(now.time().hour());
    info.tmz_date.tm_mday = static_cast<unsigned>(now.date().day());
    // tm_mon counts months from 0, so January is 0.
    info.tmz_date.tm_mon = static_cast<unsigned>(now.date().month() - 1);
    info.tmz_date.tm_year = static_cast<unsigned>(now.date().year());
    // Packed means deflate at the default level; otherwise method 0, which stores the bytes. The
    // final 1 asks for Zip64 records.
    if (zipOpenNewFileInZip64(Handle, Name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Packed ? Z_DEFLATED : 0, Packed ? Z_DEFAULT_COMPRESSION : 0, 1) != ZIP_OK)
        return nullptr;
    auto entry = std::make_unique<TEntryWriter>(Handle);
    entry->open(QIODevice::WriteOnly);
    return entry;
}

bool TZipWriter::Close() {
    if (!Handle)
        return false;
    // Handle is cleared whatever the result, so a second Close, such as the destructor's, returns
    // false without touching minizip.
    const bool ok = zipClose(Handle, nullptr) == ZIP_OK;
    Handle = nullptr;
    return ok;
}
