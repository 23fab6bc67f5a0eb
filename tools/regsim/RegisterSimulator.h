// A stand-in for the register on a loopback port: answers command sets, the on-line status,
// command 255 parameters (the serial number among them), command 80 and the article table of
// command 107, with scripted faults.
// Further commands plug in as handlers keyed by command number and data prefix.
#pragma once

#include "SimArticles.h"
#include "SimFault.h"
#include "SimPacket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace regsim {

// What the handlers may read and change; guarded by the simulator while a handler runs.
struct TSimState {
    // Named parameters of command 255 ("IDnumber" is the serial number), Windows-1251.
    QMap<QByteArray, QByteArray> Parameters;
    QSet<int> OpenSets;
    // The article table of command 107.
    TSimArticleTable Articles;
};

class TRegisterSimulator {
public:
    using THandler = std::function<TSimAnswer(const TSimRequest& Request, TSimState& State)>;

    TRegisterSimulator();
    ~TRegisterSimulator();
    TRegisterSimulator(const TRegisterSimulator&) = delete;
    TRegisterSimulator& operator=(const TRegisterSimulator&) = delete;

    // Listens on 127.0.0.1 (0: a free port) and serves on a thread of its own.
    bool Start(uint16_t Port = 0);
    void Stop();
    uint16_t Port() const { return FPort.load(); }
    // The thread that answers, for a benchmark that places it on a processor of its own.
    std::thread::native_handle_type AnsweringThread() { return FThread.native_handle(); }

    void SetSerial(const QString& Serial);
    // Every answer waits this long before its first byte, as a real register takes its time.
    void SetAnswerDelay(int Ms) { FAnswerDelayMs.store(Ms); }
    void SetParameter(const QByteArray& Name, const QByteArray& Value);
    QByteArray Parameter(const QByteArray& Name) const;
    // The handler for commands with this number whose data starts with Prefix; the longest
    // matching prefix wins. Handlers run under the simulator's lock: they keep their own state
    // (an article table, a journal) in what they capture or in TSimState, and must not call
    // the simulator.
    void SetHandler(int Command, const QByteArray& Prefix, THandler Handler);
    // Runs Action on the state under the simulator's lock (to prepare or inspect it).
    void WithState(const std::function<void(TSimState&)>& Action);
    // Runs one command through its handler, as the serial link carries it (no set to open).
    TSimAnswer Execute(int Command, const QByteArray& Data);
    // Commands are refused (header error 14) unless their set has been opened; on by default.
    void SetRequireOpenSet(bool Value);

    void AddFault(const TSimFault& Fault);
    void ClearFaults();
    // Closes each connection right after answering this many requests on it; -1 never.
    void SetCloseAfterPackets(int Count);
    // Sends a packet of the register's own to the connected client; false without a client.
    bool SendUnsolicited(uint8_t CSet, uint8_t Cop, uint8_t LogN, uint8_t Error, const QByteArray& Payload);

    // Whether what goes over the wire is kept for Requests and Answers; on by default. A long run
    // (a benchmark's) keeps nothing, so that the process's memory is the client's.
    void SetKeepLog(bool Value);
    // What went over the wire, request by request.
    QList<QByteArray> Requests() const;
    QList<QByteArray> Answers() const;
    int64_t BytesReceived() const;
    int Connections() const;
    bool ClientConnected() const;
    void ClearLog();
    // Waits until Pred holds or the time is up; Pred may call the simulator.
    bool WaitFor(const std::function<bool()>& Pred, int TimeoutMs) const;

private:
    void Run();
    void Serve(int Client);
    // False when the connection has to end.
    bool Answer(int Client, const TSimRequest& Request);
    TSimAnswer Dispatch(const TSimRequest& Request);
    // The handler's answer to a command; FLock held.
    TSimAnswer RunHandler(const TSimRequest& Request);
    std::optional<TSimFault> TakeFault(const TSimRequest& Request);
    bool SendBytes(int Client, const QByteArray& Bytes, const TSimFault& Fault);
    // Sleeps unless the simulator stops first; false when it stops.
    bool Pause(int Ms);
    void InstallStandardHandlers();

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::mutex FWriteLock;
    TSimState FState;
    QMap<int, QList<QPair<QByteArray, THandler>>> FHandlers;
    QList<TSimFault> FFaults;
    bool FRequireOpenSet = true;
    bool FKeepLog = true;
    int FCloseAfterPackets = -1;
    QList<QByteArray> FRequests;
    QList<QByteArray> FAnswers;
    int64_t FBytesReceived = 0;
    int FConnections = 0;
    int FClient = -1;

    std::atomic<uint16_t> FPort{0};
    std::atomic<int> FAnswerDelayMs{0};
    std::atomic<bool> FStopping{false};
    int FListenFd = -1;
    int FWakeFd = -1;
    std::thread FThread;
};

} // namespace regsim
