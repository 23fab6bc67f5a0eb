// Packets and answers against the simulated register: the bytes on the wire, the answer
// conventions, scripted faults and malformed answers.
#include "EcrErrors.h"
#include "EcrFixture.h"
#include "Win1251.h"

#include <QList>

using regsim::TSimAnswer;
using regsim::TSimFault;

namespace {
// Ten characters, two of them Cyrillic, which travel as single win1251 bytes; the wrong-length
// test shows that nine characters are not accepted.
const QString CyrillicSerial = QString::fromUtf8("ЗВ12345678");
}

// Compares the whole exchange of one GetSerial in both directions: three requests and three
// answers, with the command in the middle between the packets the class sends before and after it.
TEST_F(EcrTest, SerialNumberExchangeByteForByteBothWays) {
    Sim.SetSerial(CyrillicSerial);
    ASSERT_EQ(ConnectToSim(), 0);
    QString serial;
    ASSERT_EQ(Ecr->GetSerial(serial), 0);
    EXPECT_EQ(serial, CyrillicSerial);

    const QList<QByteArray> requests = {
        Hex("05 05 01 00 01 00"),
        Hex("14 05 11 00 01 00 32 35 35 09 49 44 6E 75 6D 62 65 72 09 09 09"),
        Hex("05 05 02 00 02 00"),
    };
    EXPECT_EQ(Sim.Requests(), requests);

    const QByteArray serialAnswer = Hex("12 05 11 00 01 00 50 09 C7 C2 31 32 33 34 35 36 37 38 09");
    const QList<QByteArray> answers = {Hex("05 05 01 00 01 00"), serialAnswer, Hex("05 05 02 00 02 00")};
    EXPECT_EQ(Sim.Answers(), answers);
    // What the register class saw arrive, in its hexadecimal debug view.
    QStringList seen;
    // Lines marked "-> " are what the class received; mid(3) drops that marker and leaves the hex
    // text.
    for (const QString& line : Debug.Matching(QStringLiteral("-> ")))
        seen.append(TDebugLines::TextOf(line).mid(3));
    EXPECT_TRUE(seen.contains(QStringLiteral("05 05 01 00 01 00")));
    EXPECT_TRUE(seen.contains(QStringLiteral("12 05 11 00 01 00 50 09 C7 C2 31 32 33 34 35 36 37 38 09")));
    EXPECT_TRUE(seen.contains(QStringLiteral("05 05 02 00 02 00")));
    EXPECT_EQ(Ecr->LastCashError(), 0);
}

