// Files of talvora-zevo-cli written over something that is no regular file: a pipe gets the
// bytes, a device that refuses them fails the command, and neither is replaced by a plain file.
#include "DatabaseFile.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestDirs.h"

namespace {

// Each case's Command is run with the target path appended, and the bytes read back must begin
// with Starts.
struct TTargetCase {
    const char* Name;
    QStringList Command; // the target's path follows
    const char* Starts;  // how the file begins
};

// stat follows symbolic links and fails on a missing path. Either way a path that is not a
// character device gives false.
bool IsCharDevice(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(CliExportTarget, APipeGetsTheFileAndADeviceThatRefusesItFailsTheCommand) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("talvora-zevo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), program));
    const QString db = dir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(db);
    {
        // The connection and query go out of scope at the closing brace, before the program
        // starts.
        TMyDB conn(QString(), db, QString(), QString());
        TMyQuery q(&conn);
        // Thirty articles. Barcodes are padded to two digits, so code 7 gets "4820000000007".
        for (int code = 1; code <= 30; ++code)
            q.ExecuteSQL(QStringLiteral("insert into articles (code, name, tax, barcode) values (?, ?, 1, ?)"),
                         {code, QStringLiteral("Товар %1").arg(code),
                          QStringLiteral("48200000000%1").arg(code, 2, 10, QChar('0'))});
    }
    // XLSX files are zip archives, so they start with "PK".
    const TTargetCase cases[] = {
        {"CSV", {"export-csv"}, "0;1;"},
        {"XML", {"export-xml"}, "<?xml"},
        {"PDF", {"print-articles", "--pdf"}, "%PDF"},
        {"XLSX", {"print-articles", "--xlsx"}, "PK"},
    };
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(testdirs::ProgramEnvironment());
        // "--db" and its path come after the target, so each command is also parsed with options
        // after its argument.
        p.start(program, args + QStringList{"--db", db});
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString fifo = dir.filePath(QStringLiteral("pipe-%1").arg(c.Name));
        // Each case gets a pipe of its own name, so no case meets a pipe left over from an earlier
        // one.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a pipe for reading blocks until a writer opens it. The reader therefore runs on
        // its own thread while run() waits for the program. readAll returns once the writer closes
        // its end.
        auto reader = std::async(std::launch::async, [&] {
            QFile in(fifo);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        });
        const auto [code, err] = run(c.Command + QStringList{fifo});
        EXPECT_EQ(code, 0) << err.toStdString();
        const QByteArray bytes = reader.get();
        EXPECT_TRUE(bytes.startsWith(c.Starts)) << bytes.left(40).toStdString();
        // QFileInfo::isFile is false for a pipe, so a regular file put in its place would fail
        // this check.
        EXPECT_FALSE(QFileInfo(fifo).isFile()) << "the pipe is still a pipe";

        // Without /dev/full as a character device, only the pipe part of each case is checked.
        if (!IsCharDevice(QStringLiteral("/dev/full")))
            continue;
        // Every write to /dev/full fails with "no space", so the export must end with exit code 1
        // and its write error.
        const auto [fullCode, fullErr] = run(c.Command + QStringList{QStringLiteral("/dev/full")});
        EXPECT_EQ(fullCode, 1) << fullErr.toStdString();
        EXPECT_TRUE(fullErr.contains(QStringLiteral("Не удалось записать файл"))) << fullErr.toStdString();
        EXPECT_TRUE(IsCharDevice(QStringLiteral("/dev/full"))) << "the device is not replaced";
    }
}

} // namespace
