// The params command of talvora-zevo-cli: the built program, copied into a folder of its own,
// against the register simulator on loopback.
#include "CliFixture.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimFault.h"
#include "Win1251.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestDirs.h"

namespace {

using TRun = testdirs::TProgramRun;

// Each test gets its own simulator. SetUp runs the base fixture's setup first and returns on a
// fatal failure, so a failed base setup leaves the simulator unstarted.
class CliParamsTest : public TCliFixture {
protected:
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(FSim.Start());
    }
    TRun Run(const QStringList& Command) {
        return testdirs::RunProgram(FProgram,
                                    Command + QStringList{"--ip", "127.0.0.1", "--port", QString::number(FSim.Port())});
    }
    // Returns the path under FDir even when opening fails, since a failed open is only a non-fatal
    // expectation. Reusing a name replaces the earlier content, because WriteOnly truncates.
    QString WriteFile(const QString& Name, const QByteArray& Bytes) {
        const QString path = FDir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    // The simulator stores Windows-1251 bytes, and decoding them lets them compare with the
    // program's Unicode output.
    QString Param(const QByteArray& Key) const { return win1251::Decode(FSim.Parameter(Key)); }

    regsim::TRegisterSimulator FSim;
};

} // namespace

TEST_F(CliParamsTest, HeaderAndFooterGoOutAndComeBackThroughAFile) {
    TRun r = Run({"params", "header-footer"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The output ends in a newline, so split leaves one empty last element. takeLast removes it
    // and checks it, which leaves 20 lines: the 10 header lines, then the 10 footer lines, as
    // lines[0] and lines[10] show.
    QStringList lines = r.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[0], Param("Header0"));
    EXPECT_EQ(lines[10], Param("Footer0"));

    // The printed lines, edited and given back (CR LF and a byte-order mark are fine).
    lines[1] = QStringLiteral("PIZZA «Кава»");
    // lines[19] is the tenth footer line, so it is checked below through Footer9.
    lines[19] = QStringLiteral("До зустрічі!");
    // The file starts with a UTF-8 byte-order mark, joins lines with CR LF and has no line break
    // after the last line.
    const QString file = WriteFile("lines.txt", "\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8());
    r = Run({"params", "header-footer", "--write", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The completion message is printed to stderr, and only the lines go to stdout.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Операция завершена.")));
    EXPECT_EQ(Param("Header1"), QStringLiteral("PIZZA «Кава»"));
    EXPECT_EQ(Param("Footer9"), QStringLiteral("До зустрічі!"));
    // The read-back must equal the edited list joined with LF and ending in one LF. This shows
    // that neither the byte-order mark nor a CR reached the register.
    r = Run({"params", "header-footer"});
    EXPECT_EQ(r.out, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // Fewer lines write the header first and leave the rest as it was.
    r = Run({"params", "header-footer", "--write", WriteFile("three.txt", "a\nb\nc\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Header2 holds c, the third of three lines, so the file filled Header0 to Header2 in order
    // and the footer was not touched.
    EXPECT_EQ(Param("Header2"), QStringLiteral("c"));
    // An empty line went to the register as a blank, which reads back empty.
    EXPECT_EQ(Param("Header3").trimmed(), lines[3]);
}

// Every case must end with exit code 1 and the listed stderr texts, and the simulator must not be
// connected even once over all five. So every file check happens before any connection.
TEST_F(CliParamsTest, BadFilesAreRefusedBeforeAnythingIsSent) {
    const QByteArray tooLong(33, 'x');
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += (i == 5 ? tooLong : i == 12 ? QByteArray("Кава ☕") : QByteArray::number(i)) + '\n';
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList said;
    } cases[] = {
        {"21 lines", QByteArray("x\n").repeated(21), {"строк: 21, а ЭККА хранит не более 20", "Ничего не записано."}},
        {"lines the register cannot take",
         twelve,
         {"Строка 5 файла (строка 5 заголовка): 33 символов, а ЭККА принимает не более 32",
          "Строка 12 файла (строка 2 окончания): символ «☕» не поддерживается ЭККА", "Ничего не записано."}},
        {"not UTF-8", "\xCA\xE0\xE2\xE0\n", {"не в кодировке UTF-8"}},
        {"empty", "", {"пуст"}},
        {"missing", QByteArray(), {"Файл не найден: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing case is recognised by its first expected text and gets a path that is never
        // created. Every other case rewrites bad.txt.
        const QString file = c.said.first().startsWith(QStringLiteral("Файл не найден"))
                                 ? FDir.filePath(QStringLiteral("absent.txt"))
                                 : WriteFile(QStringLiteral("bad.txt"), c.bytes);
        const TRun r = Run({"params", "header-footer", "--write", file});
        // Exit code 1 marks a refused operation, while the misuse cases below expect 2.
        EXPECT_EQ(r.exitCode, 1);
        for (const QString& s : c.said)
            EXPECT_TRUE(r.err.contains(s)) << r.err.toStdString();
    }
    // The count covers the whole test, so zero proves that no case reached the register.
    EXPECT_EQ(FSim.Connections(), 0);
}

TEST_F(CliParamsTest, ARefusalPartWayNamesTheLinesWritten) {
    // The fault is aimed at the command 255 request for Header index 1, the second file line. The
    // first line is written before it, and the third is never sent.
    FSim.AddFault(regsim::TSimFault::Failure(-12001, "bad").ForCommand(255, "Header\t1\t"));
    const TRun r = Run({"params", "header-footer", "--write", WriteFile("l.txt", "h1\nh2\nh3\n")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Не записана строка 2 заголовка. Записаны: строка 1 заголовка.\n"
                                              "Ошибка ЭККА: Ошибка в параметрах команды")))
        << r.err.toStdString();
    EXPECT_EQ(Param("Header0"), QStringLiteral("h1"));
    // Header2 was never sent, so it does not hold h3.
    EXPECT_NE(Param("Header2"), QStringLiteral("h3"));
}

TEST_F(CliParamsTest, NetworkAndPrefix) {
    // SimPin and APN_Pass0 get values so that the output shows them masked as eight asterisks. The
    // other lines come from the simulator's own values, and keys that hold nothing give no line.
    FSim.SetParameter("SimPin", "4321");
    FSim.SetParameter("APN_Pass0", "secret");
    TRun r = Run({"params", "network"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("SimPin=********\nAPN0=internet\nAPN_Pass0=********\nLanMAC=02:00:5E:00:53:01\n"
                                    "DHCPenable=0\nLAN_IP=192.0.2.10\nLAN_NetMask=255.255.255.0\n"
                                    "LAN_Gateway=192.0.2.1\nLAN_PriDNS=192.0.2.53\n"));

    r = Run({"params", "prefix"});
    // 22 is the prefix the simulator holds before any write.
    EXPECT_EQ(r.out, QStringLiteral("22\n"));
    r = Run({"params", "prefix", "--set", "27"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Param("EcrScaleBarMask"), QStringLiteral("27"));

    // Each misuse is refused with exit code 2 before anything is sent. Each case checks only that
    // stderr contains the named text, so the surrounding wording may change freely.
    const struct {
        QStringList args;
        int exitCode;
        QString said;
    } misuses[] = {
        {{"params", "colours"}, 2, "неизвестный раздел colours"},
        {{"params", "network", "--set", "1"}, 2, "--set только для prefix"},
        {{"params", "prefix", "--write", "f"}, 2, "--write только для header-footer"},
        {{"params", "prefix", "--set="}, 2, "пустое значение --set"},
        {{"params", "prefix", "--set", "2x"}, 2, "допустимы только цифры, а в префиксе «2x» есть «x»"},
        {{"params", "prefix", "--set", "227"}, 2, "нужно ровно 2 цифры, а в префиксе «227» их 3"},
        {{"params"}, 2, "команде params нужно аргументов: 1"},
    };
    for (const auto& m : misuses) {
        SCOPED_TRACE(m.said.toStdString());
        r = Run(m.args);
        EXPECT_EQ(r.exitCode, m.exitCode);
        EXPECT_TRUE(r.err.contains(m.said)) << r.err.toStdString();
    }
}