TEST_F(EcrTest, AnswerConventions) {
    struct Case {
        const char* name;
        TSimAnswer answer;
        int32_t result;
        QByteArray a;
        QByteArray code;
        QString text;
        QList<QByteArray> fields;
    };
    const QByteArray cyrillic = win1251::Encode(QString::fromUtf8("Молоко"));
    // A body led by "P" and a tab is data: it is split on tabs, keeping empty fields and dropping
    // the closing tab or CR LF, and a zero byte reads as "#0". An "F" answer keeps its whole text
    // with the code and text split out. A header E code becomes the code, an empty one "NONE", and
    // any other header error leaves both empty. A lone "D" counts as data.
    const QList<Case> cases = {
        {"data", {0, "P\t12\t7\t"}, 0, "12\t7", "", "", {"12", "7"}},
        {"data with empty field", {0, "P\t12\t\t7\r\n"}, 0, "12\t\t7", "", "", {"12", "", "7"}},
        {"cyrillic data", {0, "P\t" + cyrillic + "\t"}, 0, cyrillic, "", "", {cyrillic}},
        {"zero byte", {0, QByteArray("P\tX\0Y\t", 6)}, 0, "X#0Y", "", "", {"X#0Y"}},
        {"failure", TSimAnswer::Failure(-3000, "text"), 6, "F\t-3000\ttext\t", "-3000", "text", {}},
        {"failure without closing tab", {0, "F\t-3000\ttext"}, 6, "F\t-3000\ttext", "-3000", "", {}},
        {"E code", TSimAnswer::HeaderError(13, "E0103"), 2, "E0103", "E0103", "", {}},
        {"empty E code", TSimAnswer::HeaderError(13), 2, "NONE", "NONE", "", {}},
        {"other header error", TSimAnswer::HeaderError(2), 2, "", "", "", {}},
        {"D", {0, "D"}, 0, "D", "D", "", {"D"}},
    };
    ASSERT_EQ(ConnectToSim(), 0);
    for (const Case& c : cases) {
        Sim.AddFault(TSimFault::WithAnswer(c.answer).ForCommand(80));
        // This is taken before each command, so a failed one can be shown to keep the fields of
        // the last successful answer.
        const QList<QByteArray> before = Ecr->DataFields();
        EXPECT_EQ(Ecr->SendCommand(80, "1\t2\t", true), c.result) << c.name;
        EXPECT_EQ(Ecr->LastDataStr(), c.a) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(Ecr->DataFields(), c.fields) << c.name;
        } else
            EXPECT_EQ(Ecr->DataFields(), before) << c.name; // a failed command leaves the fields
        // For result 2 the code is checked even when empty, so a header error without an E code
        // must not keep an older code.
        if (!c.code.isEmpty() || c.result == 2) {
            EXPECT_EQ(Ecr->LastCashErrorCode(), c.code) << c.name;
        }
        if (c.result == 6) {
            EXPECT_EQ(Ecr->LastCashErrorText(), c.text) << c.name;
        }
    }
}

// Header error 13 with E0106 gives result 2, and its message comes from the E code.
// GetLastErrorMessage(0) gives the success text whatever the last error was.
TEST_F(EcrTest, ErrorMessagesDescribeTheLastExchange) {
    ASSERT_EQ(ConnectToSim(), 0);
    Sim.AddFault(TSimFault::HeaderError(13, "E0106").ForCommand(80));
    EXPECT_EQ(Ecr->Sound(1000, 100), 2);
    EXPECT_EQ(Ecr->LastCashError(), 13);
    EXPECT_EQ(Ecr->GetLastErrorMessage(2), QString::fromUtf8("Ошибка ЭККА: Таблица артикулов переполнена"));
    EXPECT_EQ(Ecr->GetLastErrorMessage(0), QString::fromUtf8("Операция выполнена успешно"));
    // Even without the header error, a register error has a reason.
    EXPECT_EQ(Ecr->GetErrorMessage(2, -1, QString()),
              QString::fromUtf8("Ошибка ЭККА: ЭККА сообщил об ошибке без описания"));
    // The debug trace names both the header error and its E code.
    EXPECT_FALSE(Debug.Matching(QStringLiteral("WaitForDataBlock: Err = 13, ErrCode = E0106: ")).isEmpty());

    // A later failure answer replaces the earlier error: result 6 and the message for code -5000.
    Sim.AddFault(TSimFault::Failure(-5000, "x").ForCommand(80));
    EXPECT_EQ(Ecr->Sound(1000, 100), 6);
    EXPECT_EQ(Ecr->GetLastErrorMessage(6), QString::fromUtf8("Ошибка ЭККА: КСЕФ отсутствует за данный период"));
}

