// The command line's questions and messages, read and written through in-memory files.
#include "ConsoleNotifier.h"
#include "CliCommands.h"
#include "RecordingNotifier.h"
#include "TvRROInit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A FILE over a piece of memory; the text written is read back after closing.
struct TMemFile {
    // With input, the file reads the given text in place, without its terminating null, so the
    // text must outlive the file; without input, writes collect into Buffer and Size.
    explicit TMemFile(const char* input = nullptr) {
        if (input)
            File = fmemopen(const_cast<char*>(input), std::strlen(input), "r");
        else
            File = open_memstream(&Buffer, &Size);
    }
    // Closing comes first, since a memory stream keeps updating Buffer until it is closed; a read
    // file leaves Buffer null.
    ~TMemFile() {
        if (File)
            std::fclose(File);
        std::free(Buffer);
    }
    // Flushing brings Buffer and Size up to date with everything written so far, so the text can
    // be read while the file is still open.
    QString Text() {
        std::fflush(File);
        return QString::fromUtf8(Buffer, static_cast<qsizetype>(Size));
    }
    std::FILE* File = nullptr;
    char* Buffer = nullptr;
    size_t Size = 0;
};

} // namespace

// Yes in either language and any case, with spaces around it, counts as yes; a no, an empty line,
// end of input or any further word counts as no.
TEST(ConsoleNotifier, ConfirmTakesYesOnlyWhenSaid) {
    const struct {
        const char* input;
        bool yes;
    } cases[] = {{"д\n", true},  {"Да\n", true}, {"y\n", true}, {"YES\n", true}, {"  д  \n", true},
                 {"н\n", false}, {"n\n", false}, {"\n", false}, {"", false},     {"нет д\n", false}};
    for (const auto& c : cases) {
        // A zero-sized memory file may fail to open, so empty input becomes one space that is read
        // away at once, leaving the notifier at end of input.
        TMemFile in(c.input[0] ? c.input : " ");
        if (!c.input[0]) // end of input at once
            std::fgetc(in.File);
        TMemFile err;
        TConsoleNotifier notifier(err.File, in.File);
        EXPECT_EQ(notifier.Confirm(QStringLiteral("Продолжить?")), c.yes) << c.input;
        // Only the start of the output is checked, so whatever the notifier writes after the
        // prompt does not matter.
        EXPECT_TRUE(err.Text().startsWith(QStringLiteral("Продолжить? [д/Н]: "))) << c.input;
    }
}

// A memory file is no terminal, so the status line is dropped while the message is written whole
// with one line break.
TEST(ConsoleNotifier, MessagesGoOutWholeAndStatusOnlyToATerminal) {
    TMemFile err;
    TConsoleNotifier notifier(err.File, stdin);
    EXPECT_FALSE(notifier.ShowsStatus());
    notifier.Status(QStringLiteral("Чтение"), 50);
    notifier.ShowMessage(QStringLiteral("Сокет не подключен"));
    EXPECT_EQ(err.Text(), QStringLiteral("Сокет не подключен\n"));
}

// Given the yes option, ConfirmContinue agrees without writing the question; without it the
// question is asked and the typed no is taken.
TEST(CliCommands, DestructiveCommandsAskUnlessTold) {
    TRecordingNotifier serviceNotes;
    TTvRROInit service(serviceNotes);
    for (bool yes : {false, true}) {
        TCliOptions options;
        if (yes)
            options.Add(cliopt::Yes);
        TMemFile in("н\n");
        TMemFile err;
        TConsoleNotifier notifier(err.File, in.File);
        TCliContext context{options, service, notifier};
        EXPECT_EQ(context.ConfirmContinue(), yes);
        EXPECT_EQ(err.Text().contains(QStringLiteral("Продолжить?")), !yes);
    }
    // Every command has a name, a summary and a runner, and names are unique.
    QStringList names;
    for (const TCliCommand& c : CliCommands()) {
        EXPECT_FALSE(c.Name.isEmpty());
        EXPECT_FALSE(c.Summary.isEmpty());
        EXPECT_TRUE(bool(c.Run));
        EXPECT_FALSE(names.contains(c.Name));
        EXPECT_EQ(FindCliCommand(c.Name), &c);
        names << c.Name;
    }
    EXPECT_EQ(FindCliCommand(QStringLiteral("nope")), nullptr);
}
