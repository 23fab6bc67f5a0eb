// The TCP channel over POSIX sockets, woken through an eventfd while it waits in poll().
#include "MySocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long one send waits for room in the socket's send queue before it gives up.
constexpr int SendStallMs = 5000;

uint16_t ErrCode16(int err) {
    return static_cast<uint16_t>(err & 0xFFFF);
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A connected descriptor blocks: only ReceiveWait waits in it, every other call passes MSG_DONTWAIT.
void SetBlocking(int Fd) {
    const int flags = ::fcntl(Fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(Fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

TMySocket::TMySocket() : FOwner(std::this_thread::get_id()) {
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TMySocket::~TMySocket() {
    if (Connected())
        Close();
    std::lock_guard<std::mutex> guard(FLock);
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

QString TMySocket::Addr() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FIPAdress;
}

void TMySocket::SetAddr(const QString& Value) {
    std::lock_guard<std::mutex> guard(FLock);
    FIPAdress = Value;
}

QString TMySocket::Port() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FIPPort;
}

void TMySocket::SetPort(const QString& Value) {
    std::lock_guard<std::mutex> guard(FLock);
    FIPPort = Value;
}

void TMySocket::Connect() {
    QString address;
    QString portText;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
            ++FGeneration;
        }
        FPendingConnected = false;
        FPendingClosed = false;
        address = FIPAdress;
        portText = FIPPort;
    }

    // The resolver can take seconds: no lock is held meanwhile, so the other thread's pumping and
    // Close go on.
    bool portOk = false;
    const uint port = portText.trimmed().toUInt(&portOk);
    if (!portOk || port > 65535)
        throw ESocketException("invalid port: " + portText.toStdString());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = address.trimmed().toUtf8();
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        throw ESocketException("cannot resolve host: " + host.toStdString());
    sockaddr_in target = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    target.sin_port = htons(static_cast<uint16_t>(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ESocketException("cannot create a socket");
    // Every command goes out as two small writes (header, then payload): without this the
    // second one waits for the register's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
        ++FGeneration;
        FReceiveWaitMs = 0;
        FState = ssConnecting;
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
        if (r == 0) {
            SetBlocking(fd);
            FState = ssConnected;
            FPendingConnected = true;
            FPendingConnectedErr = 0;
        } else if (errno != EINPROGRESS) {
            const int err = errno;
            FPendingConnected = true;
            FPendingConnectedErr = err;
            CloseLocked(err);
        }
    }
    Wakeup();
}

void TMySocket::CloseLocked(int ErrCode) {
    if (FFd >= 0) {
        // A thread waiting in ReceiveWait on this descriptor returns at once.
        ::shutdown(FFd, SHUT_RDWR);
        ::close(FFd);
        FFd = -1;
        ++FGeneration;
    }
    if (FState.exchange(ssClosed) != ssClosed) {
        FPendingClosed = true;
        FPendingClosedErr = ErrCode;
    }
}

void TMySocket::Close() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        CloseLocked(0);
    }
    Wakeup();
}

int32_t TMySocket::Send(const void* Data, int32_t Len) {
    const char* p = static_cast<const char*>(Data);
    int32_t done = 0;
    bool waited = false;
    uint64_t generation = 0;
    while (true) {
        int fd = -1;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // A descriptor replaced while this thread waited for room is another connection.
            if (FState.load() != ssConnected || FFd < 0 || Len < 0 || (waited && FGeneration != generation))
                return done > 0 ? done : -1;
            fd = FFd;
            generation = FGeneration;
            while (done < Len) {
                const ssize_t n = ::send(fd, p + done, static_cast<size_t>(Len - done), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    done += static_cast<int32_t>(n);
                    FBytesSent += n;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                return done > 0 ? done : -1;
            }
            if (done == Len)
                return done;
        }
        // The socket's send buffer is full: wait for room without the lock, so the other thread
        // can read the register's answers (and close) meanwhile.
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, SendStallMs) <= 0)
            return done > 0 ? done : -1;
        waited = true;
    }
}

int32_t TMySocket::Receive(void* Buffer, int32_t BufferSize) {
    bool closed = false;
    ssize_t n = -1;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FFd < 0 || BufferSize <= 0)
            return -1;
        do {
            n = ::recv(FFd, Buffer, static_cast<size_t>(BufferSize), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The peer has closed (or the connection broke): the channel is closed now.
            CloseLocked(n == 0 ? 0 : errno);
            closed = true;
        }
    }
    if (closed)
        Wakeup();
    return static_cast<int32_t>(n);
}

void TMySocket::ThreadAttach() {
    FOwner = std::this_thread::get_id();
}

void TMySocket::ThreadDetach() {
    FOwner = std::thread::id();
}

bool TMySocket::IsOwnerThread() const {
    return FOwner.load() == std::this_thread::get_id();
}

void TMySocket::Wakeup() {
    if (FWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(FWakeFd, &one, sizeof one);
    }
}

void TMySocket::ClaimReading() {
    FReadLock.lock();
    FClaimedAtMs = SteadyMs();
}

void TMySocket::ReleaseReading() {
    FReadLock.unlock();
}