// Four calls make eight requests. Each of the two commands sits between a packet before it and one
// after it, and each on-line set call sends one packet.
TEST_F(EcrTest, CommandPackets) {
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray a;
    Ecr->SetCashLogNum(3);
    EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), 0);
    EXPECT_EQ(Ecr->Sound(1000, 200), 0);
    EXPECT_EQ(Ecr->CallOnLineSet(9, a), 0);
    EXPECT_EQ(Ecr->DisconnectOnLineSet(9, a), 0);
    const QList<QByteArray> requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 8);
    EXPECT_EQ(requests[1], Hex("08 05 11 00 01 00 38 30 09"));
    // Sound goes out as command 80 with its two arguments appended as tab-separated text.
    EXPECT_EQ(requests[4], QByteArray("\x11\x05\x11\x00\x01\x00", 6) + "80\t1000\t200\t");
    EXPECT_EQ(requests[6], Hex("05 09 01 00 03 00"));
    EXPECT_EQ(requests[7], Hex("05 09 02 00 03 00"));

    // Without waiting: sent, result 0 at once, and only the opening debug line.
    Debug.Clear();
    EXPECT_EQ(Ecr->SendCommand__(5, 1, 1, QByteArray(), a, false), 0);
    // The caller's lines only: the message loop may already be receiving the answer.
    const QStringList lines = Debug.Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(TDebugLines::TextOf(lines[0]), QStringLiteral("SendCommand__:  ..."));
    int callerLines = 0;
    for (const QString& line : lines)
        callerLines += TDebugLines::ThreadOf(line) == TDebugLines::ThreadOf(lines[0]) ? 1 : 0;
    EXPECT_EQ(callerLines, 1);
    // The packet sent without waiting is the ninth request; WaitFor polls up to 2000 ms for it.
    EXPECT_TRUE(Sim.WaitFor([&] { return Sim.Requests().size() == 9; }, 2000));
}

// With open sets not required, SendCommandQ sends the command as its only request. "P5\t" reads as
// "5", so the marker is removed even when no tab follows it.
TEST_F(EcrTest, QuickCommandWithoutSets) {
    Sim.SetRequireOpenSet(false);
    Sim.SetHandler(80, "7", [](const regsim::TSimRequest&, regsim::TSimState&) { return TSimAnswer{0, "P5\t"}; });
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray a;
    EXPECT_EQ(Ecr->SendCommandQ(80, "7", a, true), 0);
    EXPECT_EQ(a, "5");
    EXPECT_EQ(Ecr->LastDataStr(), "5");
    EXPECT_EQ(Sim.Requests(), QList<QByteArray>{Hex("09 05 11 00 01 00 38 30 09 37")});
}

TEST_F(EcrTest, OnLineStatusAndBlocks) {
    ASSERT_EQ(ConnectToSim(), 0);
    int32_t s1 = -1, s5 = -1, s9 = -1;
    // The status fields from the third on go to s5, s1 and s9 in that order, so "5", "7", "9" give
    // s5 5, s1 7 and s9 9.
    Sim.AddFault(TSimFault::WithAnswer({0, "0\t1\t5\t7\t9"}).ForCop(1));
    EXPECT_EQ(Ecr->GetOnLineStatus(s1, s5, s9), 0);
    EXPECT_EQ(s5, 5);
    EXPECT_EQ(s1, 7);
    EXPECT_EQ(s9, 9);
    EXPECT_EQ(Sim.Requests().last(), Hex("05 FF 01 00 01 00"));

    Sim.AddFault(TSimFault::WithAnswer({0, "0\t1\t5\t7"}).ForCop(1));
    // An answer with only four fields gives result 50; a field that is not a number throws.
    EXPECT_EQ(Ecr->GetOnLineStatus(s1, s5, s9), 50);
    Sim.AddFault(TSimFault::WithAnswer({0, "0\t1\tx\t7\t9"}).ForCop(1));
    EXPECT_THROW(Ecr->GetOnLineStatus(s1, s5, s9), EConvertError);

    // The simulator's own status follows the sets that are open.
    QByteArray a;
    // Once set 9 is called, the simulator's own status reports s9 as 1 and s5 as 0.
    EXPECT_EQ(Ecr->CallOnLineSet(9, a), 0);
    EXPECT_EQ(Ecr->GetOnLineStatus(s1, s5, s9), 0);
    EXPECT_EQ(s9, 1);
    EXPECT_EQ(s5, 0);

    T500PacketHeader header;
    QByteArray data;
    // Result 1 means no on-line block arrived. After the unsolicited packet the block is handed
    // out once with its header; Len 9 is the 4 payload bytes plus 5.
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 1);
    ASSERT_TRUE(Sim.SendUnsolicited(9, 1, 1, 0, "P\tX\t"));
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 0);
    EXPECT_EQ(header.CSet, 9);
    EXPECT_EQ(header.Len, 9);
    EXPECT_EQ(data, "P\tX\t");
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 1); // nothing left behind
    ASSERT_TRUE(Sim.SendUnsolicited(9, 1, 1, 13, QByteArray()));
    // Error byte 13 with no data gives result 2 and "NONE", as the empty E code does for commands.
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 2);
    EXPECT_EQ(data, "NONE");
}

