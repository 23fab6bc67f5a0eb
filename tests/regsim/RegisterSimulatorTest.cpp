// The simulated register served over loopback to a plain blocking client, and the program.
#include "RegisterSimulator.h"
#include "Win1251.h"

#include <QDate>
#include <QProcess>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace regsim;

namespace {

// Spaces are removed before decoding, so expected packets can be written as readable byte groups
// such as "05 05 01 00 01 00".
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A blocking loopback client that reads answers by their length byte.
class TPlainClient {
public:
    // The two-second receive limit makes a missing or short answer end recv with a failure instead
    // of blocking the test. The connect result is stored rather than asserted, so each test checks
    // it through Connected.
    explicit TPlainClient(uint16_t port) {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{2, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TPlainClient() { ::close(FFd); }
    bool Connected() const { return FConnected; }
    // The request is the length byte, then cset, cop, a zero, logn and a zero, then the payload.
    // The length is 5 plus the payload size, so it counts every byte after itself: an empty
    // payload for cset 5, cop 1, logn 1 gives the six bytes 05 05 01 00 01 00. MSG_NOSIGNAL makes
    // a write to a closed line return an error instead of raising SIGPIPE.
    QByteArray Exchange(uint8_t cset, uint8_t cop, uint8_t logn, const QByteArray& payload) {
        QByteArray packet;
        packet.append(static_cast<char>(5 + payload.size()));
        packet.append(static_cast<char>(cset));
        packet.append(static_cast<char>(cop));
        packet.append('\0');
        packet.append(static_cast<char>(logn));
        packet.append('\0');
        packet.append(payload);
        if (::send(FFd, packet.constData(), packet.size(), MSG_NOSIGNAL) != packet.size())
            return "send failed";
        return ReadAnswer();
    }
    // Reads one answer by its length byte, with MSG_WAITALL so pieces that arrive apart are joined
    // into one answer. End of stream or timeout before the length byte gives an empty array. A
    // stream that ends inside the body gives the length byte followed by "<cut>".
    QByteArray ReadAnswer() {
        char length = 0;
        if (::recv(FFd, &length, 1, MSG_WAITALL) != 1)
            return QByteArray();
        // The cast keeps lengths from 128 to 255 positive where char is signed.
        QByteArray rest(static_cast<uint8_t>(length), '\0');
        if (::recv(FFd, rest.data(), rest.size(), MSG_WAITALL) != rest.size())
            return QByteArray(1, length) + "<cut>";
        return QByteArray(1, length) + rest;
    }

private:
    int FFd = -1;
    bool FConnected = false;
};

} // namespace

TEST(RegisterSimulator, AnswersSetsParametersAndCommands) {
    TRegisterSimulator sim;
    sim.SetSerial(QString::fromUtf8("ЗВ12345678"));
    ASSERT_TRUE(sim.Start(0));
    ASSERT_NE(sim.Port(), 0);
    TPlainClient client(sim.Port());
    ASSERT_TRUE(client.Connected());

    // A command outside an open set is refused.
    EXPECT_EQ(client.Exchange(5, 17, 1, "80\t"), Hex("05 05 11 00 01 0E"));
    EXPECT_EQ(client.Exchange(5, 1, 1, ""), Hex("05 05 01 00 01 00"));
    // Length 0x0E is 14: the 5 header bytes plus the 9 bytes of "0\t0\t1\t0\t0".
    EXPECT_EQ(client.Exchange(255, 1, 1, ""), Hex("0E FF 01 00 01 00") + "0\t0\t1\t0\t0");
    // The serial goes out in Windows-1251, one byte per letter. "P\t", 10 bytes and a tab make 13;
    // with the 5 header bytes that is 0x12.
    EXPECT_EQ(client.Exchange(5, 17, 1, "255\tIDnumber\t\t\t"),
              Hex("12 05 11 00 01 00") + "P\t" + win1251::Encode(QString::fromUtf8("ЗВ12345678")) + "\t");
    // The write is refused with -12001. The text is 27 bytes in Windows-1251, so 9 + 27 + 1 + 5 =
    // 42 = 0x2A.
    EXPECT_EQ(client.Exchange(5, 17, 1, "255\tSlogan\t\tx\t"),
              Hex("2A 05 11 00 01 00") + "F\t-12001\t" +
                  win1251::Encode(QString::fromUtf8("Ошибка в параметрах команды")) + "\t");
    // WithState edits the simulator's state directly. Once the parameter is there, the write below
    // is accepted and Parameter reads back the new value.
    sim.WithState([](TSimState& state) { state.Parameters.insert("Slogan", "old"); });
    EXPECT_EQ(client.Exchange(5, 17, 1, "255\tSlogan\t\tnew\t"), Hex("07 05 11 00 01 00") + "P\t");
    EXPECT_EQ(sim.Parameter("Slogan"), "new");
    EXPECT_EQ(client.Exchange(5, 17, 1, "80\t1000\t100\t"), Hex("07 05 11 00 01 00") + "P\t");
    // An unknown command number is answered with a header error: last header byte 13 (0x0D) and
    // "E0001" as the body.
    EXPECT_EQ(client.Exchange(5, 17, 1, "99\t"), Hex("0A 05 11 00 01 0D") + "E0001");
    // The answer echoes the request's logn 2 in its fifth byte.
    EXPECT_EQ(client.Exchange(5, 2, 2, ""), Hex("05 05 02 00 02 00"));
    // Each of the nine exchanges, refused ones included, is logged once as a request and once as
    // an answer.
    EXPECT_EQ(sim.Requests().size(), 9);
    EXPECT_EQ(sim.Answers().size(), 9);
}

TEST(RegisterSimulator, HandlersAreChosenByTheLongestDataPrefix) {
    TRegisterSimulator sim;
    // Open-set checking is off, so commands need no cop 1 first.
    sim.SetRequireOpenSet(false);
    // The three handlers for command 201 are keyed by the start of the data after the command
    // number. The empty prefix catches whatever no longer prefix matches.
    sim.SetHandler(201, "", [](const TSimRequest&, TSimState&) { return TSimAnswer::Data({"any"}); });
    sim.SetHandler(201, "R\t",
                   [](const TSimRequest& r, TSimState&) { return TSimAnswer::Data({r.Fields().value(1)}); });
    sim.SetHandler(201, "D\tA", [](const TSimRequest&, TSimState&) { return TSimAnswer::Failure(-3004, "z"); });
    ASSERT_TRUE(sim.Start(0));
    TPlainClient client(sim.Port());
    // mid(6) drops the length byte and the five header bytes. "R\t42\t" picks the "R\t" handler,
    // which echoes field 1.
    EXPECT_EQ(client.Exchange(5, 17, 1, "201\tR\t42\t").mid(6), "P\t42\t");
    EXPECT_EQ(client.Exchange(5, 17, 1, "201\tD\tA\t\t").mid(6), "F\t-3004\tz\t");
    // "N\t" matches neither "R\t" nor "D\tA", so the empty-prefix handler answers.
    EXPECT_EQ(client.Exchange(5, 17, 1, "201\tN\t").mid(6), "P\tany\t");
}

TEST(RegisterSimulator, ScriptedFaultsApplyToMatchingRequestsOnly) {
    TRegisterSimulator sim;
    sim.SetRequireOpenSet(false);
    // The header fault applies only to command 80 and only twice. The segmented fault hits any
    // request with cop 2, and the cut hits command 255.
    sim.AddFault(TSimFault::HeaderError(13, "E0106").ForCommand(80).Times(2));
    sim.AddFault(TSimFault::Segmented({1, 2}, 5).ForCop(2));
    sim.AddFault(TSimFault::CutAndClose(3).ForCommand(255));
    ASSERT_TRUE(sim.Start(0));
    TPlainClient client(sim.Port());
    EXPECT_EQ(client.Exchange(5, 17, 1, "80\t"), Hex("0A 05 11 00 01 0D") + "E0106");
    // Cop 1 carries no command 80, so the header fault is neither applied nor used up here.
    EXPECT_EQ(client.Exchange(5, 1, 1, ""), Hex("05 05 01 00 01 00"));
    EXPECT_EQ(client.Exchange(5, 17, 1, "80\t"), Hex("0A 05 11 00 01 0D") + "E0106");
    // The third command-80 request finds the fault spent after two uses and gets the normal
    // answer.
    EXPECT_EQ(client.Exchange(5, 17, 1, "80\t"), Hex("07 05 11 00 01 00") + "P\t");
    EXPECT_EQ(client.Exchange(5, 2, 2, ""), Hex("05 05 02 00 02 00")); // arrives in pieces, whole
    // The length byte 0x12 arrives but the line closes before the body, so ReadAnswer reports
    // "<cut>".
    EXPECT_EQ(client.Exchange(5, 17, 1, "255\tIDnumber\t\t\t"), Hex("12") + "<cut>");
    // Gives the simulator up to 2000 ms to register the closed connection on its side.
    EXPECT_TRUE(sim.WaitFor([&] { return !sim.ClientConnected(); }, 2000));
}

TEST(RegisterSimulator, ClosesAfterTheGivenNumberOfRequests) {
    TRegisterSimulator sim;
    // After two answered requests the simulator closes the connection. The inner block destroys
    // the client before a new one connects.
    sim.SetCloseAfterPackets(2);
    ASSERT_TRUE(sim.Start(0));
    {
        TPlainClient client(sim.Port());
        EXPECT_EQ(client.Exchange(5, 1, 1, ""), Hex("05 05 01 00 01 00"));
        EXPECT_EQ(client.Exchange(5, 2, 1, ""), Hex("05 05 02 00 01 00"));
        // The third read finds end of stream, so ReadAnswer returns an empty array.
        EXPECT_EQ(client.ReadAnswer(), QByteArray()); // end of stream
    }
    TPlainClient again(sim.Port());
    EXPECT_EQ(again.Exchange(5, 1, 1, ""), Hex("05 05 01 00 01 00"));
    // The second client counts as a new connection, so the simulator accepts again after closing.
    EXPECT_TRUE(sim.WaitFor([&] { return sim.Connections() == 2; }, 2000));
}

TEST(RegisterSimulator, ProgramReportsItsPortAndServes) {
    QProcess program;
    // Port 0 lets the program pick a free port. The program reports it as its first output line
    // "PORT <number>", which is parsed below.
    program.start(QStringLiteral(TZ_REGSIM_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0"),
                                                      QStringLiteral("--serial"), QStringLiteral("AB12345678")});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForReadyRead(5000));
    const QByteArray line = program.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.constData();
    const uint16_t port = static_cast<uint16_t>(line.mid(5).toUInt());
    {
        TPlainClient client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Exchange(5, 1, 1, ""), Hex("05 05 01 00 01 00"));
        EXPECT_EQ(client.Exchange(5, 17, 1, "255\tIDnumber\t\t\t").mid(6), "P\tAB12345678\t");
    }
    // An exit code of 0 shows the program ends normally on SIGTERM.
    program.terminate(); // SIGTERM to this process only
    EXPECT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(RegisterSimulator, ProgramServesAGeneratedJournalOfTheLastDays) {
    QProcess program;
    program.start(QStringLiteral(TZ_REGSIM_PROGRAM), {QStringLiteral("--journal-days"), QStringLiteral("3"),
                                                      QStringLiteral("--journal-docs"), QStringLiteral("5")});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForReadyRead(5000));
    const QByteArray line = program.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.constData();
    {
        TPlainClient client(static_cast<uint16_t>(line.mid(5).toUInt()));
        ASSERT_TRUE(client.Connected());
        client.Exchange(5, 1, 1, "");
        // Five receipts and a Z report a day, the last day today.
        const QByteArray today = QDate::currentDate().toString(QStringLiteral("dd-MM-yy")).toLatin1();
        const QByteArray found = client.Exchange(5, 17, 1, "124\t" + today + " 00:00:00\t" + today + " 23:59:59\t");
        // Three days of six documents each make 18. Today's are the last six, so fields 3 and 4 of
        // the answer are 13 and 18.
        EXPECT_EQ(found.mid(6).split('\t').mid(3, 2), (QList<QByteArray>{"13", "18"})) << found.constData();
        // Document 18 is found, and its answer starts with its number and today's date.
        const QByteArray header = client.Exchange(5, 17, 1, "125\t0\t18\t").mid(6);
        EXPECT_TRUE(header.startsWith("P\t18\t" + today)) << header.constData();
        EXPECT_TRUE(client.Exchange(5, 17, 1, "125\t2\t\t").mid(6).startsWith("P\t"));
        // Number 19 is past the last document, so the read fails with -5000.
        EXPECT_EQ(client.Exchange(5, 17, 1, "125\t0\t19\t").mid(6).left(8), QByteArray("F\t-5000\t"));
    }
    program.terminate(); // SIGTERM to this process only
    EXPECT_TRUE(program.waitForFinished(5000));
}
