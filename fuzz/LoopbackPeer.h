// A peer on a loopback port that answers each request of one connection with the next piece of a
// fuzzer's input: register packets (each piece as long as its own length byte says) or fiscal-printer
// frames (each piece up to a NAK or a closing ETX). When the input runs out, or a piece is cut off by
// its end, the peer closes the connection, so that the side under test never waits for its timeout.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TLoopbackPeer {
public:
    enum TMode { pmRegisterPackets, pmPrinterFrames };

    explicit TLoopbackPeer(TMode Mode);
    ~TLoopbackPeer();
    TLoopbackPeer(const TLoopbackPeer&) = delete;
    TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

    uint16_t Port() const { return FPort; }
    // The next connection accepted is served from these bytes.
    void Arm(const uint8_t* Data, size_t Size);
    // Waits until the armed connection has ended (either side closed it).
    void WaitServed();

private:
    void Run();
    void Serve(int Fd);
    bool ReadRequest(int Fd);
    // The length of the next piece at FPos (it may reach past the end of the input).
    size_t NextPiece() const;

    TMode FMode;
    int FListener = -1;
    uint16_t FPort = 0;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<uint8_t> FInput;
    size_t FPos = 0;
    bool FArmed = false;
    bool FStop = false;
    std::thread FThread;
};
