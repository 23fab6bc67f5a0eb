/*
 * Checks small free helpers: version text shortening, path and file-name splitting, field
 * splitting at separators, day bounds, boolean text, confirmation through a notifier, a
 * millisecond tick counter with a test clock, per-thread ids, and the choice of data folder. Most
 * tests loop over tables of input and expected output, streaming the input so a failure names its
 * row. TFixedClock is expected to replace the real clock only while it lives. The data-folder
 * override is global, so it is cleared at the end.
 */
#include "Helpers.h"
#include "AppError.h"
#include "DataFolder.h"
#include "RecordingNotifier.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

TEST(Helpers, VersionShowsOnlyTheNumbersThatMatter) {
    const struct {
        const char* version;
        const char* shown;
    } cases[] = {
        {"1.0.0.0", "1.0"},     {"1.0.18.0", "1.0.18"}, {"1.0.18.3", "1.0.18.3"},
        {"1.0.0.3", "1.0.0.3"}, {"2.7.0.0", "2.7"},     {"", ""},
        {"1.0.18", ""},         {"1.x.0.0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersion(QString::fromLatin1(c.version)), QString::fromLatin1(c.shown)) << c.version;
    // The build sets 1.0.18.0.
    EXPECT_EQ(GetVersionString(), QStringLiteral("1.0.18"));
}

TEST(Helpers, ProgramFolder) {
    // A file in the root folder keeps "/" rather than giving empty text.
    EXPECT_EQ(FolderOf(QStringLiteral("/talvora-zevo")), QStringLiteral("/"));
    EXPECT_EQ(FolderOf(QStringLiteral("/opt/tz/talvora-zevo")), QStringLiteral("/opt/tz"));
    const QString dir = GetExeDir();
    // With no trailing slash, joining with '/' and the file name must name an existing file.
    EXPECT_FALSE(dir.endsWith(u'/'));
    EXPECT_TRUE(QFile::exists(dir + u'/' + GetExeFileName()));
}

TEST(Helpers, FileNameWithoutExt) {
    // Only the text after the last dot is cut off.
    EXPECT_EQ(FileNameWithoutExt(QStringLiteral("report.2015.exe")), QStringLiteral("report.2015"));
    EXPECT_EQ(FileNameWithoutExt(QStringLiteral("talvora-zevo")), QStringLiteral("talvora-zevo"));
    EXPECT_EQ(FileNameWithoutExt(QString()), QString());
}

TEST(Helpers, SplitAtChar) {
    // Splits at the first separator only. Without one, First is empty and the whole text is
    // Second.
    TSepStr kv = SplitAtChar(QStringLiteral("key=value=more"), u'=');
    EXPECT_EQ(kv.First, QStringLiteral("key"));
    EXPECT_EQ(kv.Second, QStringLiteral("value=more"));
    TSepStr none = SplitAtChar(QStringLiteral("value"), u'=');
    EXPECT_EQ(none.First, QString());
    EXPECT_EQ(none.Second, QStringLiteral("value"));
}

TEST(Helpers, SplitStrSLExTakesTheTextsBetweenSeparators) {
    // A separator at the very start is dropped, each later separator closes a field, and text
    // after the last separator becomes a field only when it is nonempty. So ";;" gives one empty
    // field and ";" gives none.
    const struct {
        const char* text;
        QStringList fields;
    } cases[] = {
        {"a;b", {"a", "b"}}, {";a;;b;", {"a", "", "b"}}, {";", {}}, {";;", {""}}, {"a", {"a"}},
        {"a;", {"a"}},       {";;;", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitToNewList(QString::fromLatin1(c.text), QStringLiteral(";")), c.fields) << c.text;
    // The empty field between the two tabs is kept.
    EXPECT_EQ(SplitToNewList(QStringLiteral("0\t\tЧек"), QStringLiteral("\t")),
              QStringList({"0", "", QStringLiteral("Чек")}));
}

TEST(Helpers, SplitStrSLExKeepsTheListForEmptyInput) {
    // Empty text or an empty separator leaves the list untouched rather than cleared. A separator
    // longer than one character raises TAppError.
    QStringList list{"kept"};
    SplitStrSLEx(QString(), QStringLiteral(";"), list);
    SplitStrSLEx(QStringLiteral("a;b"), QString(), list);
    EXPECT_EQ(list, QStringList{"kept"});
    EXPECT_THROW(SplitStrSLEx(QStringLiteral("a;;b"), QStringLiteral(";;"), list), TAppError);
}

TEST(Helpers, SplitByLength) {
    // The last chunk may be shorter, and a width of 0 raises TAppError.
    EXPECT_EQ(SplitByLength(QStringLiteral("abcdefg"), 3), QStringList({"abc", "def", "g"}));
    EXPECT_EQ(SplitByLength(QStringLiteral("abc"), 3), QStringList({"abc"}));
    EXPECT_EQ(SplitByLength(QString(), 3), QStringList());
    EXPECT_THROW(SplitByLength(QStringLiteral("abc"), 0), TAppError);
}

TEST(Helpers, GetSepFieldCountsFieldsFollowedBySeparator) {
    // Field n is the text before the n-th separator. In "A;B;C", C is not followed by ';', so
    // field 3 is empty; n of zero or below also gives empty text.
    const struct {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"A;B;C;", 1, "A"}, {"A;B;C;", 3, "C"}, {"A;B;C;", 4, ""}, {"A;B;C", 3, ""}, {"A;B;C", 2, "B"},
        {";B;", 1, ""},     {";B;", 2, "B"},    {"ABC", 1, ""},    {"A;B;", 0, ""},  {"A;B;", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSepField(QString::fromLatin1(c.text), u';', c.n), QString::fromLatin1(c.field))
            << c.text << " field " << c.n;
}

TEST(Helpers, DayBounds) {
    // The date is kept and the time is set to midnight and to the day's last millisecond.
    const QDateTime d(QDate(2015, 2, 5), QTime(14, 5, 9, 42));
    EXPECT_EQ(StartOfDayOf(d), QDateTime(QDate(2015, 2, 5), QTime(0, 0, 0, 0)));
    EXPECT_EQ(EndOfDayOf(d), QDateTime(QDate(2015, 2, 5), QTime(23, 59, 59, 999)));
}

TEST(Helpers, BoolTextAndConfirmation) {
    EXPECT_EQ(BoolToText(true), QStringLiteral("True"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("False"));
    TRecordingNotifier notifier;
    // Answers are given out in order and each question is recorded, so the two calls get false,
    // then true.
    notifier.Answers = {false, true};
    EXPECT_FALSE(ConfirmDlg(notifier, QStringLiteral("Продолжить?")));
    EXPECT_TRUE(ConfirmDlg(notifier, QStringLiteral("Продолжить?")));
    EXPECT_EQ(notifier.Questions.size(), 2);
}

TEST(Helpers, TickCounterAndItsTestClock) {
    const uint32_t before = TickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The unsigned cast keeps the difference right even if the counter wrapped during the sleep.
    EXPECT_GE(static_cast<uint32_t>(TickCountMs() - before), 2u);
    {
        // The clock starts the counter 16 ms below wrap-around and 10 ms before midnight.
        // Advancing 0x20 ms wraps the counter to 0x10 and moves to the next day, while the
        // unsigned difference is still 0x20.
        TFixedClock clock(QDateTime(QDate(2015, 2, 5), QTime(23, 59, 59, 990)), 0xFFFFFFF0u);
        const uint32_t start = TickCountMs();
        clock.Advance(0x20);
        EXPECT_EQ(TickCountMs(), 0x10u);
        EXPECT_EQ(static_cast<uint32_t>(TickCountMs() - start), 0x20u);
        EXPECT_EQ(CurrentDateTime().date(), QDate(2015, 2, 6));
    }
    // Once the fixed clock is gone, the real date comes back.
    EXPECT_GE(CurrentDateTime().date().year(), 2024);
}

TEST(Helpers, AnotherThreadHasAnotherId) {
    uint16_t other = 0;
    // The id is taken inside the other thread and must differ from the main thread's.
    std::thread t([&] { other = CurrentThreadId16(); });
    t.join();
    EXPECT_NE(other, CurrentThreadId16());
}

TEST(DataFolder, BesideTheProgramWhenWritableElseTheUserFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.filePath(QStringLiteral("program"));
    const QString user = tmp.filePath(QStringLiteral("user/TalvoraZevo"));
    ASSERT_TRUE(QDir().mkpath(program));
    // A writable program folder is chosen, and the user folder is then not created.
    EXPECT_EQ(ChooseDataDir(program, user), program);
    EXPECT_FALSE(QFileInfo::exists(user));

    // A folder that cannot take files: here a path below a plain file.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below a plain file cannot be created, so the user folder is created and returned.
    EXPECT_EQ(ChooseDataDir(blocker.fileName() + QStringLiteral("/bin"), user), user);
    EXPECT_TRUE(QFileInfo(user).isDir());
    // Checking the program folder left no probe files behind in it.
    EXPECT_EQ(QDir(program).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());

    // The override replaces DataDir's choice; an empty string restores the normal choice.
    SetDataDirOverride(tmp.path());
    EXPECT_EQ(DataDir(), tmp.path());
    SetDataDirOverride(QString());
}
