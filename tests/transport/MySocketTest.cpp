// The TCP channel against a plain loopback listener: connecting, data, closing, and the thread
// its notifications are delivered on.
#include "MySocket.h"
#include "LoopbackPort.h"

#include <QList>
#include <QPair>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 with a free port.
class TLoopbackListener {
public:
    TLoopbackListener() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Binding with a zeroed port lets the system choose a free one, which getsockname then
        // reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FFd, 2);
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TLoopbackListener() {
        if (FPeer >= 0)
            ::close(FPeer);
        ::close(FFd);
    }
    QString Port() const { return QString::number(FPort); }
    int Accept() {
        // The accepted peer is kept so ClosePeer and the destructor can close it.
        FPeer = ::accept(FFd, nullptr, nullptr);
        return FPeer;
    }
    // Closing the accepted end makes the channel see the end of the stream.
    void ClosePeer() {
        ::close(FPeer);
        FPeer = -1;
    }

private:
    int FFd = -1;
    int FPeer = -1;
    uint16_t FPort = 0;
};

// Records notifications, received bytes and the calling thread under one mutex, since the
// callbacks can run on a pumping thread while the test thread reads the log.
struct TEventLog {
    std::mutex lock;
    QList<QPair<int, int>> events; // notification, error code
    QByteArray data;
    QList<std::thread::id> threads;

    void Bind(TMySocket& socket) {
        // The sender must be the bound socket; the connect and close handlers record the error
        // code as given.
        socket.OnSessionConnected = [this, &socket](TMySocket* sender, uint16_t err) {
            EXPECT_EQ(sender, &socket);
            Note(TMySocket::snSessionConnected, err);
        };
        socket.OnSessionClosed = [this, &socket](TMySocket* sender, uint16_t err) {
            EXPECT_EQ(sender, &socket);
            Note(TMySocket::snSessionClosed, err);
        };
        socket.OnDataAvailable = [this](TMySocket* sender, uint16_t err) {
            char chunk[64];
            // Reads at most 64 bytes per notification and records the event even when nothing was
            // read.
            const int32_t n = sender->Receive(chunk, sizeof chunk);
            std::lock_guard<std::mutex> guard(lock);
            if (n > 0)
                data.append(chunk, n);
            events.append({TMySocket::snDataAvailable, err});
            threads.append(std::this_thread::get_id());
        };
    }
    void Note(int what, int err) {
        std::lock_guard<std::mutex> guard(lock);
        events.append({what, err});
        threads.append(std::this_thread::get_id());
    }
    bool Has(int what) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& e : events) {
            if (e.first == what)
                return true;
        }
        return false;
    }
};

// Pumps the channel on this thread until Done holds or two seconds pass.
bool PumpUntil(TMySocket& socket, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Callbacks run from within this call on the attached thread, so waiting here rather than
        // sleeping lets the awaited state arrive.
        socket.ProcessMessages(10);
    }
    return true;
}

} // namespace

TEST(MySocket, ConnectsSendsReceivesAndSeesThePeerClose) {
    TLoopbackListener listener;
    TMySocket socket;
    TEventLog log;
    log.Bind(socket);
    socket.SetAddr(QStringLiteral("127.0.0.1"));
    socket.SetPort(listener.Port());
    socket.Listen(5000); // a client only: no effect
    EXPECT_TRUE(socket.Closed());

    socket.Connect();
    EXPECT_FALSE(socket.Connected()); // the outcome comes later, through a notification
    // The listener accepts before any pumping; the channel learns of the connection only when it
    // is pumped.
    const int peer = listener.Accept();
    ASSERT_TRUE(PumpUntil(socket, [&] { return socket.Connected(); }));
    EXPECT_TRUE(log.Has(TMySocket::snSessionConnected));

    EXPECT_EQ(socket.Send("ping", 4), 4);
    char got[8] = {};
    // MSG_WAITALL makes recv wait for all four bytes.
    ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(QByteArray(got, 4), "ping");
    ASSERT_EQ(::send(peer, "pong!", 5, 0), 5);
    ASSERT_TRUE(PumpUntil(socket, [&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.data == "pong!";
    }));

    listener.ClosePeer();
    ASSERT_TRUE(PumpUntil(socket, [&] { return log.Has(TMySocket::snSessionClosed); }));
    EXPECT_TRUE(socket.Closed());
    EXPECT_FALSE(socket.Connected());
    // Once the peer has closed, Send refuses with -1.
    EXPECT_EQ(socket.Send("late", 4), -1);
}

TEST(MySocket, NotificationsRunOnTheAttachedThreadOnly) {
    TLoopbackListener listener;
    TMySocket socket;
    TEventLog log;
    log.Bind(socket);
    socket.SetAddr(QStringLiteral("127.0.0.1"));
    socket.SetPort(listener.Port());
    // The creating thread detaches before connecting, so its own pumping below delivers nothing
    // and returns 0.
    socket.ThreadDetach();
    socket.Connect();
    listener.Accept();

    // The detached creating thread pumps in vain.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until)
        EXPECT_EQ(socket.ProcessMessages(5), 0);
    EXPECT_FALSE(socket.Connected());

    std::thread::id pumpThread;
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        pumpThread = std::this_thread::get_id();
        socket.ThreadAttach();
        while (!stop)
            socket.ProcessMessages(20);
        socket.ThreadDetach();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!socket.Connected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // Wakeup comes after the stop flag so that a pending ProcessMessages call can return and the
    // loop sees the flag.
    socket.Wakeup();
    pump.join();
    ASSERT_TRUE(socket.Connected());
    std::lock_guard<std::mutex> guard(log.lock);
    ASSERT_FALSE(log.threads.isEmpty());
    // Every notification, the connect one included, ran on the pumping thread.
    for (const auto& id : log.threads)
        EXPECT_EQ(id, pumpThread);
}

