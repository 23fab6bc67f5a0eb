/*
 * Opens a serial device in raw mode with an exclusive lock and then drives it synchronously
 * through the descriptor FFd, which is -1 whenever the port is closed. Writes loop against one
 * deadline for the whole block. Reads take one byte at a time, sleeping in poll for a timeout
 * derived from the SetTimeouts fields. WaitForByte and ReadByteToDataBuf build on ReadByte and
 * append to the FData accumulator, which Open, Close and DiscardInput empty. Open records why it
 * failed through FailOpen.
 */
#include "MyComPort.h"

#include "Clock.h"

#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Line speeds the terminal driver knows.
speed_t SpeedConstant(int32_t Speed) {
    // Any speed not listed maps to B0, which Open refuses with EINVAL; for example, 14400 gets the
    // standard-speed message.
    switch (Speed) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

void DiscardQueues(int Fd) {
    ::tcflush(Fd, TCIOFLUSH);
}

} // namespace

TMyComPort::~TMyComPort() {
    Close();
}

QString TMyComPort::DevicePath(const QString& Port) {
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(Port.trimmed());
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return Port;
}

bool TMyComPort::FailOpen(const QString& Device, int Errno) {
    FOpenErrno = Errno;
    FOpenError = OpenErrorTextFor(Device, Errno);
    return false;
}

QString TMyComPort::OpenErrorTextFor(const QString& Device, int Errno) {
    QString text;
    switch (Errno) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text = QStringLiteral("Порт %1 не найден: проверьте имя порта и подключение кабеля.").arg(Device);
        break;
    case EACCES:
    case EPERM:
        text = QStringLiteral("Нет доступа к порту %1: добавьте пользователя в группу dialout "
                              "(sudo usermod -aG dialout $USER) и войдите в систему заново.")
                   .arg(Device);
        break;
    case EBUSY:
    // Open already turns flock's EWOULDBLOCK into EBUSY; both codes lead to the "port busy" text.
    case EWOULDBLOCK:
        text = QStringLiteral("Порт %1 занят другой программой: закройте ее и повторите.").arg(Device);
        break;
    case ENOTTY:
        text = QStringLiteral("%1 не является последовательным портом: укажите устройство вида "
                              "/dev/ttyUSB0 или /dev/ttyS0.")
                   .arg(Device);
        break;
    case EINVAL:
        text = QStringLiteral("Порт %1 не принимает заданную скорость: укажите одну из стандартных "
                              "скоростей (9600, 19200, 115200).")
                   .arg(Device);
        break;
    default:
        text =
            QStringLiteral("Не удалось открыть порт %1: %2.").arg(Device, QString::fromLocal8Bit(std::strerror(Errno)));
        break;
    }
    return text;
}

int32_t TMyComPort::Open(const QString& Port, int32_t Speed) {
    // Reopening first releases any previous descriptor and its lock, then resets the error state
    // so a success leaves it empty.
    Close();
    FOpenError.clear();
    FOpenErrno = 0;
    const QString device = DevicePath(Port);
    const speed_t speed = SpeedConstant(Speed);
    if (speed == B0) {
        FailOpen(device, EINVAL);
        return -1;
    }
    // Not blocking: a modem line without carrier must not hold the open, and every wait below
    // has its own timeout.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        FailOpen(device, errno);
        return -1;
    }
    // FFd is still -1 at this point, so Close would not release fd; every failure after the open
    // must go through this lambda to close it.
    auto refuse = [&](int Errno) {
        ::close(fd);
        FailOpen(device, Errno);
        return -1;
    };
    if (!::isatty(fd))
        return refuse(ENOTTY);
    // The port is this program's alone: a second open, by us or anyone honouring the lock, fails.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
    ::ioctl(fd, TIOCEXCL);
    // Drops whatever the driver queued before this program took the line.
    DiscardQueues(fd);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return refuse(errno);
    ::cfmakeraw(&tio);
    // On top of raw mode, this forces 8 data bits, no parity, one stop bit and no hardware flow
    // control; CLOCAL ignores the modem lines and CREAD enables the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, read returns at once with whatever is there; all waiting happens
    // in poll through WaitReady.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return refuse(errno);

    // DTR up, RTS down; a line without modem signals (a pseudo-terminal) simply has none.
    int bits = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &bits);
    bits = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &bits);
    // Discards again, after the speed and modem lines have changed.
    DiscardQueues(fd);

    // FFd must be set before SetTimeouts, which changes nothing and returns 0 while the port is
    // closed.
    FFd = fd;
    FData.clear();
    // With ReadTimeout 500, a one-byte read waits 1 + 500 = 501 ms, and a 10-byte write gets 10 +
    // 1000 ms.
    SetTimeouts(static_cast<uint32_t>(FReadTimeout), 1, static_cast<uint32_t>(FReadTimeout), 1, 1000);
    return fd;
}

int32_t TMyComPort::Close() {
    if (FFd < 0)
        return -1;
    FData.clear();
    const int fd = FFd;
    FFd = -1;
    DiscardQueues(fd);
    // The line stays open elsewhere (a pseudo-terminal's other side): let the next program in.
    ::ioctl(fd, TIOCNXCL);
    return ::close(fd);
}

