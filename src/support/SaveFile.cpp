/*
 * Implements TSaveFile as a write-only QIODevice that passes each write on to an inner device
 * chosen in open: a QSaveFile for a regular file or an absent target, an unbuffered QFile for
 * anything else that exists. writeData stops at the first short write and remembers it, so commit
 * can discard the temporary file or report the failure. commit or cancelWriting ends the session
 * and releases the inner device, and the destructor cancels a session still open.
 */
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TSaveFile::TSaveFile(const QString& name) : FName(name) {}

TSaveFile::~TSaveFile() {
    if (isOpen())
        cancelWriting();
}

bool TSaveFile::WritesStraight(const QString& path) {
    const QFileInfo target(path);
    // A missing path or a directory gives false, so QSaveFile handles it; a device such as a
    // serial port gives true.
    return target.exists() && !target.isFile() && !target.isDir();
}

bool TSaveFile::open(OpenMode mode) {
    // Reopening and any read mode are refused.
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly)) {
        setErrorString(QStringLiteral("файл открывается только для записи"));
        return false;
    }
    FStraight = WritesStraight(FName);
    FWriteFailed = false;
    if (FStraight) {
        // Unbuffered, so that a refused write is seen at once and not lost in a buffer.
        FTarget = std::make_unique<QFile>(FName);
        mode |= Unbuffered;
    } else {
        FTarget = std::make_unique<QSaveFile>(FName);
    }
    if (!FTarget->open(mode)) {
        setErrorString(FTarget->errorString());
        FTarget.reset();
        return false;
    }
    // The outer device is opened without Unbuffered, in the mode the caller asked for.
    return QIODevice::open(mode & ~Unbuffered);
}

qint64 TSaveFile::readData(char*, qint64) {
    return -1;
}

qint64 TSaveFile::writeData(const char* data, qint64 size) {
    if (!FTarget || FWriteFailed)
        return -1;
    const qint64 written = FTarget->write(data, size);
    if (written != size) {
        // Once set, every later write returns -1 as well, and the first error text is kept.
        FWriteFailed = true;
        setErrorString(FTarget->errorString());
        return -1;
    }
    return written;
}

bool TSaveFile::commit() {
    if (!isOpen() || !FTarget)
        return false;
    bool ok = !FWriteFailed;
    if (FStraight) {
        auto& file = static_cast<QFile&>(*FTarget);
        if (ok && !file.flush()) {
            ok = false;
            setErrorString(file.errorString());
        }
        file.close();
    } else {
        auto& file = static_cast<QSaveFile&>(*FTarget);
        // Cancelling first makes QSaveFile's commit drop the temporary file and leave the target
        // as it was; the error text from writeData is kept because ok is already false.
        if (!ok)
            file.cancelWriting();
        if (!file.commit() && ok) {
            ok = false;
            setErrorString(file.errorString());
        }
    }
    FTarget.reset();
    QIODevice::close();
    return ok;
}

void TSaveFile::cancelWriting() {
    if (FTarget && !FStraight)
        static_cast<QSaveFile&>(*FTarget).cancelWriting();
    FTarget.reset();
    if (isOpen())
        QIODevice::close();
}
