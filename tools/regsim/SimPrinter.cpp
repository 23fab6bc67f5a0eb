// The simulated fiscal printer: one channel (a pseudo-terminal or a loopback connection) served
// on a thread of its own.
#include "SimPrinter.h"

#include "RegisterSimulator.h"
#include "SimListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace regsim {

namespace {

constexpr char Soh = 0x01;
constexpr char Etx = 0x03;
constexpr char Eot = 0x04;
constexpr char Enq = 0x05;
constexpr char Nak = 0x15;
constexpr char Syn = 0x16;
// The length byte of a request counts 36 besides its data bytes; the frame holds 10 more bytes.
constexpr int RequestLenBase = 36;
// An answer's length byte counts 43 besides its data bytes, taken modulo 256.
constexpr int AnswerLenBase = 43;

// Sums the bytes from From up to To - 1 modulo 65536 and writes the sum as four nibbles, each
// added to '0'. Nibbles above 9 therefore come out as ':' to '?', so a sum of 0x12AB gives "12:;".
QByteArray Checksum(const QByteArray& Bytes, qsizetype From, qsizetype To) {
    uint16_t sum = 0;
    for (qsizetype i = From; i < To; ++i)
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(Bytes[i]));
    QByteArray digits(4, '0');
    for (int i = 3; i >= 0; --i, sum >>= 4)
        digits[i] = static_cast<char>('0' + (sum & 0x0F));
    return digits;
}

bool WaitFd(int Fd, short Events, int Ms) {
    pollfd p{Fd, Events, 0};
    return ::poll(&p, 1, Ms) > 0 && (p.revents & Events);
}

} // namespace

TSimPrinter::TSimPrinter(TRegisterSimulator* Register) : FRegister(Register) {}

TSimPrinter::~TSimPrinter() {
    Stop();
}

QByteArray TSimPrinter::EncodeAnswer(uint8_t Seq, uint8_t Cmd, const QByteArray& Data,
                                     const std::array<uint8_t, 6>& Status) {
    QByteArray frame;
    frame.append(Soh);
    // The frame runs SOH, length, sequence, command, data, EOT, six status bytes with their top
    // bit set, ENQ, then four checksum characters over everything after SOH up to and including
    // ENQ, then ETX.
    frame.append(static_cast<char>((Data.size() + AnswerLenBase) % 256));
    frame.append(static_cast<char>(Seq));
    frame.append(static_cast<char>(Cmd));
    frame.append(Data);
    frame.append(Eot);
    for (uint8_t b : Status)
        frame.append(static_cast<char>(b | 0x80));
    frame.append(Enq);
    frame.append(Checksum(frame, 1, frame.size()));
    frame.append(Etx);
    return frame;
}

// Calling either Start while the thread runs does nothing and reports success. A failure part way
// leaves the descriptors opened so far for Stop to close.
bool TSimPrinter::StartPty() {
    if (FThread.joinable())
        return true;
    FMasterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMasterFd < 0 || ::grantpt(FMasterFd) != 0 || ::unlockpt(FMasterFd) != 0)
        return false;
    char name[128];
    if (::ptsname_r(FMasterFd, name, sizeof name) != 0)
        return false;
    FSlavePath = QString::fromLocal8Bit(name);
    // Held open so that the line never hangs up between the test's opens, and raw from the start
    // so that nothing is echoed back before the test configures it.
    FSlaveKeepFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveKeepFd < 0)
        return false;
    termios tio{};
    ::tcgetattr(FSlaveKeepFd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(FSlaveKeepFd, TCSANOW, &tio);
    ::fcntl(FMasterFd, F_SETFL, ::fcntl(FMasterFd, F_GETFL) | O_NONBLOCK);
    // A write to this eventfd wakes the poll in Serve or in the accept loop when Stop runs.
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FStopping = false;
    // The thread serves the master until Serve returns on a stop, a read error or end of input.
    // After that, no further requests are taken.
    FThread = std::thread([this] { Serve(FMasterFd); });
    return true;
}

