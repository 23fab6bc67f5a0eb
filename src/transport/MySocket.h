// The client TCP channel: a non-blocking socket whose three notifications (data, connected,
// closed) are delivered on the thread that has attached the channel and pumps it.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

class TMySocket;

// Raised when a connection cannot even be started (no socket, an address that cannot be used).
class ESocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TOnDataAvailable = std::function<void(TMySocket* Sender, uint16_t ErrCode)>;
using TOnSessionConnected = std::function<void(TMySocket* Sender, uint16_t ErrCode)>;
using TOnSessionClose = std::function<void(TMySocket* Sender, uint16_t ErrCode)>;

class TMySocket {
public:
    // Numbers of the notifications, as the message loop reports what it dispatched.
    enum TNotification : int { snDataAvailable = 1, snSessionConnected = 2, snSessionClosed = 3 };

    TMySocket();
    ~TMySocket();
    TMySocket(const TMySocket&) = delete;
    TMySocket& operator=(const TMySocket&) = delete;

    // Starts the connection to Addr:Port and returns at once; the outcome shows in Connected
    // and through OnSessionConnected. Raises ESocketException when it cannot be started.
    void Connect();
    void Close();
    // Hands Len bytes to the socket; the count written, or -1 when not connected or on failure.
    int32_t Send(const void* Data, int32_t Len);
    // Reads at most BufferSize bytes that have arrived; 0 or less when nothing could be read.
    int32_t Receive(void* Buffer, int32_t BufferSize);

    // Delivers the notifications pending for the calling thread, waiting up to WaitMs for the
    // socket to have something to report. Does nothing on a thread that has not attached the
    // channel. OnDispatch, when given, hears the number of every notification delivered.
    // Returns the number of notifications delivered.
    int ProcessMessages(int WaitMs = 0, const std::function<void(int)>& OnDispatch = {});
    void ThreadAttach();
    void ThreadDetach();
    // Ends a wait of ProcessMessages on another thread early.
    void Wakeup();

    // A thread that waits for an answer can read the socket itself instead of being handed the
    // bytes by the pumping thread: while it holds the reading claim, ProcessMessages on the
    // pumping thread leaves the socket's bytes alone (it still delivers the connection events,
    // and looks again for bytes ClaimCheckMs after the last claim). ClaimReading waits for a data
    // notification in progress to end, so bytes are always taken from the socket in order.
    // Not for the thread that pumps the channel itself.
    static constexpr int ClaimCheckMs = 20;
    void ClaimReading();
    void ReleaseReading();
    // For the holder of the reading claim: reads at most BufferSize bytes, waiting up to WaitMs
    // for the first of them (0: not at all). The count read; 0 at the end of the connection
    // (the channel is closed then), less than 0 when nothing came or the channel is not connected.
    int32_t ReceiveWait(void* Buffer, int32_t BufferSize, int WaitMs);
    // The channel is a client only.
    void Listen(uint16_t Port) { (void)Port; }

    QString Addr() const;
    void SetAddr(const QString& Value);
    QString Port() const;
    void SetPort(const QString& Value);
    bool Connected() const { return FState.load() == ssConnected; }
    bool Closed() const { return FState.load() == ssClosed; }
    // The handle through which the channel is woken to deliver notifications.
    intptr_t Handle() const { return FWakeFd; }
    // Bytes handed to the socket since creation.
    int64_t BytesSent() const { return FBytesSent.load(); }

    TOnDataAvailable OnDataAvailable;
    TOnSessionConnected OnSessionConnected;
    TOnSessionClose OnSessionClosed;

private:
    enum TState { ssClosed, ssConnecting, ssConnected };

    // Closes the descriptor and queues the closed notification; FLock held.
    void CloseLocked(int ErrCode);
    void DrainWakeup();
    bool IsOwnerThread() const;

    mutable std::mutex FLock;
    int FFd = -1;
    // Changes whenever the descriptor changes, so an event seen on an old one is ignored.
    uint64_t FGeneration = 0;
    std::atomic<int> FState{ssClosed};
    int FWakeFd = -1;
    QString FIPAdress;
    QString FIPPort;
    std::atomic<std::thread::id> FOwner;
    // Notifications decided outside the owner's thread, delivered by its next ProcessMessages.
    bool FPendingConnected = false;
    int FPendingConnectedErr = 0;
    bool FPendingClosed = false;
    int FPendingClosedErr = 0;
    std::atomic<int64_t> FBytesSent{0};
    // The receive timeout set on the descriptor for ReceiveWait, in ms; 0 when none is set.
    int FReceiveWaitMs = 0;
    // Held by the waiting thread that reads for itself, and by the pumping thread while it
    // delivers a data notification.
    std::mutex FReadLock;
    // When the reading claim was last taken (steady clock, ms); the pumping thread leaves the
    // socket alone for ClaimCheckMs after it.
    std::atomic<int64_t> FClaimedAtMs{INT64_MIN / 2};
};
