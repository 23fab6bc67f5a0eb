#include "LoopbackPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long the peer waits for the side under test before it gives the connection up.
constexpr int IdleMs = 5000;

constexpr uint8_t SOH = 0x01;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t NAK = 0x15;

// This retries a poll that a signal interrupted. It returns false on timeout or on error, so a
// silent side never blocks the peer for longer than IdleMs.
bool WaitReadable(int Fd) {
    pollfd p{Fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, IdleMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// It returns false on timeout, on error, or when the other side has closed (recv returns 0).
bool ReadByte(int Fd, uint8_t& B) {
    if (!WaitReadable(Fd))
        return false;
    ssize_t n = 0;
    do {
        n = ::recv(Fd, &B, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

// Partial sends are resumed until every byte is out. MSG_NOSIGNAL turns a write to a closed socket
// into an error instead of SIGPIPE.
bool SendAll(int Fd, const uint8_t* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::send(Fd, Data, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TLoopbackPeer::TLoopbackPeer(TMode Mode) : FMode(Mode) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0)
        throw std::runtime_error("loopback peer: no socket");
    const int on = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port. getsockname then reads the chosen one back into
    // a.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("loopback peer: cannot listen on 127.0.0.1");
    FPort = ntohs(a.sin_port);
    // The thread starts last, after FPort is set and the listener is ready.
    FThread = std::thread([this] { Run(); });
}

// Run sees FStop only while it waits for an input; a connection being served ends first, and only
// then does the join return.
TLoopbackPeer::~TLoopbackPeer() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
    ::close(FListener);
}

void TLoopbackPeer::Arm(const uint8_t* Data, size_t Size) {
    std::lock_guard<std::mutex> guard(FLock);
    FInput.assign(Data, Data + Size);
    FPos = 0;
    // A new input always starts again from its first byte.
    FArmed = true;
    FChanged.notify_all();
}

void TLoopbackPeer::WaitServed() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return !FArmed; });
}

void TLoopbackPeer::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FLock);
            FChanged.wait(lock, [this] { return FArmed || FStop; });
            if (FStop)
                return;
        }
        int fd = -1;
        // If no connection arrives within IdleMs, nothing is served, but FArmed is still cleared
        // below, so WaitServed returns.
        if (WaitReadable(FListener))
            fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Serve(fd);
            ::close(fd);
        }
        {
            std::lock_guard<std::mutex> guard(FLock);
            FArmed = false;
        }
        FChanged.notify_all();
    }
}

bool TLoopbackPeer::ReadRequest(int Fd) {
    uint8_t b = 0;
    if (FMode == pmRegisterPackets) {
        // A request packet: its length byte, then that many bytes.
        if (!ReadByte(Fd, b))
            return false;
        // The length byte counts only the bytes after it. For example, 0x03 is followed by three
        // bytes, and all of them are discarded.
        for (int left = b; left > 0; --left) {
            uint8_t skip = 0;
            if (!ReadByte(Fd, skip))
                return false;
        }
        return true;
    }
    // A request frame ends with ETX.
    do {
        if (!ReadByte(Fd, b))
            return false;
    } while (b != ETX);
    return true;
}

size_t TLoopbackPeer::NextPiece() const {
    const size_t left = FInput.size() - FPos;
    // Serve calls this only while FPos is inside the input, so FInput[FPos] exists. A length byte
    // of 4 makes a piece of 5 bytes.
    if (FMode == pmRegisterPackets)
        return static_cast<size_t>(FInput[FPos]) + 1;
    // Up to a NAK, or up to the ETX that closes a frame opened by SOH.
    bool opened = false;
    for (size_t i = 0; i < left; ++i) {
        const uint8_t b = FInput[FPos + i];
        // A lone NAK is a whole piece. An ETX ends a piece only after an SOH, so an ETX before any
        // SOH is sent on as part of the piece.
        if (b == NAK || (opened && b == ETX))
            return i + 1;
        if (b == SOH)
            opened = true;
    }
    return left + 1; // cut off by the end of the input
}

void TLoopbackPeer::Serve(int Fd) {
    // The input does not change while its connection is served.
    while (FPos < FInput.size()) {
        if (!ReadRequest(Fd))
            return;
        const size_t piece = NextPiece();
        const size_t left = FInput.size() - FPos;
        // Only the bytes present are sent. When the piece reaches past the end, its truncated tail
        // goes out and the connection is closed.
        if (!SendAll(Fd, FInput.data() + FPos, std::min(piece, left)) || piece > left)
            return;
        FPos += piece;
    }
    // Out of answers: the caller closes the connection, and the side under test sees it closed.
}