TEST(MySocket, RefusedConnectionNeverConnects) {
    TMySocket socket;
    TEventLog log;
    log.Bind(socket);
    socket.SetAddr(QStringLiteral("127.0.0.1"));
    socket.SetPort(QString::number(testports::ClosedLoopbackPort()));
    socket.Connect();
    ASSERT_TRUE(PumpUntil(socket, [&] { return log.Has(TMySocket::snSessionClosed); }));
    EXPECT_FALSE(socket.Connected());
    EXPECT_TRUE(socket.Closed());
    std::lock_guard<std::mutex> guard(log.lock);
    ASSERT_GE(log.events.size(), 1);
    // A refused connect is reported through the connect notification with a nonzero error, and the
    // close notification follows it.
    EXPECT_EQ(log.events[0].first, TMySocket::snSessionConnected);
    EXPECT_NE(log.events[0].second, 0); // the platform's error code
}

TEST(MySocket, UnusableTargetRaises) {
    TMySocket socket;
    socket.SetAddr(QStringLiteral("127.0.0.1"));
    socket.SetPort(QStringLiteral("port"));
    // Connect rejects a non-numeric port at once with an exception, and the channel stays closed.
    EXPECT_THROW(socket.Connect(), ESocketException);
    EXPECT_TRUE(socket.Closed());
}

TEST(MySocket, DestroyingAConnectedChannelClosesTheConnection) {
    TLoopbackListener listener;
    // The channel lives only inside this lambda, so its destructor runs before the recv below.
    const int peer = [&] {
        TMySocket socket;
        socket.SetAddr(QStringLiteral("127.0.0.1"));
        socket.SetPort(listener.Port());
        socket.Connect();
        const int accepted = listener.Accept();
        EXPECT_TRUE(PumpUntil(socket, [&] { return socket.Connected(); }));
        return accepted;
    }();
    char byte = 0;
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0); // end of stream: the channel closed on its way out
    TMySocket unconnected;                   // destroying one that never connected only frees it
}

TEST(MySocket, AWaitingThreadThatClaimsTheBytesReadsThemItself) {
    TLoopbackListener listener;
    TMySocket socket;
    TEventLog log;
    log.Bind(socket);
    socket.SetAddr(QStringLiteral("127.0.0.1"));
    socket.SetPort(listener.Port());
    socket.ThreadDetach();
    socket.Connect();
    const int peer = listener.Accept();
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        socket.ThreadAttach();
        while (!stop)
            socket.ProcessMessages(20);
        socket.ThreadDetach();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!socket.Connected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(socket.Connected());

    // While claimed, the bytes reach the claiming thread, in order, however they are cut.
    socket.ClaimReading();
    char got[64] = {};
    EXPECT_LT(socket.ReceiveWait(got, sizeof got, 30), 0) << "nothing came";
    QByteArray received;
    for (const char* piece : {"ab", "cde", "f"}) {
        ASSERT_EQ(::send(peer, piece, std::strlen(piece), 0), static_cast<ssize_t>(std::strlen(piece)));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Each piece is sent on its own and read until all six bytes are in, so the check covers
        // their order across separate reads.
        while (received.size() < 6 && std::chrono::steady_clock::now() < until) {
            const int32_t n = socket.ReceiveWait(got, sizeof got, 50);
            if (n > 0)
                received.append(got, n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(received, "abcdef");
    // A piece that lies in the socket when the claim ends goes to the pumping thread.
    ASSERT_EQ(::send(peer, "gh", 2, 0), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        std::lock_guard<std::mutex> guard(log.lock);
        // While claimed, the pumping thread's data callback got nothing, even though gh was
        // waiting.
        EXPECT_TRUE(log.data.isEmpty());
    }
    socket.ReleaseReading();
    // The test thread is detached, so its pumping here only polls; the pumping thread delivers gh
    // once the claim ends.
    EXPECT_TRUE(PumpUntil(socket, [&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.data == "gh";
    }));

    // The end of the connection seen by the claiming thread closes the channel; the pumping
    // thread still reports it.
    socket.ClaimReading();
    listener.ClosePeer();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int32_t last = -1;
    while (last != 0 && std::chrono::steady_clock::now() < until)
        last = socket.ReceiveWait(got, sizeof got, 50);
    // ReceiveWait reports the end of the stream as 0, unlike the negative timeout result returned
    // afterwards.
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(socket.Closed());
    EXPECT_LT(socket.ReceiveWait(got, sizeof got, 50), 0);
    socket.ReleaseReading();
    const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!log.Has(TMySocket::snSessionClosed) && std::chrono::steady_clock::now() < closedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(log.Has(TMySocket::snSessionClosed));
    stop = true;
    socket.Wakeup();
    pump.join();
}
