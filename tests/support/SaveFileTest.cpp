// Saving over what stands under a name: a regular file is replaced whole, a device or a pipe is
// written into and stays what it is, and a write it refuses is a failure.
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Returns the file-type bits without following a link, or 0 when lstat fails, so a missing path
// matches no S_IF* type.
mode_t TypeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// A short write counts as a failure just like a failed open or commit, and the reason comes from
// errorString.
bool Save(const QString& path, const QByteArray& bytes, QString* error) {
    TSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

TEST(SaveFile, ARegularFileIsReplacedWholeAndADeviceIsWrittenInto) {
    QTemporaryDir dir;
    const QByteArray bytes(100000, 'x');
    QString error;

    const QString regular = dir.filePath("old.csv");
    QFile old(regular);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents that are longer than nothing");
    old.close();
    ASSERT_TRUE(Save(regular, bytes, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(regular).size(), bytes.size());
    // Hidden is included so that even a dot-named temporary file left next to the target would
    // make the list differ.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.csv"}) << "no temporary file";

    // A cancelled save leaves the old file as it was.
    {
        // A write that is cancelled and then destroyed must not replace the file, so its size
        // stays 100000.
        TSaveFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half");
        file.cancelWriting();
    }
    EXPECT_EQ(QFileInfo(regular).size(), bytes.size());

    ASSERT_TRUE(Save(QStringLiteral("/dev/null"), bytes, &error)) << error.toStdString();
    EXPECT_EQ(TypeOf(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
    // A character device is written in place; an existing regular file and a path that does not
    // exist yet go the other way.
    EXPECT_TRUE(TSaveFile::WritesStraight(QStringLiteral("/dev/null")));
    EXPECT_FALSE(TSaveFile::WritesStraight(regular));
    EXPECT_FALSE(TSaveFile::WritesStraight(dir.filePath("new.csv")));
}

// Writes to /dev/full fail with "no space left on device", so the failure has to surface through
// write or commit.
TEST(SaveFile, AWriteTheTargetRefusesIsAFailure) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    QString error;
    EXPECT_FALSE(Save(QStringLiteral("/dev/full"), QByteArray(70000, 'x'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TypeOf(QStringLiteral("/dev/full")), mode_t(S_IFCHR)) << "the device is still a device";
}

TEST(SaveFile, APipeGetsTheBytesAndStaysAPipe) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray bytes(200000, 'y');
    // Opening a FIFO for writing blocks until a reader opens it. 200000 bytes is also more than a
    // pipe usually buffers, so the reader runs on its own thread and drains the pipe while Save
    // writes.
    auto reader = std::async(std::launch::async, [&] {
        QFile in(fifo);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    });
    QString error;
    ASSERT_TRUE(Save(fifo, bytes, &error)) << error.toStdString();
    EXPECT_EQ(reader.get(), bytes);
    EXPECT_EQ(TypeOf(fifo), mode_t(S_IFIFO));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"pipe"});
}

// A directory path must fail and be left a directory.
TEST(SaveFile, AFolderIsRefused) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(Save(dir.path(), "x", &error));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

} // namespace