bool TSimPrinter::StartTcp(uint16_t Port) {
    if (FThread.joinable())
        return true;
    uint16_t bound = 0;
    FListenFd = ListenOnLoopback(Port, bound);
    if (FListenFd < 0)
        return false;
    FPort = bound;
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FStopping = false;
    // Run serves TCP clients one after another on this thread.
    FThread = std::thread([this] { Run(); });
    return true;
}

// The flag is set under FLock so that Pause and WaitFor, waiting on FChanged, see it, and the
// eventfd write breaks the poll. The descriptors are closed only after the join and then set to
// -1, so a second call closes nothing again.
void TSimPrinter::Stop() {
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStopping = true;
        }
        FChanged.notify_all();
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(FWakeFd, &one, sizeof one);
        FThread.join();
    }
    for (int* fd : {&FMasterFd, &FSlaveKeepFd, &FListenFd, &FWakeFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TSimPrinter::Run() {
    AcceptLoop(FListenFd, FWakeFd, FStopping, [this](int Client) {
        Serve(Client);
        ::close(Client);
    });
}

// Bytes left over from one read stay in pending and join the next read, so a frame split across
// reads is still assembled.
void TSimPrinter::Serve(int Fd) {
    QByteArray pending;
    while (!FStopping.load()) {
        pollfd fds[2] = {{Fd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (FStopping.load())
            return;
        // POLLHUP and POLLERR go on to the read, so a closed peer shows up as 0 or an error and
        // ends serving.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[4096];
        const ssize_t n = ::read(Fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        pending.append(chunk, n);
        TakeFrames(Fd, pending);
    }
}

void TSimPrinter::TakeFrames(int Fd, QByteArray& Pending) {
    for (;;) {
        // Anything before an opening byte is line noise.
        const qsizetype soh = Pending.indexOf(Soh);
        if (soh < 0) {
            Pending.clear();
            return;
        }
        Pending.remove(0, soh);
        if (Pending.size() < 2)
            return;
        // The length byte less 36 gives the data length n, and the whole frame is n + 10 bytes:
        // SOH, length, sequence, command, n data bytes, ENQ, four checksum characters and ETX. A
        // length byte of 41 gives n = 5 and a 15-byte frame. A byte under 36 drops just that SOH,
        // and the search starts again.
        const int n = static_cast<uint8_t>(Pending[1]) - RequestLenBase;
        if (n < 0) {
            Pending.remove(0, 1);
            continue;
        }
        const qsizetype whole = n + 10;
        if (Pending.size() < whole)
            return;
        TSimFPRequest request;
        request.Raw = Pending.left(whole);
        Pending.remove(0, whole);
        request.Seq = static_cast<uint8_t>(request.Raw[2]);
        request.Cmd = static_cast<uint8_t>(request.Raw[3]);
        request.Data = request.Raw.mid(4, n);
        // The checksum covers the length byte through ENQ.
        request.BccOk = request.Raw[4 + n] == Enq && request.Raw[whole - 1] == Etx &&
                        request.Raw.mid(5 + n, 4) == Checksum(request.Raw, 1, 5 + n);
        {
            std::lock_guard<std::mutex> guard(FLock);
            // Every frame taken is logged, damaged ones too, and waiters are woken before it is
            // answered.
            FRequests.append(request);
        }
        FChanged.notify_all();
        // A failed send ends serving on this channel.
        if (!Answer(Fd, request))
            return;
    }
}

bool TSimPrinter::Answer(int Fd, const TSimFPRequest& Request) {
    // A frame that arrived damaged is asked for again.
    if (!Request.BccOk)
        return Send(Fd, QByteArray(1, Nak));
    const std::optional<TSimPrinterFault> fault = TakeFault(Request.Cmd);
    const TSimPrinterFault how = fault ? *fault : TSimPrinterFault();
    // Silent drops the answer entirely. Otherwise Syn SYN bytes go out, each followed by PauseMs;
    // with no SYN there is one pause. Then comes either a lone NAK or the answer.
    if (how.Silent)
        return true;
    for (int i = 0; i < how.Syn; ++i) {
        if (!Send(Fd, QByteArray(1, Syn)) || !Pause(how.PauseMs))
            return false;
    }
    if (how.Syn == 0 && how.PauseMs > 0 && !Pause(how.PauseMs))
        return false;
    if (how.Nak)
        return Send(Fd, QByteArray(1, Nak));
    QByteArray bytes;
    if (how.Raw) {
        bytes = *how.Raw;
    } else {
        std::array<uint8_t, 6> status{};
        // Execute still runs when Data or Status are overridden, so state changes such as the
        // receipt counter happen as usual.
        QByteArray data = Execute(Request, status);
        if (how.Data)
            data = *how.Data;
        if (how.Status)
            status = *how.Status;
        bytes = how.Junk + EncodeAnswer(Request.Seq, Request.Cmd, data, status);
        // CutAfter counts from the end of Junk, so 0 sends only the junk.
        if (how.CutAfter >= 0)
            bytes = bytes.left(how.Junk.size() + how.CutAfter);
    }
    return Send(Fd, bytes);
}

QByteArray TSimPrinter::Execute(const TSimFPRequest& Request, std::array<uint8_t, 6>& Status) {
    // The tunnel is handled before FLock is taken, and it leaves Status all zero.
    if (Request.Cmd == 0xFF)
        return Tunnel(Request.Data);
    std::lock_guard<std::mutex> guard(FLock);
    // The answer's status starts from the current status bits, and the command may add bits to
    // byte 0.
    Status = FStatus;
    const QByteArray& data = Request.Data;
    switch (Request.Cmd) {
    case 0x6B: // articles
        if (data.startsWith('R')) {
            // A read is "R" and the code; an unknown code answers "F" and the code.
            const int code = data.mid(1).toInt();
            const auto hit = FArticles.constFind(code);
            if (hit == FArticles.constEnd())
                return "F" + QByteArray::number(code);
            return "P" + QByteArray::number(code) + ',' + QByteArray(1, hit->Tax) + ',' +
                   QByteArray::number(hit->Group) + ',' + hit->Price + ",0.000,0.00,0,0," + hit->Name + ",0,0";
        }
        // A write is "P", a tax byte, then code, group, price, a fourth field and the name,
        // separated by commas. The name is everything after the fourth comma, so
        // "PA7,1,9.99,0,Milk, 1l" stores code 7, tax 'A', group 1, price "9.99" and name "Milk,
        // 1l".
        if (data.startsWith('P') && data.size() > 2) {
            const QList<QByteArray> parts = data.mid(2).split(',');
            if (parts.size() >= 5) {
                TSimFPArticle article;
                article.Tax = data[1];
                article.Group = parts[1].toInt();
                article.Price = parts[2];
                qsizetype at = -1;
                for (int comma = 0; comma < 4; ++comma)
                    at = data.indexOf(',', at + 1);
                article.Name = data.mid(at + 1);
                FArticles.insert(parts[0].toInt(), article);
                return QByteArray();
            }
        }
        // An article command matching neither form sets bit 0 of status byte 0 and answers no
        // data.
        Status[0] |= 0x01; // syntax error
        return QByteArray();
    case 0x71:
        return QByteArray::number(FLastReceipt);
    case 0x38:
        // The counter is incremented before answering. With last receipt 41 this answers 42, and a
        // following 0x71 also answers 42.
        ++FLastReceipt;
        return QByteArray::number(FLastReceipt);
    case 0x30:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x39:
    case 0x3A:
    case 0x45:
    case 0x50:
    case 0x5D:
        // These commands are accepted with no data and no change of state.
        return QByteArray();
    default:
        Status[0] |= 0x02; // unknown command
        return QByteArray();
    }
}

QByteArray TSimPrinter::Tunnel(const QByteArray& Data) {
    // The first byte names the register's operation; the rest is "command;field;field...".
    if (!FRegister || Data.size() < 2)
        return "P";
    // "X124;a;b" calls the register's command 124 with the data "a\tb\t". A first part that is not
    // a number gives command 0.
    const QList<QByteArray> parts = Data.mid(1).split(';');
    QByteArray fields;
    for (qsizetype i = 1; i < parts.size(); ++i)
        fields += parts[i] + '\t';
    const TSimAnswer answer = FRegister->Execute(parts[0].toInt(), fields);
    if (answer.Error != 0)
        return answer.Payload.isEmpty() ? "E" + QByteArray::number(answer.Error) : answer.Payload;
    QByteArray text = answer.Payload;
    // TABs turn into semicolons, so "P\tx\t" comes back as "P;x;".
    text.replace('\t', ';');
    return text;
}

// Takes the first fault, in the order added, whose MatchCmd is negative or equals Cmd. A positive
// Count drops by one per use and the fault is removed at zero, so Count 2 fires twice. A Count of
// 0 or less keeps the fault for good.
std::optional<TSimPrinterFault> TSimPrinter::TakeFault(uint8_t Cmd) {
    std::lock_guard<std::mutex> guard(FLock);
    for (qsizetype i = 0; i < FFaults.size(); ++i) {
        if (FFaults[i].MatchCmd >= 0 && FFaults[i].MatchCmd != Cmd)
            continue;
        const TSimPrinterFault fault = FFaults[i];
        if (FFaults[i].Count > 0 && --FFaults[i].Count == 0)
            FFaults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// Writes in a loop because one write may take only part of the bytes. On EAGAIN it waits up to 100
// ms for room, and it gives up once a stop is asked.
bool TSimPrinter::Send(int Fd, const QByteArray& Bytes) {
    qsizetype sent = 0;
    while (sent < Bytes.size()) {
        const ssize_t n = ::write(Fd, Bytes.constData() + sent, static_cast<size_t>(Bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (FStopping.load())
                return false;
            WaitFd(Fd, POLLOUT, 100);
            continue;
        }
        return false;
    }
    return true;
}

// Waits on FChanged, so Stop cuts the pause short; false means the printer is stopping.
bool TSimPrinter::Pause(int Ms) {
    if (Ms <= 0)
        return !FStopping.load();
    std::unique_lock<std::mutex> lock(FLock);
    return !FChanged.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopping.load(); });
}

void TSimPrinter::SetStatusBit(int Byte, int Bit, bool On) {
    std::lock_guard<std::mutex> guard(FLock);
    // A byte outside 0 to 5 or a bit outside 0 to 7 is ignored.
    if (Byte < 0 || Byte > 5 || Bit < 0 || Bit > 7)
        return;
    if (On)
        FStatus[Byte] |= static_cast<uint8_t>(1 << Bit);
    else
        FStatus[Byte] &= static_cast<uint8_t>(~(1 << Bit));
}

void TSimPrinter::AddFault(const TSimPrinterFault& Fault) {
    std::lock_guard<std::mutex> guard(FLock);
    FFaults.append(Fault);
}

void TSimPrinter::ClearFaults() {
    std::lock_guard<std::mutex> guard(FLock);
    FFaults.clear();
}

void TSimPrinter::SetArticle(int Code, const TSimFPArticle& Article) {
    std::lock_guard<std::mutex> guard(FLock);
    FArticles.insert(Code, Article);
}

std::optional<TSimFPArticle> TSimPrinter::Article(int Code) const {
    std::lock_guard<std::mutex> guard(FLock);
    const auto hit = FArticles.constFind(Code);
    if (hit == FArticles.constEnd())
        return std::nullopt;
    return *hit;
}

void TSimPrinter::SetLastReceiptNum(int Number) {
    std::lock_guard<std::mutex> guard(FLock);
    FLastReceipt = Number;
}

QList<TSimFPRequest> TSimPrinter::Requests() const {
    std::lock_guard<std::mutex> guard(FLock);
    // A copy of its own, made under the lock: the serving thread goes on appending to the list.
    QList<TSimFPRequest> copy = FRequests;
    copy.detach();
    return copy;
}

void TSimPrinter::ClearLog() {
    std::lock_guard<std::mutex> guard(FLock);
    FRequests.clear();
}

// Pred runs without FLock held, so it may call Requests or other members that lock. Between checks
// the thread sleeps until FChanged is notified or 10 ms pass. A TimeoutMs of 0 or less checks only
// once.
bool TSimPrinter::WaitFor(const std::function<bool()>& Pred, int TimeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (Pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait_for(lock, std::chrono::milliseconds(10));
    }
}

} // namespace regsim