TEST_F(EcrTest, SerialNumberOfTheWrongLength) {
    Sim.SetSerial(QStringLiteral("123456789"));
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 0);
    // A nine-character serial still returns 0, but with "#ERROR#" in place of the number.
    EXPECT_EQ(serial, "#ERROR#");
}

TEST_F(EcrTest, ScriptedFaults) {
    Sim.SetSerial(CyrillicSerial);
    Ecr->SetWaitTimeout(300);
    ASSERT_EQ(ConnectToSim(), 0);
    const QByteArray expected = win1251::Encode(CyrillicSerial);
    // This is the byte length of the serial answer in the byte-for-byte test, so {17} holds back
    // only its last two bytes.
    const int serialAnswerLength = 19;
    struct Case {
        const char* name;
        TSimFault fault;
        int32_t result;
    };
    // With a 300 ms timeout, an answer 100 ms late or split with pauses of 30 or 60 ms arrives in
    // time. A 700 ms pause, no answer, or 600 ms late gives result 1 and an empty serial.
    const QList<Case> cases = {
        {"late within the timeout", TSimFault::Late(100), 0},
        {"last two bytes later", TSimFault::Segmented({serialAnswerLength - 2}, 60), 0},
        {"length byte alone", TSimFault::Segmented({1, 5, 1}, 30), 0},
        {"rest later than the timeout", TSimFault::Segmented({3}, 700), 1},
        {"silence", TSimFault::Silence(), 1},
        {"late past the timeout", TSimFault::Late(600), 1},
    };
    for (const Case& c : cases) {
        TSimFault fault = c.fault;
        Sim.AddFault(fault.ForCommand(255, "IDnumber"));
        QByteArray serial;
        EXPECT_EQ(Ecr->GetSerial(serial), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(serial, expected) << c.name;
        } else {
            EXPECT_TRUE(serial.isEmpty()) << c.name;
        }
        // Let anything still on its way arrive before the next case.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.result == 0 ? 0 : 500));
    }
}

TEST_F(EcrTest, SetFailures) {
    ASSERT_EQ(ConnectToSim(), 0);
    // A failed open ends the command before it is sent.
    Sim.AddFault(TSimFault::HeaderError(4, QByteArray()).ForCop(1));
    QByteArray serial;
    // Only the packet before the command went out: its header error 4 stops the command with
    // result 2.
    EXPECT_EQ(Ecr->GetSerial(serial), 2);
    EXPECT_EQ(Sim.Requests().size(), 1);
    EXPECT_EQ(Ecr->GetLastErrorMessage(2), QString::fromUtf8("Ошибка ЭККА: ЭККА находится в состоянии SET"));
    // A failed close after the command is ignored.
    Sim.AddFault(TSimFault::HeaderError(14, QByteArray()).ForCop(2));
    // The error on the packet after the command leaves the result at 0. "TZ00000001" is the serial
    // the simulator gives here when no test sets one.
    EXPECT_EQ(Ecr->GetSerial(serial), 0);
    EXPECT_EQ(serial, "TZ00000001");
}

