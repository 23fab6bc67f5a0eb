// The simulated register: a loopback listener serving one client at a time on its own thread.
#include "RegisterSimulator.h"

#include "SimListener.h"
#include "SimParams.h"
#include "Win1251.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace regsim {

namespace {

// The serial number that command 255 reports under "IDnumber" until SetSerial or SetParameter
// replaces it.
constexpr char DefaultSerial[] = "TZ00000001";
// The prefix that marks a barcode as carrying a weight.
constexpr char DefaultScaleBarMask[] = "22";
// Size of the stack buffer that each recv in Serve fills. A request longer than this arrives over
// several reads and is joined in the pending buffer.
constexpr int ReadChunk = 4096;

// Loops because send may write fewer bytes than asked. It gives up on any error other than EINTR,
// or when send returns zero. MSG_NOSIGNAL makes a write to a peer that has gone away fail with an
// error instead of raising SIGPIPE, which would end the process.
bool WriteAll(int Fd, const char* Data, qsizetype Size) {
    while (Size > 0) {
        const ssize_t n = ::send(Fd, Data, static_cast<size_t>(Size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= n;
    }
    return true;
}

} // namespace

// The defaults go in before the handlers, so command 255 can read them from the very first
// request. InstallParamHandlers runs after the standard handlers, so any handler it sets through
// SetHandler for the same command and prefix replaces the standard one.
TRegisterSimulator::TRegisterSimulator() {
    FState.Parameters.insert("IDnumber", DefaultSerial);
    FState.Parameters.insert("EcrScaleBarMask", DefaultScaleBarMask);
    InstallStandardHandlers();
    InstallParamHandlers(*this);
}

// Stop joins the serving thread before the members it uses are destroyed. Destroying a std::thread
// that is still joinable would call std::terminate.
TRegisterSimulator::~TRegisterSimulator() {
    Stop();
}

void TRegisterSimulator::InstallStandardHandlers() {
    // Command 255: read (empty value) or write a named parameter.
    SetHandler(255, QByteArray(), [](const TSimRequest& Request, TSimState& State) {
        // The name is field 0 and the value is field 2; field 1 is never read. An absent or empty
        // third field makes the request a read, so this command can never set a parameter to an
        // empty value.
        const QList<QByteArray> fields = Request.Fields();
        const QByteArray name = fields.value(0);
        const QByteArray value = fields.value(2);
        // Only names that are already present can be read or written. An unknown name answers
        // -12001 and is not created.
        if (!State.Parameters.contains(name))
            return TSimAnswer::Failure(-12001, win1251::Encode(QStringLiteral("Ошибка в параметрах команды")));
        if (value.isEmpty())
            return TSimAnswer::Data({State.Parameters.value(name)});
        State.Parameters.insert(name, value);
        return TSimAnswer::Data({});
    });
    // Command 107: the article table, one handler per operation letter.
    for (const char* op : {"R\t", "F\t", "L\t", "N\t", "P\t", "D\t"})
        SetHandler(107, op, [](const TSimRequest& Request, TSimState& State) {
            // All six letters share the table's own dispatcher. The prefixes include the tab: data
            // "R\t5" matches "R\t", while data "RX" matches none of them and falls to E0001 in
            // RunHandler.
            return State.Articles.Answer(Request.Fields());
        });
    // Command 80: the beeper.
    SetHandler(80, QByteArray(), [](const TSimRequest&, TSimState&) { return TSimAnswer::Data({}); });
}

// A second Start while the thread runs returns true and keeps the first port. With Port 0 the
// system chooses the port, and bound receives the actual number, which Port() then reports.
bool TRegisterSimulator::Start(uint16_t Port) {
    if (FThread.joinable())
        return true;
    uint16_t bound = 0;
    FListenFd = ListenOnLoopback(Port, bound);
    if (FListenFd < 0)
        return false;
    FPort = bound;
    // Stop writes to this eventfd, which makes it readable. Serve polls it next to the client, so
    // even a wait on a silent client is interrupted. It is also handed to AcceptLoop.
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Reset before the thread starts, so the simulator can serve again after a Stop.
    FStopping = false;
    FThread = std::thread([this] { Run(); });
    return true;
}

// Stop returns at once when the simulator was never started or is already stopped, which makes the
// destructor's call harmless.
void TRegisterSimulator::Stop() {
    if (!FThread.joinable())
        return;
    {
        // The flag is set under FLock so that a Pause waiting on FChanged cannot miss it between
        // checking its predicate and going to sleep.
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(FWakeFd, &one, sizeof one);
    // The thread is joined before the descriptors are closed, so it never polls a closed or reused
    // descriptor.
    FThread.join();
    ::close(FListenFd);
    ::close(FWakeFd);
    FListenFd = -1;
    FWakeFd = -1;
}

void TRegisterSimulator::Run() {
    AcceptLoop(FListenFd, FWakeFd, FStopping, [this](int Client) { Serve(Client); });
}

void TRegisterSimulator::Serve(int Client) {
    // Answers go out in more than one write when scripted so; they must not wait for acknowledgements.
    const int one = 1;
    ::setsockopt(Client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        // Publishing FClient lets SendUnsolicited reach this client from other threads. Clearing
        // OpenSets makes each connection start with no set open. While FRequireOpenSet is on,
        // commands are therefore refused with header error 14 until their set is opened on this
        // connection.
        std::lock_guard<std::mutex> guard(FLock);
        FClient = Client;
        ++FConnections;
        FState.OpenSets.clear();
    }
    FChanged.notify_all();

    // A single recv may hold part of a request or several requests. The bytes are kept here, and
    // the inner loop keeps calling TakeRequest until it yields nothing.
    QByteArray pending;
    // Counts the requests answered on this connection only; FCloseAfterPackets is checked against
    // it.
    int answered = 0;
    bool open = true;
    while (open && !FStopping.load()) {
        pollfd fds[2] = {{Client, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A wake from the eventfd or a stop goes back to the loop condition, which ends the loop
        // because FStopping is set. POLLHUP and POLLERR go on to the recv, whose result then ends
        // the connection.
        if (FStopping.load() || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[ReadChunk];
        const ssize_t n = ::recv(Client, chunk, sizeof chunk, 0);
        // Zero means the client closed the connection. Any error other than EINTR also ends the
        // connection.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        {
            std::lock_guard<std::mutex> guard(FLock);
            // Counted before parsing, so BytesReceived includes bytes of requests that are not yet
            // complete.
            FBytesReceived += n;
        }
        pending.append(chunk, n);
        while (open) {
            std::optional<TSimRequest> request = TakeRequest(pending);
            if (!request)
                break;
            {
                std::lock_guard<std::mutex> guard(FLock);
                if (FKeepLog)
                    FRequests.append(request->Raw);
            }
            FChanged.notify_all();
            // Answer returns false after a scripted close, a cut answer, a failed write or a stop
            // during a pause. The connection then ends, and any requests still buffered go
            // unanswered.
            open = Answer(Client, *request);
            ++answered;
            std::lock_guard<std::mutex> guard(FLock);
            // The check follows the answer. With SetCloseAfterPackets(2), the connection closes
            // right after the second answer, even when a third request is already pending. A count
            // of 0 still lets the first request be answered.
            if (FCloseAfterPackets >= 0 && answered >= FCloseAfterPackets)
                open = false;
        }
    }
    {
        // FWriteLock is taken before FLock, the same order SendUnsolicited uses. This keeps the
        // two from deadlocking, and the descriptor is never closed in the middle of an unsolicited
        // write.
        std::lock_guard<std::mutex> writing(FWriteLock);
        std::lock_guard<std::mutex> guard(FLock);
        FClient = -1;
        ::close(Client);
    }
    FChanged.notify_all();
}

// Faults are tried in the order they were added, and only the first match applies. The copy
// returned is taken before the count drops. Times(3) serves three matches and is then removed; a
// count of -1 is never decremented and so applies to every match.
std::optional<TSimFault> TRegisterSimulator::TakeFault(const TSimRequest& Request) {
    std::lock_guard<std::mutex> guard(FLock);
    for (qsizetype i = 0; i < FFaults.size(); ++i) {
        if (!FFaults[i].Matches(Request))
            continue;
        TSimFault fault = FFaults[i];
        if (FFaults[i].Count > 0 && --FFaults[i].Count == 0)
            FFaults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

bool TRegisterSimulator::Answer(int Client, const TSimRequest& Request) {
    const std::optional<TSimFault> fault = TakeFault(Request);
    // A default fault means ordinary behaviour: no replacement, no delay, no segments and
    // CloseAfterBytes -1. The encoded answer then goes out whole.
    const TSimFault plain;
    const TSimFault& how = fault ? *fault : plain;
    // Nothing is sent, but the connection stays open, and the request still counts toward
    // FCloseAfterPackets.
    if (how.Silent)
        return true;
    QByteArray bytes;
    // The fault's delay and the global delay add up. For example, Late(300) with
    // SetAnswerDelay(50) waits 350 ms. A handler's DelayMs is added below, but not when raw bytes
    // are sent.
    int delay = how.DelayMs + FAnswerDelayMs.load();
    if (how.Raw) {
        bytes = *how.Raw;
    } else {
        // A fault carrying a raw reply or a replacement answer skips Dispatch. In that case no set
        // is opened or closed and no handler runs for this request.
        const TSimAnswer answer = how.Answer ? *how.Answer : Dispatch(Request);
        if (answer.Close)
            return false;
        delay += answer.DelayMs;
        bytes = EncodeAnswer(Request, answer);
    }
    // A Stop during the delay drops the answer and ends the connection.
    if (delay > 0 && !Pause(delay))
        return false;
    {
        // The whole encoded answer is logged before sending, so Answers holds it even when a fault
        // cuts it short.
        std::lock_guard<std::mutex> guard(FLock);
        if (FKeepLog)
            FAnswers.append(bytes);
    }
    FChanged.notify_all();
    return SendBytes(Client, bytes, how);
}

bool TRegisterSimulator::SendBytes(int Client, const QByteArray& Bytes, const TSimFault& Fault) {
    // CutAndClose(5) sends 5 bytes of a 20-byte answer. On a 3-byte answer it sends all 3.
    const qsizetype limit =
        Fault.CloseAfterBytes >= 0 ? std::min<qsizetype>(Fault.CloseAfterBytes, Bytes.size()) : Bytes.size();
    qsizetype sent = 0;
    // Segmented({2, 3}, 10) on 12 bytes sends 2, pauses, sends 3, pauses, then sends the remaining
    // 7. There is no pause before the first piece. Sizes below 1 count as 1, so the loop always
    // advances.
    for (qsizetype piece = 0; sent < limit; ++piece) {
        qsizetype size = limit - sent;
        if (piece < Fault.Segments.size())
            size = std::min<qsizetype>(size, std::max(1, Fault.Segments[piece]));
        if (sent > 0 && Fault.PauseMs > 0 && !Pause(Fault.PauseMs))
            return false;
        // The write lock is held for one piece at a time and released during the pauses.
        // Unsolicited packets can therefore land between pieces but never inside one.
        std::lock_guard<std::mutex> writing(FWriteLock);
        if (!WriteAll(Client, Bytes.constData() + sent, size))
            return false;
        sent += size;
    }
    // A cut fault ends the connection even when the cut covered the whole answer.
    return Fault.CloseAfterBytes < 0;
}

TSimAnswer TRegisterSimulator::Dispatch(const TSimRequest& Request) {
    std::lock_guard<std::mutex> guard(FLock);
    switch (Request.Cop) {
    case SimOpenSet:
        if (Request.CSet == 255) {
            // The on-line status: two leading fields, then the states of sets 5, 1 and 9.
            const auto state = [&](int set) { return QByteArray::number(FState.OpenSets.contains(set) ? 1 : 0); };
            // With sets 1 and 9 open and set 5 closed, the answer text is "0\t0\t0\t1\t1".
            return TSimAnswer{0, "0\t0\t" + state(5) + '\t' + state(1) + '\t' + state(9)};
        }
        // Opening a set that is already open changes nothing. Closing a set that was never opened
        // also answers empty.
        FState.OpenSets.insert(Request.CSet);
        return TSimAnswer::Empty();
    case SimCloseSet:
        FState.OpenSets.remove(Request.CSet);
        return TSimAnswer::Empty();
    case SimCommand: {
        if (Request.Command < 0)
            return TSimAnswer::HeaderError(13, "E0001");
        // The check uses the set number carried by the request itself.
        if (FRequireOpenSet && !FState.OpenSets.contains(Request.CSet))
            return TSimAnswer::HeaderError(14);
        return RunHandler(Request);
    }
    default:
        return TSimAnswer::HeaderError(14);
    }
}

// The longest matching prefix wins. With handlers for "" and "R\t", the data "R\t5" goes to the
// second and "X" to the first. Two different prefixes of equal length cannot both match the same
// data, so the order of the list never matters.
TSimAnswer TRegisterSimulator::RunHandler(const TSimRequest& Request) {
    const auto handlers = FHandlers.constFind(Request.Command);
    if (handlers == FHandlers.constEnd())
        return TSimAnswer::HeaderError(13, "E0001");
    const THandler* best = nullptr;
    qsizetype bestLength = -1;
    for (const auto& entry : *handlers) {
        if (Request.Data.startsWith(entry.first) && entry.first.size() > bestLength) {
            best = &entry.second;
            bestLength = entry.first.size();
        }
    }
    if (best != nullptr)
        return (*best)(Request, FState);
    return TSimAnswer::HeaderError(13, "E0001");
}

// Goes straight to the handler. No open-set check, no fault and no logging applies, and the
// request is built for set 5.
TSimAnswer TRegisterSimulator::Execute(int Command, const QByteArray& Data) {
    TSimRequest request;
    request.CSet = 5;
    request.Cop = SimCommand;
    request.LogN = 1;
    request.Command = Command;
    request.Data = Data;
    std::lock_guard<std::mutex> guard(FLock);
    return RunHandler(request);
}

bool TRegisterSimulator::Pause(int Ms) {
    std::unique_lock<std::mutex> lock(FLock);
    // Waits on FChanged instead of sleeping, so Stop cuts the pause short. A wake for any other
    // reason just re-checks the predicate. The result is true only when the full time passed
    // without a stop.
    return !FChanged.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopping.load(); });
}

void TRegisterSimulator::SetSerial(const QString& Serial) {
    SetParameter("IDnumber", win1251::Encode(Serial));
}

void TRegisterSimulator::SetParameter(const QByteArray& Name, const QByteArray& Value) {
    std::lock_guard<std::mutex> guard(FLock);
    FState.Parameters.insert(Name, Value);
}

QByteArray TRegisterSimulator::Parameter(const QByteArray& Name) const {
    std::lock_guard<std::mutex> guard(FLock);
    return FState.Parameters.value(Name);
}

void TRegisterSimulator::SetHandler(int Command, const QByteArray& Prefix, THandler Handler) {
    std::lock_guard<std::mutex> guard(FLock);
    // A prefix already present has its handler replaced in place; a new prefix is appended.
    QList<QPair<QByteArray, THandler>>& list = FHandlers[Command];
    for (auto& entry : list) {
        if (entry.first == Prefix) {
            entry.second = std::move(Handler);
            return;
        }
    }
    list.append({Prefix, std::move(Handler)});
}

void TRegisterSimulator::WithState(const std::function<void(TSimState&)>& Action) {
    std::lock_guard<std::mutex> guard(FLock);
    // Action runs while FLock is held. Calling a locking method of the simulator from it would
    // lock the same std::mutex twice.
    Action(FState);
}

void TRegisterSimulator::SetRequireOpenSet(bool Value) {
    std::lock_guard<std::mutex> guard(FLock);
    FRequireOpenSet = Value;
}

void TRegisterSimulator::AddFault(const TSimFault& Fault) {
    std::lock_guard<std::mutex> guard(FLock);
    FFaults.append(Fault);
}

void TRegisterSimulator::ClearFaults() {
    std::lock_guard<std::mutex> guard(FLock);
    FFaults.clear();
}

void TRegisterSimulator::SetCloseAfterPackets(int Count) {
    std::lock_guard<std::mutex> guard(FLock);
    FCloseAfterPackets = Count;
}

bool TRegisterSimulator::SendUnsolicited(uint8_t CSet, uint8_t Cop, uint8_t LogN, uint8_t Error,
                                         const QByteArray& Payload) {
    const QByteArray bytes = EncodePacket(CSet, Cop, LogN, Error, Payload);
    // FWriteLock is held from reading FClient through the write. Serve cannot close the client in
    // between, and the packet never lands inside a piece of an answer.
    std::lock_guard<std::mutex> writing(FWriteLock);
    int client = -1;
    {
        std::lock_guard<std::mutex> guard(FLock);
        client = FClient;
        if (client >= 0 && FKeepLog)
            FAnswers.append(bytes);
    }
    return client >= 0 && WriteAll(client, bytes.constData(), bytes.size());
}

void TRegisterSimulator::SetKeepLog(bool Value) {
    std::lock_guard<std::mutex> guard(FLock);
    FKeepLog = Value;
}

QList<QByteArray> TRegisterSimulator::Requests() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

QList<QByteArray> TRegisterSimulator::Answers() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FAnswers;
}

int64_t TRegisterSimulator::BytesReceived() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBytesReceived;
}

int TRegisterSimulator::Connections() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FConnections;
}

bool TRegisterSimulator::ClientConnected() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FClient >= 0;
}

void TRegisterSimulator::ClearLog() {
    std::lock_guard<std::mutex> guard(FLock);
    FRequests.clear();
    FAnswers.clear();
    // FConnections is not reset by ClearLog.
    FBytesReceived = 0;
}

bool TRegisterSimulator::WaitFor(const std::function<bool()>& Pred, int TimeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        // Pred may ask the simulator itself, so it runs without the lock; the short slices
        // cover a change that lands between the check and the wait.
        if (Pred())
            return true;
        // Pred is checked at least once, even with a timeout of 0. False is returned only after a
        // failed check past the deadline.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait_for(lock, std::chrono::milliseconds(10));
    }
}

} // namespace regsim
