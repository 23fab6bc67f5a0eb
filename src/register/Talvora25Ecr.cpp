// Packets, command sets and answers of the register: sending, waiting, answer conventions,
// field split and the debug lines of the exchange.
#include "Talvora25Ecr.h"

#include "Clock.h"
#include "EcrErrors.h"
#include "Helpers.h"
#include "MessageLoopThread.h"
#include "Win1251.h"

#include <algorithm>
#include <optional>

namespace {

// Debug lines show the register's single-byte texts as readable text.
QByteArray Shown(const QByteArray& SingleByte) {
    return win1251::Decode(SingleByte).toUtf8();
}

// The largest piece read from the channel at once.
constexpr int ReceiveChunk = 8191;
// How long a waiting thread that pumps the channel itself blocks in one pump.
constexpr int PumpSliceMs = 100;

} // namespace

TTalvora25Ecr::TTalvora25Ecr() : DataBuf(std::make_unique<TDataBuffer>()), FSocket(std::make_unique<TMySocket>()) {
    FSocket->OnDataAvailable = [this](TMySocket* Sender, uint16_t ErrCode) { OnDataAvailable(Sender, ErrCode); };
    FSocket->OnSessionConnected = [this](TMySocket*, uint16_t) { OnSessionEvent(); };
    FSocket->OnSessionClosed = [this](TMySocket*, uint16_t) { OnSessionEvent(); };
}

TTalvora25Ecr::~TTalvora25Ecr() {
    DebugLog(QStringLiteral("Destroy"));
    Disconnect();
    if (FMsgThread) {
        FMsgThread->Terminate();
        FMsgThread->WaitFor();
        FMsgThread.reset();
    }
    if (!FSocket->Closed())
        FSocket->Close();
}

void TTalvora25Ecr::DebugLog(const QString& S) const {
    if (!FDebugConsoleProc)
        return;
    FDebugConsoleProc(QString::asprintf("%04X: ", static_cast<unsigned>(CurrentThreadId16())) + S);
}

// --- Receiving ---

void TTalvora25Ecr::OnDataAvailable(TMySocket* Sender, uint16_t ErrCode) {
    uint8_t local[ReceiveChunk];
    const int32_t count = Sender->Receive(local, ReceiveChunk);
    if (count < 1) {
        DebugLogFmt("OnDataAvailable: L = %d, ErrCode = %d", count, ErrCode);
        OnSessionEvent();
        return;
    }
    DebugLogFmt("OnDataAvailable: L = %d, B[0] = %d, B[L] = %d", count, local[0], local[count - 1]);
    {
        // The waiting thread sees the new length only together with the bytes behind it.
        std::lock_guard<std::mutex> guard(DataBuf->LockObject());
        try {
            DataBuf->WriteBytes(local, count);
        } catch (const EDataBufferError& e) {
            DebugLog(e.Message());
        }
    }
    FChannelEvent.notify_all();
}

void TTalvora25Ecr::OnSessionEvent() {
    // Taking the lock orders the channel's new state before any waiter's next look at it.
    { std::lock_guard<std::mutex> guard(DataBuf->LockObject()); }
    FChannelEvent.notify_all();
}

bool TTalvora25Ecr::WaitUntil(int64_t DeadlineMs, const std::function<bool()>& Ready) {
    std::unique_lock<std::mutex> lock(DataBuf->LockObject());
    for (;;) {
        if (Ready())
            return true;
        const int64_t left = DeadlineMs - NowMs();
        if (left <= 0)
            return false;
        if (FExternalMessageLoop) {
            FChannelEvent.wait_for(lock, std::chrono::milliseconds(left));
        } else {
            lock.unlock();
            FSocket->ProcessMessages(static_cast<int>(std::min<int64_t>(left, PumpSliceMs)));
            lock.lock();
        }
    }
}