TEST_F(EcrTest, MalformedAnswersEndInAResultCode) {
    Ecr->SetWaitTimeout(300);
    ASSERT_EQ(ConnectToSim(), 0);
    struct Case {
        const char* name;
        QByteArray raw;
    };
    const QList<Case> cases = {
        {"too short for a header", Hex("03 05 11 00")},
        {"zero length byte", Hex("00")},
        {"length byte too large", Hex("14 05 11 00 01 00 50 09")},
        {"garbage", "garbage!"},
    };
    // Each raw answer ends the command with result 1 and empty data. The GetSerial after it shows
    // that the stray bytes were dropped and not read as part of the next answer.
    for (const Case& c : cases) {
        Sim.AddFault(TSimFault::RawBytes(c.raw).ForCommand(80));
        QByteArray a;
        EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), 1) << c.name;
        EXPECT_TRUE(a.isEmpty()) << c.name;
        // The next exchange is not disturbed by what was left.
        QByteArray serial;
        EXPECT_EQ(Ecr->GetSerial(serial), 0) << c.name;
        EXPECT_EQ(serial, "TZ00000001") << c.name;
    }
}

TEST_F(EcrTest, ConnectionClosedMidAnswer) {
    ASSERT_EQ(ConnectToSim(), 0);
    // The simulator closes the connection after 8 bytes of the answer. The command gives 1, and
    // once the socket is seen closed a new command gives 4.
    Sim.AddFault(TSimFault::CutAndClose(8).ForCommand(255));
    QByteArray serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 1);
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_TRUE(Eventually([&] { return !Ecr->SocketConnected(); }));
    EXPECT_EQ(Ecr->GetSerial(serial), 4);
}

TEST_F(EcrTest, NothingIsSentAfterThePeerClosed) {
    // The simulator closes the line after three packets, which is the whole of one GetSerial.
    Sim.SetCloseAfterPackets(3);
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray serial;
    ASSERT_EQ(Ecr->GetSerial(serial), 0);
    ASSERT_TRUE(Eventually([&] { return !Ecr->SocketConnected(); }));
    // BytesSent is read after the close, so the calls below can be shown to send nothing while
    // each returns 4.
    const int64_t sent = Ecr->WorkSocket()->BytesSent();
    EXPECT_EQ(Ecr->GetSerial(serial), 4);
    EXPECT_EQ(Ecr->Sound(100, 100), 4);
    QByteArray a;
    EXPECT_EQ(Ecr->SendCommand__(5, 1, 1, QByteArray(), a, true), 4);
    EXPECT_EQ(Ecr->WorkSocket()->BytesSent(), sent);
    // The register closed the line: the code stays, the words say what happened.
    EXPECT_EQ(Ecr->GetLastErrorMessage(4), QString::fromUtf8("Связь с ЭККА потеряна"));
    EXPECT_TRUE(Ecr->LinkLost());
    // Disconnect clears the lost-link state, so the same code 4 then reads as a plain unconnected
    // socket.
    Ecr->Disconnect();
    EXPECT_FALSE(Ecr->LinkLost());
    EXPECT_EQ(Ecr->GetLastErrorMessage(4), QString::fromUtf8("Сокет не подключен"));
}

// SendCommand puts "80" and a tab before the data, so 248 data bytes make a 251-byte payload and
// throw; SendCommand__ throws at 251 data bytes.
TEST_F(EcrTest, OverlongDataIsRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray a;
    EXPECT_THROW(Ecr->SendCommand(80, QByteArray(248, 'a'), a, true), std::out_of_range);
    EXPECT_THROW(Ecr->SendCommandQ(80, QByteArray(248, 'a'), a, true), std::out_of_range);
    EXPECT_THROW(Ecr->SendCommand__(5, 17, 1, QByteArray(251, 'a'), a, true), std::out_of_range);
    EXPECT_EQ(Ecr->WorkSocket()->BytesSent(), 0);
    // 250 bytes of payload still fit into one packet.
    EXPECT_EQ(Ecr->SendCommand(80, QByteArray(247, 'a'), a, true), 0);
    EXPECT_EQ(Sim.Requests().value(1).size(), 256);
    EXPECT_EQ(static_cast<uint8_t>(Sim.Requests().value(1).at(0)), 255);
}

