// Every importer reads a file whole, twice at times, so only a regular file will do: a named pipe
// (with a writer or without one), a folder, a device, a missing or unreadable file is refused at
// once with its reason, never waited on and never read as an empty file.
#include "AppError.h"
#include "ArticleTestSupport.h"
#include "InputFile.h"
#include "PriceList.h"
#include "RecordingNotifier.h"
#include "TvRROInit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How each importer is asked to read Path; the error it gives, empty when it read the file.
const struct {
    const char* name;
    std::function<QString(TTvRROInit&, const QString&)> read;
} Importers[] = {
    {"csv articles",
     [](TTvRROInit& S, const QString& Path) {
         try {
             S.ReadArticlesFromCSV(Path);
         } catch (const TAppError& e) {
             return e.Text();
         }
         return QString();
     }},
    {"xml articles",
     [](TTvRROInit& S, const QString& Path) {
         try {
             S.ReadArticlesFromXML(Path);
         } catch (const TAppError& e) {
             return e.Text();
         }
         return QString();
     }},
    {"price list",
     [](TTvRROInit& S, const QString& Path) {
         QString error;
         return S.PreviewPriceList(Path, *TPriceMapping::Parse(QStringLiteral("code=A,price=B"), error)).Error;
     }},
};

} // namespace

TEST(NonRegularFilesTest, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    arttest::TArticleDb db;
    TRecordingNotifier notes;
    TTvRROInit service(notes);
    service.SetDBName(db.Path());

    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString written = dir.filePath(QStringLiteral("written"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(written).constData(), 0600), 0);
    // Held open for reading and writing, the pipe has a writer, and the lines in it are waiting.
    const int writer = ::open(QFile::encodeName(written).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "1;2\n", 4), 4);
    const QString locked = dir.filePath(QStringLiteral("locked.csv"));
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1;2\n");
    }
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));

    const struct {
        const char* name;
        QString path;
        QString said;
    } files[] = {
        {"pipe without a writer", fifo, QStringLiteral("Не обычный файл: %1 (именованный канал)").arg(fifo)},
        {"pipe with a writer", written, QStringLiteral("Не обычный файл: %1 (именованный канал)").arg(written)},
        {"folder", dir.path(), QStringLiteral("Не обычный файл: %1 (папка)").arg(dir.path())},
        {"device", QStringLiteral("/dev/null"), QStringLiteral("Не обычный файл: /dev/null (устройство)")},
        {"missing", dir.filePath(QStringLiteral("absent.csv")),
         QStringLiteral("Файл не найден: %1").arg(dir.filePath(QStringLiteral("absent.csv")))},
        {"under a file", dir.filePath(QStringLiteral("locked.csv/x.csv")),
         QStringLiteral("Файл не найден: %1").arg(dir.filePath(QStringLiteral("locked.csv/x.csv")))},
        {"unreadable", locked, QStringLiteral("Нет доступа к файлу: %1").arg(locked)},
    };
    for (const auto& f : files) {
        // The owner of everything reads a file whatever its permissions say.
        if (f.path == locked && ::geteuid() == 0)
            continue;
        for (const auto& importer : Importers) {
            SCOPED_TRACE(std::string(f.name) + ", " + importer.name);
            EXPECT_EQ(importer.read(service, f.path), f.said);
            EXPECT_EQ(db.Count(), 0);
        }
        // The check the importers share says the same.
        QFile file(f.path);
        QString error;
        EXPECT_FALSE(OpenInputFile(file, error));
        EXPECT_EQ(error, f.said);
    }
    // The pipe's lines were never read.
    char left[8] = {};
    EXPECT_EQ(::read(writer, left, sizeof left), 4);
    ::close(writer);
}
