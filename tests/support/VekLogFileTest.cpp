/*
 * Tests TVekLogFile against a temporary data folder and a clock held at 14:05:09.042 on 5 February
 * 2015, so every file name and time prefix expected below is fixed. The fixture points the data
 * folder override at the temporary directory before each test and clears it afterwards. It reads
 * files back by decoding them as Windows-1251. Each test opens a log, writes through AddToConsole
 * or its formatted form, closes it and compares the file text, covering both file modes,
 * reopening, start and exit lines, failed opens and two concurrent writers.
 */
#include "VekLogFile.h"
#include "AppError.h"
#include "Clock.h"
#include "DataFolder.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

class VekLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
    }
    // Clears the override before the temporary folder is removed with the fixture, so later code
    // does not resolve paths into it.
    void TearDown() override { SetDataDirOverride(QString()); }

    QString Path(const QString& relative) const { return FData.filePath(relative); }
    static QString Read(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as the marker text rather than an empty string, so a
        // failed comparison tells an absent file from an empty one.
        return f.open(QIODevice::ReadOnly) ? win1251::Decode(f.readAll()) : QStringLiteral("<missing>");
    }

    QTemporaryDir FData;
    TFixedClock FClock{QDateTime(QDate(2015, 2, 5), QTime(14, 5, 9, 42))};
};

} // namespace

TEST_F(VekLogFileTest, DatedFileIsCreatedWithItsFoldersAndHeader) {
    TVekLogFile log;
    log.SetFileNamePrefix(QStringLiteral("zizuda"));
    // Without SetLogFileDir the non-simple mode puts the file under Logs/yyyy/MM in the data
    // folder and creates those folders. It names the file prefix plus ddMMyyyy, here
    // zizuda05022015.log.
    log.OpenLogFile(false);
    EXPECT_TRUE(log.IsOpen());
    log.AddToConsole(QStringLiteral("Чтение продаж..."));
    log.CloseLogFile();

    const QString path = Path(QStringLiteral("Logs/2015/02/zizuda05022015.log"));
    EXPECT_EQ(log.FileName(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as bytes, so this checks the code page and the CR LF line ends: the header line, an
    // empty line, then the time-stamped text.
    EXPECT_EQ(f.readAll(), win1251::Encode(QStringLiteral("; Файл: zizuda05022015.log\r\n\r\n"
                                                          "14:05:09.042:> Чтение продаж...\r\n")));
}

TEST_F(VekLogFileTest, LineFormsOfBothModes) {
    // Simple mode puts the date as dd:MM:yyyy before the time, and withoutTime drops the prefix in
    // both modes. Empty text gives an empty line in the timed non-simple mode, but simple mode
    // still writes the date and a space.
    const struct {
        bool simple;
        bool withoutTime;
        QString text;
        QString line;
    } cases[] = {
        {false, false, QStringLiteral("Чек"), QStringLiteral("14:05:09.042:> Чек")},
        {false, false, QString(), QString()},
        {true, false, QStringLiteral("Чек"), QStringLiteral("05:02:2015 14:05:09.042:> Чек")},
        {true, false, QString(), QStringLiteral("05:02:2015 ")},
        {false, true, QStringLiteral("Чек"), QStringLiteral("Чек")},
        {true, true, QStringLiteral("Чек"), QStringLiteral("Чек")},
        {true, true, QString(), QString()},
        // Characters the code page lacks are replaced, not dropped.
        {false, false, QStringLiteral("a中b"), QStringLiteral("14:05:09.042:> a?b")},
    };
    int n = 0;
    for (const auto& c : cases) {
        TVekLogFile log;
        log.SetFileNamePrefix(QStringLiteral("case%1").arg(++n));
        log.SetLogFileDir(FData.path());
        log.SetWithOutTime(c.withoutTime);
        log.OpenLogFile(c.simple);
        log.AddToConsole(c.text);
        const QString name = log.FileName();
        log.CloseLogFile();
        const QStringList lines = Read(name).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 4) << n; // header, empty line, the line, nothing after the last CR LF
        EXPECT_EQ(lines[2], c.line) << n;
    }
    // Simple mode writes prefix.log directly in the folder given by SetLogFileDir, with no dated
    // subfolders and no date in the name.
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("case3.log"))));
}

