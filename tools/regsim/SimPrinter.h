// A stand-in for the register's fiscal-printer side: answers framed printer commands on a
// pseudo-terminal (whose other side a test opens as its serial port) or on a loopback TCP port,
// with its own article table, status bits set on request and scripted faults (busy bytes before
// an answer, NAK, junk before the frame, a cut frame, silence). Command 255 carries a register
// command ("number;field;field...") to a register simulator when one is attached.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace regsim {

class TRegisterSimulator;

// One request frame as the printer read it.
struct TSimFPRequest {
    uint8_t Seq = 0;
    uint8_t Cmd = 0;
    QByteArray Data;
    QByteArray Raw;
    bool BccOk = true;
};

// An article as the printer keeps it (texts in Windows-1251).
struct TSimFPArticle {
    char Tax = '\xC0';
    int Group = 1;
    QByteArray Price = "0.00";
    QByteArray Name;
};

struct TSimPrinterFault {
    // Commands it applies to (-1: any) and how many times (-1: always).
    int MatchCmd = -1;
    int Count = 1;
    // Busy bytes sent before the answer, PauseMs apart (also the pause before the answer).
    int Syn = 0;
    int PauseMs = 0;
    // A NAK in place of the answer.
    bool Nak = false;
    // No answer at all.
    bool Silent = false;
    // Bytes sent before the answer's opening byte.
    QByteArray Junk;
    // Sent instead of any answer.
    std::optional<QByteArray> Raw;
    // Only this many bytes of the answer go out (-1: all).
    int CutAfter = -1;
    // The answer's data in place of the command's own.
    std::optional<QByteArray> Data;
    // Status bytes in place of the printer's own.
    std::optional<std::array<uint8_t, 6>> Status;
};

class TSimPrinter {
public:
    // Register: where command 255 sends the register commands it carries; may be null.
    explicit TSimPrinter(TRegisterSimulator* Register = nullptr);
    ~TSimPrinter();
    TSimPrinter(const TSimPrinter&) = delete;
    TSimPrinter& operator=(const TSimPrinter&) = delete;

    // Serves on a new pseudo-terminal; its other side is SlavePath.
    bool StartPty();
    QString SlavePath() const { return FSlavePath; }
    // Serves on 127.0.0.1 (0: a free port).
    bool StartTcp(uint16_t Port = 0);
    uint16_t Port() const { return FPort.load(); }
    void Stop();

    void SetStatusBit(int Byte, int Bit, bool On);
    void AddFault(const TSimPrinterFault& Fault);
    void ClearFaults();
    void SetArticle(int Code, const TSimFPArticle& Article);
    std::optional<TSimFPArticle> Article(int Code) const;
    void SetLastReceiptNum(int Number);

    QList<TSimFPRequest> Requests() const;
    void ClearLog();
    bool WaitFor(const std::function<bool()>& Pred, int TimeoutMs) const;

    // The answer frame the printer sends (its own framing, independent of the link's).
    static QByteArray EncodeAnswer(uint8_t Seq, uint8_t Cmd, const QByteArray& Data,
                                   const std::array<uint8_t, 6>& Status);

private:
    void Run();
    // Serves one channel until it ends or the simulator stops.
    void Serve(int Fd);
    void TakeFrames(int Fd, QByteArray& Pending);
    bool Answer(int Fd, const TSimFPRequest& Request);
    QByteArray Execute(const TSimFPRequest& Request, std::array<uint8_t, 6>& Status);
    QByteArray Tunnel(const QByteArray& Data);
    std::optional<TSimPrinterFault> TakeFault(uint8_t Cmd);
    bool Send(int Fd, const QByteArray& Bytes);
    bool Pause(int Ms);

    TRegisterSimulator* FRegister;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::array<uint8_t, 6> FStatus{};
    QList<TSimPrinterFault> FFaults;
    QMap<int, TSimFPArticle> FArticles;
    int FLastReceipt = 0;
    QList<TSimFPRequest> FRequests;

    QString FSlavePath;
    int FMasterFd = -1;
    int FSlaveKeepFd = -1;
    int FListenFd = -1;
    int FWakeFd = -1;
    std::atomic<uint16_t> FPort{0};
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

} // namespace regsim