TEST_F(EcrTest, LongRunOfSegmentedAnswers) {
    Sim.SetSerial(CyrillicSerial);
    // Times(-1) keeps the fault for every exchange, so each answer arrives in pieces of 1, 2, 3
    // and 7 bytes and then the rest.
    Sim.AddFault(TSimFault::Segmented({1, 2, 3, 7}, 0).Times(-1));
    Ecr->SetDebugConsoleProc(nullptr); // set while the message loop has nothing to report
    ASSERT_EQ(ConnectToSim(), 0);
    const QByteArray expected = win1251::Encode(CyrillicSerial);
    int good = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray serial;
        const int32_t r = Ecr->GetSerial(serial);
        if (r == 0 && serial == expected)
            ++good;
        else
            ADD_FAILURE() << "exchange " << i << ": result " << r << ", " << serial.toHex().constData();
    }
    EXPECT_EQ(good, 300);
    // Three requests per GetSerial: 300 × 3 = 900.
    EXPECT_EQ(Sim.Requests().size(), 900);
}

TEST_F(EcrTest, BytesAfterAWholeAnswerDoNotFailIt) {
    Ecr->SetWaitTimeout(300);
    ASSERT_EQ(ConnectToSim(), 0);
    // Builds an answer packet from a length byte of payload size plus 5, five fixed header bytes
    // and the payload. The 7-byte "P\t12\t7\t" gives a 13-byte packet whose length byte is 12.
    const auto packet = [](const QByteArray& payload) {
        return QByteArray(1, static_cast<char>(payload.size() + 5)) + QByteArray("\x05\x11\x00\x01\x00", 5) + payload;
    };
    const QByteArray answer = packet("P\t12\t7\t");
    struct Case {
        const char* name;
        QByteArray raw;
        int extra;
        int32_t result;
    };
    // extra is the number of bytes the class must report as dropped after the answer. packet("")
    // is 6 bytes, and "P\tEXTRA\t" adds the 8 behind it.
    const QList<Case> cases = {
        {"a late duplicate", answer + answer, static_cast<int>(answer.size()), 0},
        {"an on-line packet behind it", answer + Hex("05 FF 01 00 01 00"), 6, 0},
        {"a single stray byte", answer + Hex("00"), 1, 0},
        // A header without a body is no answer to a command; the text behind it is not one either.
        {"a header-only answer and text behind it", packet("") + "P\tEXTRA\t", 8, ecrerr::erBadAnswer},
    };
    for (const Case& c : cases) {
        Debug.Clear();
        Sim.AddFault(TSimFault::RawBytes(c.raw).ForCommand(80));
        QByteArray a;
        EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), c.result) << c.name;
        // Data comes through only when the raw bytes begin with the good answer.
        EXPECT_EQ(a, c.raw.startsWith(answer) ? QByteArray("12\t7") : QByteArray()) << c.name;
        EXPECT_EQ(Debug
                      .Matching(QStringLiteral("WaitForDataBlock: ") + QString::number(c.extra) +
                                QStringLiteral(" bytes after the answer dropped"))
                      .size(),
                  1)
            << c.name;
        // What was dropped does not reach the next exchange.
        QByteArray serial;
        EXPECT_EQ(Ecr->GetSerial(serial), 0) << c.name;
        EXPECT_EQ(serial, "TZ00000001") << c.name;
    }
}