TEST_F(VekLogFileTest, ReopeningAppendsWithoutSecondHeader) {
    TVekLogFile log;
    log.SetFileNamePrefix(QStringLiteral("zizuda"));
    log.OpenLogFile(false);
    log.AddToConsole(QStringLiteral("first"));
    log.CloseLogFile();
    // Written while closed, so it is dropped; the expected text does not contain it.
    log.AddToConsole(QStringLiteral("lost after close"));
    // One second later, so the second line is stamped 14:05:10.042.
    FClock.Advance(1000);
    log.OpenLogFile(false);
    // The printf-style form pads with %.2d, turning 3 into 03.
    log.AddToConsoleFmt("%s %d %.2d", "второй", 7, 3);
    log.CloseLogFile();
    // Reopening the same day's file appends after its content and writes the header only once.
    EXPECT_EQ(Read(log.FileName()), QStringLiteral("; Файл: zizuda05022015.log\r\n\r\n"
                                                   "14:05:09.042:> first\r\n"
                                                   "14:05:10.042:> второй 7 03\r\n"));
}

TEST_F(VekLogFileTest, StartAndExitInfo) {
    TVekLogFile log;
    log.SetLogFileDir(FData.path());
    log.SetFileNamePrefix(QStringLiteral("info"));
    log.SetWithOutTime(true);
    log.OpenLogFile(true);
    log.AddStartInfo();
    log.AddExitInfo();
    log.CloseLogFile();
    // With time stamps off, the start info gives a launch line with the date in long Russian form,
    // a version line and a dashed rule. The exit info gives an exit line followed by an empty
    // line.
    EXPECT_EQ(Read(log.FileName()), QStringLiteral("; Файл: info.log\r\n\r\n"
                                                   "Запуск программы: < 5 февраля 2015 >\r\n"
                                                   "Версия: 1.0.18\r\n"
                                                   "---------------\r\n"
                                                   "Выход из программы: < 5 февраля 2015 >\r\n"
                                                   "\r\n"));
}

TEST_F(VekLogFileTest, WritingWithoutAnOpenFileIsSilent) {
    TVekLogFile log;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NO_THROW(log.AddToConsole(QStringLiteral("nowhere")));
    EXPECT_EQ(QDir(FData.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(VekLogFileTest, FileThatCannotBeOpenedRaisesTheErrorText) {
    // "Logs" is a plain file here, so its folders cannot be made.
    QFile blocker(Path(QStringLiteral("Logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TVekLogFile log;
    log.SetFileNamePrefix(QStringLiteral("zizuda"));
    const QString path = Path(QStringLiteral("Logs/2015/02/zizuda05022015.log"));
    try {
        log.OpenLogFile(false);
        ADD_FAILURE() << "no error raised";
    } catch (const TAppError& e) {
        // The error text is the method name, a message and the full path the log tried to open.
        EXPECT_EQ(e.Text(), QStringLiteral("OpenLogFile: Ошибка открытия файла ") + path);
    }
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NO_THROW(log.AddToConsole(QStringLiteral("lost")));

    log.SetLogFileDir(Path(QStringLiteral("missing")));
    // Simple mode does not create a missing folder either, so opening there also raises.
    EXPECT_THROW(log.OpenLogFile(true), TAppError);
}

TEST_F(VekLogFileTest, TwoThreadsWriteWholeLines) {
    TVekLogFile log;
    log.SetFileNamePrefix(QStringLiteral("threads"));
    log.OpenLogFile(false);
    constexpr int Lines = 2000;
    auto writer = [&log](QChar mark) {
        for (int i = 0; i < Lines; ++i)
            log.AddToConsole(QString(40, mark) + QStringLiteral(" %1").arg(i));
    };
    std::thread a(writer, QChar(u'А'));
    std::thread b(writer, QChar(u'b'));
    a.join();
    b.join();
    log.CloseLogFile();

    QStringList lines = Read(log.FileName()).split(QStringLiteral("\r\n"));
    // Header and empty line, 2000 lines from each thread, and the empty piece after the last CR
    // LF: 2 + 4000 + 1 = 4003.
    ASSERT_EQ(lines.size(), 2 + 2 * Lines + 1);
    static const QRegularExpression form(QStringLiteral(R"(^14:05:09\.042:> (А{40}|b{40}) (\d+)$)"));
    // One counter per writer: lines may interleave between threads, but each line must be whole
    // and each thread's indices must run in order from 0 to 1999.
    int next[2] = {0, 0};
    for (int i = 2; i < lines.size() - 1; ++i) {
        const QRegularExpressionMatch m = form.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        // The Cyrillic А marks one writer and the Latin b the other, so the first character of the
        // run picks the counter.
        int& expected = next[m.captured(1).startsWith(u'b') ? 1 : 0];
        EXPECT_EQ(m.captured(2).toInt(), expected++);
    }
    EXPECT_EQ(next[0], Lines);
    EXPECT_EQ(next[1], Lines);
}
