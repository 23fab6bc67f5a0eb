// The simulated register's named settings as the register class sees them: which names and
// indexes it answers, what it stores and what it refuses; and the program's --param.
#include "ParamsFixture.h"

#include "SimFault.h"
#include "SimParams.h"
#include "Talvora25Ecr.h"

#include <QProcess>

// Works through every setting the simulator's spec table lists, then through a table of writes and
// refusals that run in order against the same simulator.
TEST_F(ParamsTest, SimulatorAnswersEveryNameAndIndexItKeeps) {
    TTalvora25Ecr& ecr = *FService.Ecr();
    // Every element answers, the empty ones too.
    for (const regsim::TSimParamSpec& setting : regsim::SimParamSpecs()) {
        // -1 means the setting takes no index: it goes out as an empty index argument and is
        // handed to SimParamKey unchanged to build the lookup key.
        QList<int> indexes{-1};
        // A setting with Count 3 is instead asked at indexes 0, 1 and 2, and never without an
        // index.
        if (setting.Count > 0) {
            indexes.clear();
            for (int i = 0; i < setting.Count; ++i)
                indexes << i;
        }
        for (int i : indexes) {
            SCOPED_TRACE(regsim::SimParamKey(setting.Name, i).toStdString());
            QByteArray answer;
            // An empty value makes the command a read, so the answer must be the value the
            // simulator already holds.
            EXPECT_EQ(ecr.SendCommand255(setting.Name, i < 0 ? QByteArray() : QByteArray::number(i), {}, answer), 0);
            EXPECT_EQ(answer, FSim.Parameter(regsim::SimParamKey(setting.Name, i)));
        }
    }

    const QByteArray long33(33, 'x');
    const struct {
        const char* name;
        QByteArray param, index, value;
        int result;
        QByteArray key, stored; // what the simulator holds afterwards under key
    } cases[] = {
        {"line stored under name and index", "Header", "4", "Line 5", 0, "Header4", "Line 5"},
        {"read gives the stored value", "Header", "4", "", 0, "Header4", "Line 5"},
        {"plain setting", "LAN_IP", "", "192.0.2.99", 0, "LAN_IP", "192.0.2.99"},
        {"index beyond the list", "Footer", "10", "x", 6, "Footer10", ""},
        {"list without an index", "APN", "", "x", 6, "APN", ""},
        {"plain setting with an index", "SimPin", "0", "1", 6, "SimPin0", ""},
        {"index that is not a number", "Header", "+9", "x", 6, "Header9", ""},
        {"line longer than the register prints", "Header", "5", long33, 6, "Header5", ""},
        {"unknown name", "NoSuch", "", "x", 6, "NoSuch", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray answer;
        EXPECT_EQ(ecr.SendCommand255(c.param, c.index, c.value, answer), c.result);
        // Every refused case here returns 6, and the class keeps -12001 as the register's error
        // code for the caller.
        if (c.result == 6) {
            EXPECT_EQ(ecr.LastCashErrorCode(), QByteArray("-12001"));
        }
        EXPECT_EQ(FSim.Parameter(c.key), c.stored);
    }
}

// Runs the simulator as a program of its own and checks, through the service layer, that values
// given with --param are what a client reads back.
TEST(SimParamsProgram, ProgramTakesStartingValues) {
    QProcess program;
    program.start(QStringLiteral(TZ_REGSIM_PROGRAM),
                  {"--port", "0", "--param", "Header3=Каса №1", "--param", "APN0=", "--param", "LAN_IP=192.0.2.44"});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForReadyRead(5000));
    // Port 0 leaves the choice of port to the system, so the first output line, "PORT " followed
    // by the number, is the only way to learn it.
    const QByteArray line = program.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.constData();
    {
        TRecordingNotifier notes;
        TTvRROInit service(notes);
        service.SetIPAdress(QStringLiteral("127.0.0.1"));
        service.SetPort(QString::fromLatin1(line.mid(5)));
        ASSERT_TRUE(service.Connect());
        const THeaderHooterReadResult lines = service.ReadHeaderHooter();
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines.Header.value(3), QStringLiteral("Каса №1"));
        const TParamLinesResult net = service.ReadModemAndLANParams();
        ASSERT_TRUE(net);
        // APN0 was given an empty value, so no line for it may appear.
        EXPECT_FALSE(net.Lines.join(u' ').contains(QStringLiteral("APN0=")));
        EXPECT_TRUE(net.Lines.contains(QStringLiteral("LAN_IP=192.0.2.44")));
        service.Disconnect();
    }
    program.terminate(); // SIGTERM to this process only
    EXPECT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(ParamsTest, AValueKeepsALeadingPOnlyTheAnswerMarkerGoes) {
    const struct {
        QByteArray payload;
        QByteArray value;
    } cases[] = {
        {"P\tPIZZA\t", "PIZZA"}, {"P\t PP \t\r\n", "PP"}, {"P\t\t", ""}, {"P", ""},
        {"PIZZA", "IZZA"}, // without the marker the first "P" is taken for it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        // Each fault gives command 255 the raw payload as its answer. The leading "P" and tab are
        // taken off as the marker, spaces and CR LF around the value are trimmed, and a "P" inside
        // the value stays.
        FSim.AddFault(regsim::TSimFault::WithAnswer(regsim::TSimAnswer{0, c.payload}).ForCommand(255));
        QByteArray answer;
        EXPECT_EQ(FService.Ecr()->SendCommand255("Header", "0", {}, answer), 0);
        EXPECT_EQ(answer, c.value);
    }
}