int32_t TMySocket::ReceiveWait(void* Buffer, int32_t BufferSize, int WaitMs) {
    int fd = -1;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FState.load() != ssConnected || FFd < 0 || BufferSize <= 0)
            return -1;
        fd = FFd;
        generation = FGeneration;
        // Once connected the descriptor blocks (every other read and write passes MSG_DONTWAIT),
        // so this thread sleeps in the receive itself and wakes with the bytes in hand.
        if (WaitMs > 0 && WaitMs != FReceiveWaitMs) {
            const timeval limit{WaitMs / 1000, (WaitMs % 1000) * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            FReceiveWaitMs = WaitMs;
        }
    }
    ssize_t n = -1;
    do {
        n = ::recv(fd, Buffer, static_cast<size_t>(BufferSize), WaitMs > 0 ? 0 : MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        const int err = n == 0 ? 0 : errno;
        bool closed = false;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // Unless the channel was closed or connected anew meanwhile, the peer has closed.
            if (generation == FGeneration) {
                CloseLocked(err);
                closed = true;
            }
        }
        if (closed)
            Wakeup();
        return n < 0 ? -1 : 0;
    }
    return static_cast<int32_t>(n);
}

void TMySocket::DrainWakeup() {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(FWakeFd, &value, sizeof value);
}

int TMySocket::ProcessMessages(int WaitMs, const std::function<void(int)>& OnDispatch) {
    if (!IsOwnerThread())
        return 0;
    int delivered = 0;
    auto deliver = [&](int what, int err) {
        const TOnDataAvailable& handler = what == snDataAvailable      ? OnDataAvailable
                                          : what == snSessionConnected ? OnSessionConnected
                                                                       : OnSessionClosed;
        ++delivered;
        if (OnDispatch)
            OnDispatch(what);
        if (handler)
            handler(this, ErrCode16(err));
    };
    auto deliverPending = [&]() {
        bool connected = false, closed = false;
        int connectedErr = 0, closedErr = 0;
        {
            std::lock_guard<std::mutex> guard(FLock);
            std::swap(connected, FPendingConnected);
            std::swap(closed, FPendingClosed);
            connectedErr = FPendingConnectedErr;
            closedErr = FPendingClosedErr;
        }
        if (connected)
            deliver(snSessionConnected, connectedErr);
        if (closed)
            deliver(snSessionClosed, closedErr);
    };

    deliverPending();
    if (delivered > 0)
        return delivered;

    int fd = -1;
    uint64_t generation = 0;
    int state = ssClosed;
    {
        std::lock_guard<std::mutex> guard(FLock);
        fd = FFd;
        generation = FGeneration;
        state = FState.load();
    }
    // A waiting thread that reads for itself owns the socket's bytes: only the connection's
    // events are watched then. One that claimed them a moment ago is most likely about to claim
    // them again for its next exchange, so the socket is left to it until ClaimCheckMs have passed
    // since the claim, or this thread would wake at every answer together with it.
    int parkMs = -1;
    if (state == ssConnected) {
        std::unique_lock<std::mutex> reading(FReadLock, std::try_to_lock);
        const int64_t since = SteadyMs() - FClaimedAtMs.load();
        if (!reading.owns_lock())
            parkMs = ClaimCheckMs;
        else if (since >= 0 && since < ClaimCheckMs)
            parkMs = static_cast<int>(ClaimCheckMs - since);
    }
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = pollfd{FWakeFd, POLLIN, 0};
    if (fd >= 0 && state != ssClosed && parkMs < 0)
        fds[count++] = pollfd{fd, static_cast<short>(state == ssConnecting ? POLLOUT : POLLIN), 0};
    int r = ::poll(fds, count, parkMs >= 0 && (WaitMs < 0 || WaitMs > parkMs) ? parkMs : WaitMs);
    if (r <= 0)
        return 0;
    if (fds[0].revents & POLLIN)
        DrainWakeup();
    if (count > 1 && fds[1].revents != 0) {
        int event = 0;
        int err = 0;
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (generation == FGeneration && FFd >= 0) {
                if (FState.load() == ssConnecting) {
                    socklen_t len = sizeof err;
                    ::getsockopt(FFd, SOL_SOCKET, SO_ERROR, &err, &len);
                    if (err == 0 && !(fds[1].revents & (POLLERR | POLLHUP))) {
                        SetBlocking(FFd);
                        FState = ssConnected;
                        event = snSessionConnected;
                    } else {
                        FPendingConnected = true;
                        FPendingConnectedErr = err != 0 ? err : ECONNREFUSED;
                        CloseLocked(FPendingConnectedErr);
                    }
                } else if (FState.load() == ssConnected && OnDataAvailable) {
                    // The handler reads; its Receive notices the end of the stream.
                    event = snDataAvailable;
                } else if (FState.load() == ssConnected) {
                    // Nobody reads: look whether the peer has closed so the state is still right.
                    char probe = 0;
                    const ssize_t n = ::recv(FFd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                    if (n > 0)
                        event = snDataAvailable;
                    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        CloseLocked(n == 0 ? 0 : errno);
                }
            }
        }
        if (event == snDataAvailable) {
            // The bytes belong to a waiting thread that has claimed them meanwhile.
            std::unique_lock<std::mutex> reading(FReadLock, std::try_to_lock);
            if (reading.owns_lock())
                deliver(event, err);
        } else if (event != 0) {
            deliver(event, err);
        }
    }
    deliverPending();
    return delivered;
}
