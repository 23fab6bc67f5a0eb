// The register object as the exchange service runs it: message loop started, no debug console.
// The thread that waits for an answer then reads the socket itself; the loop only takes what
// arrives while nobody waits.
#include "EcrFixture.h"
#include "Win1251.h"

#include <chrono>
#include <thread>

using regsim::TSimAnswer;
using regsim::TSimFault;

namespace {

class EcrUntracedTest : public EcrTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.Start(0));
        Ecr = std::make_unique<TTalvora25Ecr>();
        Ecr->SetWaitTimeout(300);
        Ecr->StartInternalMessageLoop();
        ASSERT_EQ(ConnectToSim(), 0);
    }
    // A good exchange after a case: nothing the case left behind reaches it.
    void ExpectCleanSerial(const char* name) {
        QByteArray serial;
        EXPECT_EQ(Ecr->GetSerial(serial), 0) << name;
        EXPECT_EQ(serial, "TZ00000001") << name;
    }
};

QByteArray Packet(const QByteArray& payload) {
    return QByteArray(1, static_cast<char>(payload.size() + 5)) + QByteArray("\x05\x11\x00\x01\x00", 5) + payload;
}

} // namespace

TEST_F(EcrUntracedTest, AnswersInPiecesLateOrNotAtAll) {
    const int serialAnswerLength = 19;
    struct Case {
        const char* name;
        TSimFault fault;
        int32_t result;
    };
    const QList<Case> cases = {
        {"late within the timeout", TSimFault::Late(100), 0},
        {"last two bytes later", TSimFault::Segmented({serialAnswerLength - 2}, 60), 0},
        {"length byte alone", TSimFault::Segmented({1, 5, 1}, 30), 0},
        {"byte by byte", TSimFault::Segmented({1, 1, 1, 1, 1, 1, 1, 1}, 5), 0},
        {"rest later than the timeout", TSimFault::Segmented({3}, 500), 1},
        {"silence", TSimFault::Silence(), 1},
        {"late past the timeout", TSimFault::Late(450), 1},
    };
    for (const Case& c : cases) {
        TSimFault fault = c.fault;
        Sim.AddFault(fault.ForCommand(255, "IDnumber"));
        QByteArray serial;
        EXPECT_EQ(Ecr->GetSerial(serial), c.result) << c.name;
        EXPECT_EQ(serial, c.result == 0 ? QByteArray("TZ00000001") : QByteArray()) << c.name;
        // What comes after the timeout lands while nobody waits; the next exchange drops it.
        if (c.result != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ExpectCleanSerial(c.name);
    }
}

TEST_F(EcrUntracedTest, BytesBehindAnAnswerAndStrayPacketsAreDropped) {
    const QByteArray answer = Packet("P\t12\t7\t");
    struct Case {
        const char* name;
        QByteArray raw;
    };
    const QList<Case> cases = {
        {"a late duplicate", answer + answer},
        {"an on-line packet behind it", answer + Hex("05 FF 01 00 01 00")},
        {"a single stray byte", answer + Hex("00")},
    };
    for (const Case& c : cases) {
        Sim.AddFault(TSimFault::RawBytes(c.raw).ForCommand(80));
        QByteArray a;
        EXPECT_EQ(Ecr->SendCommand(80, QByteArray(), a, true), 0) << c.name;
        EXPECT_EQ(a, "12\t7") << c.name;
        ExpectCleanSerial(c.name);
    }
    // A packet of the register's own between two exchanges.
    ASSERT_TRUE(Sim.SendUnsolicited(9, 1, 1, 0, "P\tX\t"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ExpectCleanSerial("a packet between exchanges");
}

TEST_F(EcrUntracedTest, OnLinePacketsAlreadyReceivedCount) {
    T500PacketHeader header;
    QByteArray data;
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 1);
    ASSERT_TRUE(Sim.SendUnsolicited(9, 1, 1, 0, "P\tX\t"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // arrives before anyone waits
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 0);
    EXPECT_EQ(header.CSet, 9);
    EXPECT_EQ(data, "P\tX\t");
    EXPECT_EQ(Ecr->WaitForOnLineBlock(header, data), 1);
}

TEST_F(EcrUntracedTest, ALostLineEndsTheExchangeAndIsNoticedWhileIdle) {
    Sim.AddFault(TSimFault::CutAndClose(8).ForCommand(255));
    QByteArray serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 1);
    EXPECT_FALSE(Ecr->SocketConnected()); // the waiting thread saw the end itself
    EXPECT_EQ(Ecr->GetSerial(serial), 4);

    // The register closes the line while nobody waits: the message loop notices it.
    ASSERT_EQ(Ecr->Disconnect(), 0);
    Sim.SetCloseAfterPackets(3);
    ASSERT_EQ(ConnectToSim(), 0);
    ASSERT_EQ(Ecr->GetSerial(serial), 0);
    EXPECT_TRUE(Eventually([&] { return !Ecr->SocketConnected(); }));
    const int64_t sent = Ecr->WorkSocket()->BytesSent();
    EXPECT_EQ(Ecr->GetSerial(serial), 4);
    EXPECT_EQ(Ecr->WorkSocket()->BytesSent(), sent);
}

TEST_F(EcrUntracedTest, ALongRunOfExchanges) {
    Sim.SetSerial(QString::fromUtf8("ЗВ12345678"));
    const QByteArray expected = win1251::Encode(QString::fromUtf8("ЗВ12345678"));
    int good = 0;
    for (int i = 0; i < 500; ++i) {
        QByteArray serial;
        good += Ecr->GetSerial(serial) == 0 && serial == expected ? 1 : 0;
    }
    EXPECT_EQ(good, 500);
    EXPECT_EQ(Sim.Requests().size(), 1500);
}