class TTalvora25Ecr::TReadingClaim {
public:
    explicit TReadingClaim(TTalvora25Ecr& Ecr) : FEcr(Ecr) {
        if (!FEcr.FExternalMessageLoop || FEcr.FReadingDirect || FEcr.FDebugConsoleProc || FEcr.FComPortMode)
            return;
        FEcr.FSocket->ClaimReading();
        FEcr.FReadingDirect = true;
        FOwned = true;
    }
    ~TReadingClaim() {
        if (!FOwned)
            return;
        FEcr.FReadingDirect = false;
        FEcr.FSocket->ReleaseReading();
    }
    TReadingClaim(const TReadingClaim&) = delete;
    TReadingClaim& operator=(const TReadingClaim&) = delete;

private:
    TTalvora25Ecr& FEcr;
    bool FOwned = false;
};

int32_t TTalvora25Ecr::ReceiveDirect(int WaitMs) {
    uint8_t local[ReceiveChunk];
    const int32_t count = FSocket->ReceiveWait(local, ReceiveChunk, WaitMs);
    if (count < 1)
        return count; // nothing came, or the end of the connection (the channel is closed now)
    std::lock_guard<std::mutex> guard(DataBuf->LockObject());
    try {
        DataBuf->WriteBytes(local, count);
    } catch (const EDataBufferError& e) {
        DebugLog(e.Message());
    }
    return count;
}

bool TTalvora25Ecr::WaitForBytes(int64_t DeadlineMs, int32_t Count) {
    if (!FReadingDirect)
        return WaitUntil(DeadlineMs, [&] { return DataBuf->BufLength() >= Count || !FSocket->Connected(); });
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(DataBuf->LockObject());
            if (DataBuf->BufLength() >= Count)
                return true;
        }
        if (!FSocket->Connected())
            return true;
        const int64_t left = DeadlineMs - NowMs();
        if (left <= 0)
            return false;
        ReceiveDirect(static_cast<int>(std::min<int64_t>(left, PumpSliceMs)));
    }
}

void TTalvora25Ecr::ClearDataBuf() {
    // Bytes that came while nobody read (a late answer, an on-line packet) may still lie in the
    // socket when this thread reads for itself: they are dropped with the rest.
    if (FReadingDirect) {
        while (FSocket->Connected() && ReceiveDirect(0) > 0) {
        }
    }
    std::lock_guard<std::mutex> guard(DataBuf->LockObject());
    DataBuf->Clear();
}

