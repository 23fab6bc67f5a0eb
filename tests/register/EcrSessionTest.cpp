// Connecting, disconnecting and the message-loop thread of the register object.
#include "EcrFixture.h"
#include "LoopbackPort.h"
#include "MessageLoopThread.h"

#include <QSet>

TEST_F(EcrTest, ConnectChecksTheHostFirst) {
    struct Case {
        const char* host;
        QString port;
        int32_t result;
    };
    Ecr->SetWaitTimeout(300);
    // A bad octet or a name with a blank gives 16 before the socket is touched. A non-numeric port
    // gives 15, and a closed loopback port gives 3. None of these cases reaches the simulator.
    const QList<Case> cases = {
        {"192.168.1.256", QString::number(Sim.Port()), 16},
        {"bad host!", QString::number(Sim.Port()), 16},
        {"127.0.0.1", QStringLiteral("port"), 15},
        {"127.0.0.1", QString::number(testports::ClosedLoopbackPort()), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ecr->Connect(QString::fromLatin1(c.host), c.port), c.result) << c.host;
        EXPECT_FALSE(Ecr->Connected()) << c.host;
        if (c.result == 16) {
            EXPECT_TRUE(Ecr->WorkSocket()->Addr().isEmpty()) << "the channel is not touched";
        }
    }
    EXPECT_EQ(Sim.Connections(), 0);
    EXPECT_FALSE(Ecr->SocketConnected());
}

TEST_F(EcrTest, ConnectByNameKeepsTheName) {
    QString address;
    // Skipped where localhost does not resolve to 127.0.0.1. The socket keeps the name as given,
    // not the address.
    if (!TTalvora25Ecr::ResolveHostName(QStringLiteral("localhost"), address) || address != "127.0.0.1")
        GTEST_SKIP() << "localhost is not 127.0.0.1 here";
    ASSERT_EQ(Ecr->Connect(QStringLiteral("localhost"), QString::number(Sim.Port())), 0);
    EXPECT_EQ(Ecr->WorkSocket()->Addr(), QStringLiteral("localhost"));
    QByteArray serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 0);
}

TEST_F(EcrTest, DisconnectAndConnectAgain) {
    QByteArray serial;
    // Before any connection, GetSerial returns 4 and sends no bytes.
    EXPECT_EQ(Ecr->GetSerial(serial), 4);
    EXPECT_EQ(Ecr->WorkSocket()->BytesSent(), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(ConnectToSim(), 0);
        EXPECT_TRUE(Ecr->Connected());
        EXPECT_EQ(Ecr->GetSerial(serial), 0);
        EXPECT_EQ(Ecr->Disconnect(), 0);
        EXPECT_FALSE(Ecr->Connected());
        // Waits for the simulator to see the close, so the next round counts as a new connection;
        // three rounds give three connections.
        EXPECT_TRUE(Eventually([&] { return !Sim.ClientConnected(); }));
    }
    EXPECT_EQ(Sim.Connections(), 3);
}

TEST_F(EcrTest, MessageLoopCarriesTheNotificationsAndStopsLast) {
    ASSERT_NE(Ecr->MsgThread(), nullptr);
    EXPECT_TRUE(Ecr->MsgThread()->Started());
    EXPECT_TRUE(Ecr->ExternalMessageLoop());
    ASSERT_EQ(ConnectToSim(), 0);
    QByteArray serial;
    ASSERT_EQ(Ecr->GetSerial(serial), 0);

    // Exactly one loop start is logged, and its thread prefix marks the loop thread. Received data
    // is handled on that thread, while commands are sent from another.
    const QStringList start = Debug.Matching(QStringLiteral("ML: Start"));
    ASSERT_EQ(start.size(), 1);
    const QString loopThread = TDebugLines::ThreadOf(start[0]);
    const QStringList received = Debug.Matching(QStringLiteral("OnDataAvailable: L = "));
    ASSERT_FALSE(received.isEmpty());
    for (const QString& line : received)
        EXPECT_EQ(TDebugLines::ThreadOf(line), loopThread);
    for (const QString& line : Debug.Matching(QStringLiteral("SendCommand__: ")))
        EXPECT_NE(TDebugLines::ThreadOf(line), loopThread);
    EXPECT_FALSE(Debug.Matching(QStringLiteral("ML: PeekMessage: ")).isEmpty());
    EXPECT_TRUE(Ecr->GetDebugInfo().startsWith(QStringLiteral("hWnd: ")));

    // Destroying the object logs ThreadDetach and then "ML: Stop" as its last two lines, logs
    // Destroy once, and closes the connection.
    Ecr.reset();
    const QStringList lines = Debug.Lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(TDebugLines::TextOf(lines.last()), QStringLiteral("ML: Stop"));
    EXPECT_EQ(TDebugLines::TextOf(lines[lines.size() - 2]), QStringLiteral("ThreadDetach"));
    EXPECT_TRUE(Debug.Matching(QStringLiteral("Destroy")).size() == 1);
    EXPECT_TRUE(Eventually([&] { return !Sim.ClientConnected(); }));
}

TEST_F(EcrTest, WithoutMessageLoopTheCallerPumps) {
    Ecr = MakeEcr(false);
    // Clearing after the swap drops the lines left by the old object's destruction and by the new
    // one's setup.
    Debug.Clear();
    EXPECT_FALSE(Ecr->ExternalMessageLoop());
    Sim.SetSerial(QString::fromUtf8("ЗВ12345678"));
    // Even with command 255's answer segmented, every line comes from the caller's thread, and the
    // Cyrillic serial comes back intact.
    Sim.AddFault(regsim::TSimFault::Segmented({1, 4}, 20).ForCommand(255));
    ASSERT_EQ(ConnectToSim(), 0);
    QString serial;
    EXPECT_EQ(Ecr->GetSerial(serial), 0);
    EXPECT_EQ(serial, QString::fromUtf8("ЗВ12345678"));
    QSet<QString> threads;
    for (const QString& line : Debug.Lines())
        threads.insert(TDebugLines::ThreadOf(line));
    EXPECT_EQ(threads.size(), 1);
    EXPECT_EQ(Ecr->Disconnect(), 0);
}

TEST_F(EcrTest, MessageLoopThreadLifecycle) {
    Ecr = MakeEcr(false);
    Debug.Clear();
    // The thread is created suspended. ThreadDetach is called before Start, and exactly three
    // lines are logged, in the order Start, ThreadDetach, Stop.
    TMessageLoopThread thread(Ecr.get());
    EXPECT_FALSE(thread.Started()); // created suspended
    Ecr->WorkSocket()->ThreadDetach();
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.Started(); }));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_FALSE(thread.Started());
    const QStringList lines = Debug.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(TDebugLines::TextOf(lines[0]), QStringLiteral("ML: Start"));
    EXPECT_EQ(TDebugLines::TextOf(lines[1]), QStringLiteral("ThreadDetach"));
    EXPECT_EQ(TDebugLines::TextOf(lines[2]), QStringLiteral("ML: Stop"));
}