TEST_F(EcrTest, AnswersThatAreNoAnswerAreToldApartFromRefusals) {
    Ecr->SetWaitTimeout(300);
    ASSERT_EQ(ConnectToSim(), 0);
    // 20 bytes, more than the 16 that a message shows.
    const QByteArray noise20 = QByteArray::fromHex("FD5D6EA4A4F8B7B72101020304050607080900FF");
    struct Case {
        const char* name;
        TSimAnswer answer;
        int32_t result;
        const char* message;
    };
    // Noise shows the body in hex, cut to 16 bytes with an ellipsis. An unknown error byte, or an
    // E code too short to be one, shows the whole received packet, header included.
    const QList<Case> cases = {
        {"data", {0, "P\t"}, 0, "Операция выполнена успешно"},
        {"the register's refusal", TSimAnswer::HeaderError(13, "E0103"), 2,
         "Ошибка ЭККА: Артикул не существует в базе"},
        {"the register's failure answer", TSimAnswer::Failure(-3000, "x"), 6, "Ошибка ЭККА: База артикулов пустая"},
        {"noise in the body",
         {0, QByteArray::fromHex("FD5D6EA4A4")},
         ecrerr::erBadAnswer,
         "Ответ ЭККА не является ответом на команду: FD 5D 6E A4 A4"},
        {"long noise shows its first 16 bytes",
         {0, noise20},
         ecrerr::erBadAnswer,
         "Ответ ЭККА не является ответом на команду: FD 5D 6E A4 A4 F8 B7 B7 21 01 02 03 04 05 06 07…"},
        {"an empty body", {0, ""}, ecrerr::erBadAnswer, "Ответ ЭККА не является ответом на команду: пустой ответ"},
        {"an error byte no register sends",
         {0x37, "abc"},
         ecrerr::erBadAnswer,
         "Ответ ЭККА не является ответом на команду: 08 05 11 00 01 37 61 62 63"},
        {"an E code that is none",
         {13, "E01"},
         ecrerr::erBadAnswer,
         "Ответ ЭККА не является ответом на команду: 08 05 11 00 01 0D 45 30 31"},
    };
    for (const Case& c : cases) {
        Sim.AddFault(TSimFault::WithAnswer(c.answer).ForCommand(80));
        QByteArray a;
        EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), c.result) << c.name;
        EXPECT_EQ(Ecr->GetLastErrorMessage(c.result), QString::fromUtf8(c.message)) << c.name;
        if (c.result == ecrerr::erBadAnswer) {
            EXPECT_TRUE(a.isEmpty()) << c.name;
        }
    }
    // The connection stays usable after each of them.
    QByteArray serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 0);
}

TEST_F(EcrTest, ALostConnectionIsToldAsSuchKeepingItsCode) {
    Ecr->SetWaitTimeout(2000);
    ASSERT_EQ(ConnectToSim(), 0);
    // The register closes the line in the middle of the answer: the wait ends at once.
    Sim.AddFault(TSimFault::CutAndClose(3).ForCommand(80));
    QByteArray a;
    // The line closes after 3 bytes of the answer, and the result is still erTimeout. LinkLost
    // tells the two cases apart and picks the message.
    EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), ecrerr::erTimeout);
    EXPECT_TRUE(Ecr->LinkLost());
    EXPECT_EQ(Ecr->GetLastErrorMessage(ecrerr::erTimeout), QString::fromUtf8("Связь с ЭККА потеряна"));
    EXPECT_EQ(Ecr->GetLastErrorMessage(ecrerr::erTimeout), ecrerr::LinkLostMessage());

    // A register that only falls silent is a timeout.
    ASSERT_EQ(Ecr->Disconnect(), 0);
    Ecr->SetWaitTimeout(200);
    ASSERT_EQ(ConnectToSim(), 0);
    Sim.AddFault(TSimFault::Silence().ForCommand(80));
    EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), ecrerr::erTimeout);
    EXPECT_FALSE(Ecr->LinkLost());
    EXPECT_EQ(Ecr->GetLastErrorMessage(ecrerr::erTimeout), QString::fromUtf8("Таймаут при чтении блока ЭККА"));
}