int32_t TTalvora25Ecr::WaitForData(uint32_t Timeout, uint8_t& First, bool EmptyFirst) {
    DebugLog(QStringLiteral("WaitForData begin ..."));
    if (EmptyFirst)
        ClearDataBuf();
    // A connection that is gone cannot bring an answer any more.
    const bool arrived = WaitForBytes(NowMs() + Timeout, 1);
    std::lock_guard<std::mutex> guard(DataBuf->LockObject());
    if (!arrived || DataBuf->BufLength() < 1)
        return ecrerr::erTimeout;
    DebugLogFmt("WaitForData: DataBuf.BufLength = %d", DataBuf->BufLength());
    First = DataBuf->GetByte();
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::WaitForDataBlock(uint32_t Timeout, bool EmptyFirst) {
    DebugLog(QStringLiteral("WaitForDataBlock begin ..."));
    uint8_t length = 0;
    const int32_t r = WaitForData(Timeout, length, EmptyFirst);
    if (r != ecrerr::erOK)
        return r;
    // The length byte counts the bytes after itself: a whole answer is length + 1 bytes.
    const int32_t whole = length + 1;
    const bool complete = WaitForBytes(NowMs() + Timeout, whole);
    {
        std::lock_guard<std::mutex> guard(DataBuf->LockObject());
        const int32_t have = DataBuf->BufLength();
        // Too short to hold a header or cut off: not an answer that can be trusted.
        if (!complete || have < whole || whole < ecrpacket::HeaderSize)
            return ecrerr::erTimeout;
        // The answer is as long as its length byte says. Bytes behind it (a late duplicate, an
        // on-line packet) belong to no exchange that waits now; they are dropped, not allowed to
        // fail the answer that arrived whole.
        if (have > whole) {
            DebugLogFmt("WaitForDataBlock: %d bytes after the answer dropped", have - whole);
            DataBuf->SetBufLength(whole);
        }
        DebugLogFmt("WaitForDataBlock(ecOK): DataBuf.BufLength = %d", whole);
        if (FDebugConsoleProc) {
            DebugLogFmt("-> %s", DataBuf->AsString(true).toUtf8().constData());
            DebugLogFmt("-> %s", DataBuf->AsHexString(QStringLiteral(" ")).toUtf8().constData());
        }
    }
    QByteArray answerBytes;
    {
        std::lock_guard<std::mutex> guard(DataBuf->LockObject());
        answerBytes = DataBuf->AsBytes();
    }
    if (CheckAnswerError()) {
        if (!KnownErrorAnswer()) {
            // An error byte no register sends, or an "E" code that is none: noise, not a refusal.
            FBadAnswer = answerBytes;
            DebugLogFmt("WaitForDataBlock: no register error: %s", answerBytes.toHex(' ').constData());
            return ecrerr::erBadAnswer;
        }
        DebugLogFmt("WaitForDataBlock: Err = %d, ErrCode = %s: %s", FLastCashError,
                    Shown(FLastCashErrorCode).constData(),
                    GetLastErrorMessage(ecrerr::erCashError).toUtf8().constData());
        return ecrerr::erCashError;
    }
    return ecrerr::erOK;
}

bool TTalvora25Ecr::CheckAnswerError() {
    FLastCashError = 0;
    bool error = false;
    {
        std::lock_guard<std::mutex> guard(DataBuf->LockObject());
        if (DataBuf->BufLength() >= ecrpacket::HeaderSize) {
            DataBuf->ReadBytes(&Tv500Block, ecrpacket::HeaderSize);
            FLastCashError = Tv500Block.Error;
            error = FLastCashError != 0;
        }
    }
    if (error)
        FLastCashErrorCode = GetAnswerData();
    return error;
}

bool TTalvora25Ecr::KnownErrorAnswer() const {
    switch (FLastCashError) {
    case 2:
    case 4:
    case 14:
    case 255:
        return true;
    case ecrerr::CommandExecutionError: {
        const QByteArray& code = FLastCashErrorCode;
        if (code.isEmpty())
            return true;
        if (code.size() != 5 || code[0] != 'E')
            return false;
        return std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    default:
        return false;
    }
}

QByteArray TTalvora25Ecr::GetAnswerData() {
    std::lock_guard<std::mutex> guard(DataBuf->LockObject());
    // Bytes that came in behind the answer since it was found whole are not part of it.
    if (DataBuf->BufLength() >= 1 && DataBuf->BufLength() > DataBuf->GetByte() + 1) {
        DebugLogFmt("WaitForDataBlock: %d bytes after the answer dropped",
                    DataBuf->BufLength() - DataBuf->GetByte() - 1);
        DataBuf->SetBufLength(DataBuf->GetByte() + 1);
    }
    if (DataBuf->BufLength() <= ecrpacket::HeaderSize) {
        DataBuf->SetBufLength(0);
        return QByteArray();
    }
    DataBuf->TrimBytes(ecrpacket::HeaderSize, 0);
    QByteArray text = DataBuf->AsBytes();
    text.replace(QByteArrayView("\0", 1), QByteArrayView("#0"));
    return text;
}

// --- Sending ---

bool TTalvora25Ecr::SendPacket(const T500PacketHeader& Header, const QByteArray& Data) {
    // A send the channel refuses means the line is gone, even before the channel's own closing
    // notice has come through.
    const auto broken = [this] {
        FSendFailed = true;
        return false;
    };
    if (!FSocket->Connected())
        return false;
    if (FSocket->Send(&Header, ecrpacket::HeaderSize) != ecrpacket::HeaderSize)
        return broken();
    // A bare header is the whole packet: the register may answer it and close before this thread
    // looks again, and its answer is still to be read.
    if (Data.isEmpty())
        return true;
    if (!FSocket->Connected())
        return false;
    if (FSocket->Send(Data.constData(), static_cast<int32_t>(Data.size())) != Data.size())
        return broken();
    return true;
}

int32_t TTalvora25Ecr::SendCommand__(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Data, QByteArray& A,
                                     bool WaitForResult) {
    A.clear();
    if (FComPortMode)
        return SendSerialCommand(CSet, Cop, LogN, Data, A);
    if (!FSocket->Connected())
        return ecrerr::erNotConnected;
    FLastCashAnswer.clear();
    if (Data.size() > ecrpacket::MaxPayload)
        throw std::out_of_range("SendCommand__: the packet data is longer than 250 bytes");
    T500PacketHeader header;
    header.Len = static_cast<uint8_t>(Data.size() + 5);
    header.CSet = CSet;
    header.Cop = Cop;
    header.LogN = LogN;
    FLastSendString = Data;
    if (FDebugConsoleProc)
        DebugLogFmt("SendCommand__: %s ...", Shown(Data).constData());
    // The answer is read on this thread; without waiting, whatever comes is the loop's.
    std::optional<TReadingClaim> claim;
    if (WaitForResult)
        claim.emplace(*this);
    // An answer may arrive on the message-loop thread as soon as the request is out, so the
    // buffer is emptied before sending, never after.
    if (WaitForResult)
        ClearDataBuf();
    if (!SendPacket(header, Data))
        return ecrerr::erNotConnected;
    if (!WaitForResult)
        return ecrerr::erOK;

    const int32_t r = WaitForDataBlock(FTimeout, false);
    if (r == ecrerr::erOK) {
        A = GetAnswerData();
        if (A == "D")
            FLastCashErrorCode = "D";
        FLastCashAnswer = A;
    }
    if (r == ecrerr::erCashError && FLastCashErrorCode.isEmpty() && FLastCashError == ecrerr::CommandExecutionError)
        FLastCashErrorCode = "NONE";
    if (r == ecrerr::erCashError)
        A = FLastCashErrorCode;
    if (FDebugConsoleProc)
        DebugLogFmt("...SendCommand__: %s", Shown(Data).constData());
    return r;
}

// Opening and closing a set are the same exchange: a bare header with the set's operation.
int32_t TTalvora25Ecr::SetPacket(const char* Name, uint8_t Cop, uint8_t CSet, uint8_t LogN) {
    if (FComPortMode)
        return ecrerr::erOK; // the serial link has no command sets
    DebugLogFmt("%s(%d, %d)...", Name, CSet, LogN);
    if (!FSocket->Connected())
        return ecrerr::erNotConnected;
    T500PacketHeader header;
    header.Len = 5;
    header.CSet = CSet;
    header.Cop = Cop;
    header.LogN = LogN;
    const TReadingClaim claim(*this);
    ClearDataBuf();
    if (!SendPacket(header, QByteArray()))
        return ecrerr::erNotConnected;
    const int32_t r = WaitForDataBlock(FTimeout, false);
    // The open answer is kept for the caller; the close answer is of no use to anyone.
    if (r == ecrerr::erOK && Cop == ecrpacket::CopOpenSet)
        FLastCashAnswer = GetAnswerData();
    DebugLogFmt("...%s(%d, %d)", Name, CSet, LogN);
    return r;
}

int32_t TTalvora25Ecr::OpenPacket(uint8_t CSet, uint8_t LogN) {
    return SetPacket("OpenPacket", ecrpacket::CopOpenSet, CSet, LogN);
}

int32_t TTalvora25Ecr::ClosePacket(uint8_t CSet, uint8_t LogN) {
    return SetPacket("ClosePacket", ecrpacket::CopCloseSet, CSet, LogN);
}

namespace {

QByteArray CommandPayload(uint8_t Cmd, const QByteArray& Data) {
    QByteArray payload = QByteArray::number(Cmd) + '\t' + Data;
    // Refused before anything (the set's opening included) goes out.
    if (payload.size() > ecrpacket::MaxPayload)
        throw std::out_of_range("SendCommand: the command data is longer than 250 bytes");
    return payload;
}

} // namespace

QByteArray TTalvora25Ecr::TrimAnswer(const QByteArray& A) {
    qsizetype begin = 0;
    qsizetype end = A.size();
    while (begin < end && static_cast<uint8_t>(A[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<uint8_t>(A[end - 1]) <= ' ')
        --end;
    return A.mid(begin, end - begin);
}

QByteArray TTalvora25Ecr::StripPAnswer(const QByteArray& A, bool NeedsTab) {
    if (NeedsTab ? A.startsWith("P\t") : A.startsWith('P'))
        return TrimAnswer(A.mid(1));
    return A;
}

int32_t TTalvora25Ecr::SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A, bool WaitForResult) {
    const QByteArray payload = CommandPayload(Cmd, Data);
    if (FAutoOpenSet) {
        const int32_t opened = OpenPacket(5, 1);
        if (opened != ecrerr::erOK) {
            A.clear();
            return opened;
        }
    }
    int32_t r = SendCommand__(5, ecrpacket::CopCommand, 1, payload, A, WaitForResult);
    // A command's answer carries data ("P"), a failure ("F" and TAB) or the lone "D"; anything
    // else arrived in its place but is no answer to it.
    if (r == ecrerr::erOK && WaitForResult && !FComPortMode && !A.startsWith('P') && !A.startsWith("F\t") && A != "D") {
        FBadAnswer = A;
        A.clear();
        r = ecrerr::erBadAnswer;
    }
    FCloseResult = ecrerr::erOK;
    // After a command left unanswered a close could only cost a further timeout: the exchange is
    // over either way. (On a line that is gone the close fails at once, and says so.)
    if (FAutoOpenSet && r != ecrerr::erTimeout) {
        // The close's outcome does not change the command's result, so it must not overwrite what
        // the command's answer said; it is kept apart for a caller that wants to know the line.
        const T500PacketHeader header = Tv500Block;
        const uint8_t error = FLastCashError;
        const QByteArray code = FLastCashErrorCode;
        const QByteArray bad = FBadAnswer;
        FCloseResult = ClosePacket(5, 2);
        Tv500Block = header;
        FLastCashError = error;
        FLastCashErrorCode = code;
        FBadAnswer = bad;
    }
    ExtractFErrorCode(A);
    A = StripPAnswer(A, true);
    FLastDataStr = A;
    if (A.startsWith("F\t"))
        r = ecrerr::erFailureAnswer;
    return r;
}

int32_t TTalvora25Ecr::SendCommand(uint8_t Cmd, const QByteArray& Data, bool WaitForResult) {
    (void)WaitForResult; // this form always waits: its callers read the answer's fields
    QByteArray answer;
    const int32_t r = SendCommand(Cmd, Data, answer, true);
    if (r == ecrerr::erOK && !answer.isEmpty())
        FDataFields = SplitFields(answer);
    return r;
}

int32_t TTalvora25Ecr::SendCommandQ(uint8_t Cmd, const QByteArray& Data, QByteArray& A, bool WaitForResult) {
    const QByteArray payload = CommandPayload(Cmd, Data);
    const int32_t r = SendCommand__(5, ecrpacket::CopCommand, 1, payload, A, WaitForResult);
    A = StripPAnswer(A, false);
    FLastDataStr = A;
    return r;
}

bool TTalvora25Ecr::HoldsControlByte(const QByteArray& Value) {
    // In Windows-1251 the bytes 0x80-0x9F are letters and signs; only 0-31 and 127 control.
    return std::any_of(Value.begin(), Value.end(), [](char C) {
        const auto b = static_cast<uint8_t>(C);
        return b < 0x20 || b == 0x7F;
    });
}

int32_t TTalvora25Ecr::SendCommand255(const QByteArray& AName, const QByteArray& Index, const QByteArray& Value,
                                      QByteArray& A, bool WaitForResult) {
    (void)WaitForResult; // a parameter exchange always waits for the value
    if (HoldsControlByte(AName) || HoldsControlByte(Index) || HoldsControlByte(Value))
        return ecrerr::erControlCharacter;
    const QByteArray data = AName + '\t' + Index + '\t' + Value + '\t';
    const int32_t r = SendCommand(255, data, A, true);
    // A "P" that still begins the answer after the data marker has gone belongs to the value
    // ("PIZZA" as a header line); only an answer that came without "P" and TAB loses it here.
    if (!FLastCashAnswer.startsWith("P\t"))
        A = StripPAnswer(A, false);
    return r;
}

void TTalvora25Ecr::ExtractFErrorCode(const QByteArray& A) {
    if (!A.startsWith("F\t"))
        return;
    // Field k lies between the (k-1)-th and the k-th TAB; without a closing TAB it is empty.
    const QList<QByteArray> parts = A.split('\t');
    FLastCashErrorCode = parts.size() >= 3 ? parts[1] : QByteArray();
    FLastCashErrorText = parts.size() >= 4 ? win1251::Decode(parts[2]) : QString();
}

QList<QByteArray> TTalvora25Ecr::SplitFields(const QByteArray& A) {
    QByteArray framed = A;
    if (!framed.startsWith('\t'))
        framed.prepend('\t');
    if (!framed.endsWith('\t'))
        framed.append('\t');
    QList<QByteArray> parts = framed.split('\t');
    // The runs between consecutive TABs: everything but the empty ends outside the frame.
    parts.removeFirst();
    parts.removeLast();
    return parts;
}

int32_t TTalvora25Ecr::WaitForOnLineBlock(T500PacketHeader& PacketHeader, QByteArray& Data) {
    Data.clear();
    DebugLog(QStringLiteral("WaitForOnLineBlock begin ..."));
    const TReadingClaim claim(*this);
    const int32_t r = WaitForDataBlock(500, false);
    DebugLogFmt("WaitForOnLineBlock = %d", r);
    if (r == ecrerr::erOK) {
        {
            std::lock_guard<std::mutex> guard(DataBuf->LockObject());
            DataBuf->ReadBytes(&PacketHeader, ecrpacket::HeaderSize);
        }
        Data = GetAnswerData();
        if (Data == "D")
            FLastCashErrorCode = "D";
        FLastCashAnswer = Data;
    }
    if (r == ecrerr::erCashError && FLastCashErrorCode.isEmpty() && FLastCashError == ecrerr::CommandExecutionError)
        FLastCashErrorCode = "NONE";
    if (r == ecrerr::erCashError)
        Data = FLastCashErrorCode;
    ClearDataBuf();
    return r;
}

// --- Messages ---

bool TTalvora25Ecr::LinkLost() const {
    return FConnected && !FComPortMode && (FSendFailed || !FSocket->Connected());
}

QString TTalvora25Ecr::GetErrorMessage(int32_t ErrCode, int32_t CashErr, const QString& CashErrCode) const {
    if ((ErrCode == ecrerr::erTimeout || ErrCode == ecrerr::erNotConnected) && LinkLost())
        return ecrerr::LinkLostMessage();
    QString text = ecrerr::GetErrorMessage(ErrCode, CashErr, CashErrCode, win1251::Decode(FLastCashErrorCode));
    if (ErrCode == ecrerr::erBadAnswer)
        text += QStringLiteral(": ") +
                (FBadAnswer.isEmpty() ? QStringLiteral("пустой ответ") : ecrerr::RegisterBytesText(FBadAnswer));
    return text;
}

QString TTalvora25Ecr::GetLastErrorMessage(int32_t ErrCode) const {
    return GetErrorMessage(ErrCode, FLastCashError, win1251::Decode(FLastCashErrorCode));
}
