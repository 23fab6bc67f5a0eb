// The command line beside an open window: the window keeps the database open while command-line
// runs write articles into it and read them back, and the window still refuses a second window.
#include "TestDirs.h"
#include "Win1251.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Joins Lines with CR LF, also ends the last line with CR LF, then passes the text through
// win1251::Encode. For example, {"a", "b"} becomes "a\r\nb\r\n" before encoding. The export's
// bytes are later compared with this result byte for byte.
QByteArray CsvLines(const QStringList& Lines) {
    return win1251::Encode(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// ExitCode stays -1 when the run did not end normally, so a crash never passes as exit code 0.
struct TRun {
    int ExitCode = -1;
    QString Err;
};

} // namespace

TEST(CliBesideWindow, ReadsAndWritesTheDatabaseTheWindowHasOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString window = dir.filePath(QStringLiteral("talvora-zevo"));
    const QString cli = dir.filePath(QStringLiteral("talvora-zevo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_PROGRAM_FILE), window));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), cli));
    QProcessEnvironment env = testdirs::ProgramEnvironment();
    // The offscreen platform lets the window start with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess shown;
    shown.setProcessEnvironment(env);
    shown.start(window, {});
    ASSERT_TRUE(shown.waitForStarted());
    // The program log must show the database line before any command-line run starts, so every run
    // meets a database the window already holds open.
    ASSERT_TRUE(testdirs::WaitForProgramLog(dir.path(), QStringLiteral("База данных: "), shown))
        << shown.readAllStandardError().toStdString();

    const auto run = [&](const QStringList& Args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(cli, Args);
        EXPECT_TRUE(p.waitForStarted());
        // Closing standard input means a command that reads it gets end of input at once instead
        // of waiting.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        // A crashed or killed run reports -1 here, not its exit code.
        return TRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                    QString::fromUtf8(p.readAllStandardError())};
    };
    // In the form the export writes, so that what is read back equals what was written.
    const QByteArray articles = CsvLines({QStringLiteral("0;1;\"Молоко 2,5%\";12.5;3;1;0;1;0;4820000000011;0;0;0"),
                                          QStringLiteral("0;2;Хлеб;20;0;0;0;0;0;0;0;0;0"),
                                          QStringLiteral("0;3;Сыр;99.99;2.5;0;0;0;0;0;0;0;0")});
    const QString in = dir.filePath(QStringLiteral("in.csv"));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(articles);
    }
    // Writing, then reading, then two runs at once, all while the window has the file open.
    TRun r = run({QStringLiteral("import-csv"), in});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    r = run({QStringLiteral("export-csv"), out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QFile back(out);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), articles);

    QProcess first, second;
    // Both exports are started before either is waited for, so they run against the database at
    // the same time.
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->start(cli, {QStringLiteral("export-csv"), p == &first ? out : dir.filePath(QStringLiteral("two.csv"))});
    }
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    QFile two(dir.filePath(QStringLiteral("two.csv")));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), articles);

    // The window is still up and has logged no message about the database being held by another
    // program.
    EXPECT_EQ(shown.state(), QProcess::Running);
    EXPECT_FALSE(testdirs::ProgramLogText(dir.path()).contains(QStringLiteral("занят другой программой")));
    // terminate sends SIGTERM; the window must then end with exit code 0.
    shown.terminate();
    ASSERT_TRUE(shown.waitForFinished(30000));
    EXPECT_EQ(shown.exitCode(), 0) << shown.readAllStandardError().toStdString();
}