void TMyComPort::DiscardInput() {
    FData.clear();
    if (FFd >= 0)
        ::tcflush(FFd, TCIFLUSH);
}

int32_t TMyComPort::SetTimeouts(uint32_t RI, uint32_t RM, uint32_t RC, uint32_t WM, uint32_t WC) {
    if (FFd < 0)
        return 0;
    FReadInterval = RI;
    FReadPerByte = RM;
    FReadConstant = RC;
    FWritePerByte = WM;
    FWriteConstant = WC;
    return 1;
}

bool TMyComPort::WaitReady(short Events, int64_t Ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
        pollfd p{FFd, Events, 0};
        const int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // A negative remaining time is clamped to 0, so poll checks once without blocking; after
        // EINTR it retries with what is left until the deadline.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)));
        if (n > 0)
            return (p.revents & Events) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

int32_t TMyComPort::Write(const void* Buf, int32_t BufSize) {
    if (FFd < 0 || BufSize <= 0)
        return 0;
    // One deadline covers the whole buffer: 100 bytes with 1 ms per byte plus 1000 gives 1100 ms.
    // On a hard error or at the deadline, the partial count is returned.
    const int64_t limit = int64_t(FWritePerByte) * BufSize + FWriteConstant;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    const auto* bytes = static_cast<const uint8_t*>(Buf);
    int32_t written = 0;
    while (written < BufSize) {
        const ssize_t n = ::write(FFd, bytes + written, static_cast<size_t>(BufSize - written));
        if (n > 0) {
            written += static_cast<int32_t>(n);
            continue;
        }
        // A zero-byte write is handled like EAGAIN: wait for room and try again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !WaitReady(POLLOUT, left))
            break;
    }
    return written;
}

int32_t TMyComPort::ReadByte(uint8_t& B) {
    if (FFd < 0)
        return 0;
    // The read of one byte waits its total timeout. Without totals, an infinite interval means
    // "return at once" and any other interval bounds the wait for the byte.
    int64_t total = int64_t(FReadPerByte) + FReadConstant;
    // With both totals 0 and an interval of 200, the wait is 200 ms; with the interval 0xFFFFFFFF,
    // total stays 0 and a missing byte returns 0 at once.
    if (total == 0 && FReadInterval != 0xFFFFFFFFu)
        total = FReadInterval;
    for (;;) {
        const ssize_t n = ::read(FFd, &B, 1);
        if (n == 1)
            return 1;
        if (n < 0 && errno == EINTR)
            continue;
        // A 0-byte read, or any error other than EAGAIN, returns 0 without waiting.
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return 0;
        // There is only one wait: after poll reports readiness, a single further read decides the
        // result.
        if (total <= 0 || !WaitReady(POLLIN, total))
            return 0;
        const ssize_t again = ::read(FFd, &B, 1);
        return again == 1 ? 1 : 0;
    }
}

uint8_t TMyComPort::GetByte() {
    uint8_t b = 0;
    // A received zero byte cannot be told apart from no byte.
    return ReadByte(b) == 1 ? b : 0;
}

int32_t TMyComPort::ReadByteToDataBuf() {
    uint8_t b = 0;
    if (ReadByte(b) == 1)
        FData.append(static_cast<char>(b));
    return DataBufferSize();
}

TErrorCode TMyComPort::WaitForByte(uint8_t WB, uint32_t TimeOut) {
    uint32_t start = TickCountMs();
    do {
        uint8_t b = 0;
        if (ReadByte(b) == 1) {
            // WaitByte is tested first, so a WB or NAK equal to it is never matched. Only this
            // byte restarts the timeout; other bytes do not.
            if (b == FWaitByte) {
                // The device asks for more time.
                start = TickCountMs();
                continue;
            }
            FData.append(static_cast<char>(b));
            if (b == WB)
                return comOK;
            // NAK is tested after WB, so a WB equal to NAKByte yields comOK.
            if (b == FNAKByte)
                return comNAK;
        }
    } while (uint32_t(TickCountMs() - start) < TimeOut);
    return comTimeOut;
}

TErrorCode TMyComPort::WaitForDataSize(uint32_t TimeOut, int32_t Size) {
    const uint32_t start = TickCountMs();
    for (;;) {
        // Counts only what the driver holds; bytes already in FData do not count. The check
        // repeats every millisecond.
        if (GetInDataSize() >= Size)
            return comOK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (uint32_t(TickCountMs() - start) >= TimeOut)
            return comTimeOut;
    }
}

int32_t TMyComPort::GetInDataSize() const {
    if (FFd < 0)
        return 0;
    int pending = 0;
    // A failing ioctl is reported as 0 pending bytes.
    if (::ioctl(FFd, FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

void TMyComPort::GetBuffer(void* Buf) const {
    if (!FData.isEmpty())
        std::memcpy(Buf, FData.constData(), static_cast<size_t>(FData.size()));
}

uint8_t TMyComPort::GetDataBufer(int32_t Index) const {
    // An index out of range reads as 0, the same as a stored zero byte.
    if (Index < 0 || Index >= FData.size())
        return 0;
    return static_cast<uint8_t>(FData[Index]);
}
