/*
 * Drives exchanges with the fiscal printer over a serial port or, once ConnectLan succeeds, a TCP
 * socket. SendCommand frames the data and sends it. WaitForBlock then reads until a frame accepted
 * by FindAnswerFrame ends the received bytes, TakeAnswer keeps the status bytes and splits the
 * data into fields, and ShowError reports failures. Over the network, OnDataAvailable fills
 * FSocketBuf and the wait loops drain it, both under the buffer's lock, with FAnswer collecting
 * the drained bytes. ClearInput runs before every send, so that bytes left from earlier are not
 * read as this answer.
 */
#include "TalvoraFP.h"

#include "AppError.h"
#include "Clock.h"
#include "Notifier.h"
#include "VekLogFile.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Most bytes one OnDataAvailable call takes from the socket, into a buffer on the stack.
constexpr int ReceiveChunk = 8191;
constexpr uint32_t LanConnectTimeoutMs = 5000;
// The smallest part of an answer that follows its opening byte.
constexpr int32_t MinAnswerTail = 15;
// Frames that are not the answer passed over in one wait before it counts as a timeout.
constexpr int MaxPassedFrames = 16;
const QString TimeoutText = QStringLiteral("Таймаут при чтении блока/нет связи с ФР");

// Texts of the status bits, six bytes of eight bits.
const char16_t* const StatusTexts[6][8] = {
    {
        /* 0.0 */ u"Полученные данные содержат синтаксическую ошибку",
        /* 0.1 */ u"Код полученной команды неверен",
        /* 0.2 */ u"Дата и время не были установлены с момента последнего аварийного обнуления RAM",
        /* 0.3 */ u"Не подключен дисплей",
        /* 0.4 */ u"This SAM Module is NOT from this printer (or it is not personalized yet)",
        /* 0.5 */ u"@@",
        /* 0.6 */ u"0.6 = 1 резерв",
        /* 0.7 */ u"0.7 = 1\tрезерв",
    },
    {
        /* 1.0 */ u"При выполнении команды произошло переполнение операции суммирования – Состояние 1.1 если оно "
                  u"установлено указывает, на то что операция не может быть выполнена",
        /* 1.1 */ u"Выполняемая команда не разрешена для текущего фискального режима принтера",
        /* 1.2 */ u"Совершено аварийное обнуление оперативной памяти",
        /* 1.3 */ u"",
        /* 1.4 */ u"Ошибка SAM-модуля. Перезагрузите фискальный регистратор.",
        /* 1.5 */ u"Открыта крышка принтера",
        /* 1.6 */ u"1.6 = 1\tрезерв",
        /* 1.7 */ u"1.7 = 1\tрезерв",
    },
    {
        /* 2.0 */ u"Закончилась чековая или контрольная лента",
        /* 2.1 */ u"Заканчивается (но еще не закончилась) чековая или контрольная лента",
        /* 2.2 */ u"Нет контрольной ленты",
        /* 2.3 */ u"Открыт фискальный чек",
        /* 2.4 */ u"Заканчивается (но еще не закончилась) контрольная лента",
        /* 2.5 */ u"Открыт нефискальный чек",
        /* 2.6 */ u"Не используется",
        /* 2.7 */ u"2.7 = 1\tрезерв",
    },
    {
        /* 3.0 */ u"3.0 = 1 \tпереключатель Sw1 положение ON - скорость последовательного порта",
        /* 3.1 */ u"3.1 = 1 \tпереключатель Sw2 положение ON – скорость последовательного порта",
        /* 3.2 */ u"3.2 = 1 \tпереключатель Sw3 положение ON – автоматическая обрезка чека",
        /* 3.3 */ u"3.3 = 1 \tпереключатель Sw4 положение ON – режим ”прозрачный дисплей”",
        /* 3.4 */
        u"3.4 = 1 \tпереключатель Sw5 положение ON – кодовая страница для посылки данных на притер DOS/Windows 1251",
        /* 3.5 */ u"3.5 = 1 \tпереключатель Sw6 положение ON – дисплей (кодовая таблица 1251)",
        /* 3.6 */ u"3.6 = 1 \tпереключатель Sw7 положение ON – уменьшенный шрифт на контрольной ленте",
        /* 3.7 */ u"3.7 = 1\tрезерв",
    },
    {
        /* 4.0 */ u"Возникла ошибка при записи в фискальную память",
        /* 4.1 */ u"4.1 = 1 \tНе используется",
        /* 4.2 */ u"@@Нет модуля фискальной памяти",
        /* 4.3 */ u"В фискальной памяти есть место по крайней мере для 50 Z-отчетов",
        /* 4.4 */ u"Фискальная память переполнена",
        /* 4.5 */
        u"4.5 = 1\tэтот бит устанавливается всегда когда установлен один из битов, маркированный символом ‘*’ в байтах "
        u"4 или 5",
        /* 4.6 */ u"4.6 = 1 \tрезерв",
        /* 4.7 */ u"4.7 = 1\tрезерв",
    },
    {
        /* 5.0 */ u"Фискальная память установлена в режим Read Only",
        /* 5.1 */ u"Фискальная память сформатирована",
        /* 5.2 */ u"5.2 = 1 *\tНе используется",
        /* 5.3 */ u"Устройство фискализировано",
        /* 5.4 */ u"Налоговые ставки определены",
        /* 5.5 */ u"Фискальной и заводской номер запрограммированы",
        /* 5.6 */ u"5.6 = 1 \tрезерв",
        /* 5.7 */ u"5.7 = 1\tрезерв",
    },
};

void SleepMs(int Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// Fields between neighbouring separators, the text taken as if it began and ended with one.
QList<QByteArray> SplitAt(const QByteArray& S, char Sep) {
    // With ',' the text "12,AB" becomes ",12,AB," and splits into "", "12", "AB", "". Dropping the
    // outer empties leaves "12" and "AB". An empty text yields no fields, and ",," yields one
    // empty field.
    QByteArray framed = S;
    if (!framed.startsWith(Sep))
        framed.prepend(Sep);
    if (!framed.endsWith(Sep))
        framed.append(Sep);
    QList<QByteArray> parts = framed.split(Sep);
    parts.removeFirst();
    parts.removeLast();
    return parts;
}

// Trace texts show the printer's single-byte text decoded from Windows-1251.
QString Shown(const QByteArray& SingleByte) {
    return win1251::Decode(SingleByte);
}

} // namespace

TTalvoraFP::TTalvoraFP() : FComPort(std::make_unique<TMyComPort>()), FSocketBuf(std::make_unique<TDataBuffer>()) {}

TTalvoraFP::~TTalvoraFP() {
    // Closes the serial port and any network connection; Disconnect also sleeps 5 ms.
    Disconnect(true);
}

// --- Trace log ---

TVekLogFile& TTalvoraFP::TraceLog() {
    // The log object is built once, on the first call, and lives for the rest of the process. The
    // date in its prefix is therefore the day of that first call, for every later open too.
    static TVekLogFile* log = [] {
        auto* l = new TVekLogFile();
        l->SetFileNamePrefix(QStringLiteral("TalvoraFP_") + CurrentDateTime().toString(QStringLiteral("yyyyMMdd")));
        return l;
    }();
    return *log;
}

bool TTalvoraFP::OpenTraceLog() {
    try {
        // An open that throws TAppError reports false instead of passing the exception on.
        TraceLog().OpenLogFile(false);
    } catch (const TAppError&) {
        return false;
    }
    return TraceLog().IsOpen();
}

void TTalvoraFP::CloseTraceLog() {
    TraceLog().CloseLogFile();
}

void TTalvoraFP::Trace(const QString& S) const {
    TVekLogFile& log = TraceLog();
    // Nothing is written while the log is closed, so tracing stays off until OpenTraceLog
    // succeeds.
    if (log.IsOpen())
        log.AddToConsole(S);
}

// --- Connection ---

bool TTalvoraFP::IsConnected() const {
    // FLan is set only when ConnectLan succeeds, so a socket still connecting does not count.
    return FComPort->IsComOpen() || (FLan && FSocket && FSocket->Connected());
}

void TTalvoraFP::OpenComPort(const QString& Port, int32_t BR) {
    FComPort->Open(Port, BR);
}

void TTalvoraFP::CloseComPort() {
    FComPort->Close();
}

int32_t TTalvoraFP::Connect(const QString& Port, int32_t BR, int32_t LogNum) {
    (void)LogNum;
    // An open port is closed first, and input left from the old session is dropped before the new
    // one opens.
    if (FComPort->IsComOpen())
        CloseComPort();
    ClearInput();
    OpenComPort(Port, BR);
    return FComPort->IsComOpen() ? 0 : 1;
}

void TTalvoraFP::ClearInput() {
    FAnswer.clear();
    FFrameAt = 0;
    FComPort->DiscardInput();
    std::lock_guard<std::mutex> guard(FSocketBuf->LockObject());
    FSocketBuf->Clear();
}

int32_t TTalvoraFP::CreateSocket() {
    FSocket = std::make_unique<TMySocket>();
    // Socket arrivals go straight into FSocketBuf. The session handlers do nothing, since
    // ConnectLan polls Connected and Closed instead.
    FSocket->OnDataAvailable = [this](TMySocket* Sender, uint16_t) { OnDataAvailable(Sender); };
    FSocket->OnSessionConnected = [](TMySocket*, uint16_t) {};
    FSocket->OnSessionClosed = [](TMySocket*, uint16_t) {};
    return 0;
}

int32_t TTalvoraFP::ConnectLan(const QString& IP, const QString& Port) {
    // With an external message loop an existing socket is reused, so one set up through
    // CreateSocket is kept; otherwise a fresh socket replaces any old one.
    if (!FExternalMessageLoop || !FSocket)
        CreateSocket();
    // Bytes of an earlier connection are no answer on this one.
    ClearInput();
    FSocket->SetAddr(IP);
    FSocket->SetPort(Port);
    bool started = true;
    try {
        FSocket->Connect();
    } catch (const ESocketException& e) {
        Trace(QStringLiteral("ConnectLan: ") + QString::fromUtf8(e.what()));
        started = false;
    }
    // Polls for up to 5000 ms, and the unsigned difference stays right when the tick count wraps.
    // With an external loop this thread only sleeps while the caller's loop delivers the socket's
    // events; otherwise it pumps them itself, 1 ms at a time.
    const uint32_t start = TickCountMs();
    while (started && uint32_t(TickCountMs() - start) < LanConnectTimeoutMs) {
        if (FExternalMessageLoop)
            SleepMs(1);
        else
            FSocket->ProcessMessages(1);
        if (FSocket->Connected()) {
            FLan = true;
            return 0;
        }
        if (FSocket->Closed())
            break; // refused: waiting longer brings nothing
    }
    // A failed start, a refusal and a timeout all end here: the socket is dropped and 101
    // returned.
    FSocket->Close();
    FSocket.reset();
    return fperr::fpLanTimeout;
}

void TTalvoraFP::Disconnect(bool ClosePort) {
    if (ClosePort)
        CloseComPort();
    // The socket is closed only for a network link, while FLan is cleared either way.
    if (FLan && FSocket) {
        FSocket->Close();
        FSocket.reset();
    }
    FLan = false;
    SleepMs(5);
}

void TTalvoraFP::OnDataAvailable(TMySocket* Sender) {
    // The lock is taken only after receiving and is held through the write and traces, so a wait
    // loop sees each arrival whole or not at all.
    uint8_t local[ReceiveChunk];
    const int32_t count = Sender->Receive(local, ReceiveChunk);
    if (count < 1)
        return;
    std::lock_guard<std::mutex> guard(FSocketBuf->LockObject());
    Trace(QString::asprintf("OnDataAvailable: L = %d, B[0] = %d, B[L] = %d", count, local[0], local[count - 1]));
    try {
        FSocketBuf->WriteBytes(local, count);
    } catch (const EDataBufferError& e) {
        Trace(e.Message());
    }
    if (TraceLog().IsOpen())
        Trace(FSocketBuf->AsHexString(QStringLiteral(" ")));
}

int32_t TTalvoraFP::GetInDataSize() const {
    if (FLan) {
        // Counts bytes received but not yet drained by a wait loop, under the lock, since
        // OnDataAvailable may be writing.
        std::lock_guard<std::mutex> guard(FSocketBuf->LockObject());
        return FSocketBuf->BufLength();
    }
    return FComPort->GetInDataSize();
}

// --- Waiting ---

int32_t TTalvoraFP::WaitForByte(uint8_t WB, uint32_t TimeOut) {
    if (!FLan) {
        // The serial port waits by itself; its results map to OK, NAK, or timeout for anything
        // else.
        switch (FComPort->WaitForByte(WB, TimeOut)) {
        case comOK:
            return fperr::fpOK;
        case comNAK:
            return fperr::fpNAK;
        default:
            return fperr::fpTimeout;
        }
    }
    // start is reset at each SYN, so the timeout runs from the later of the call and the last SYN.
    uint32_t start = TickCountMs();
    for (;;) {
        // Without an external loop, events are pumped first so that bytes the printer already sent
        // reach the buffer before it is read.
        if (!FExternalMessageLoop && FSocket)
            FSocket->ProcessMessages(0);
        bool got = false;
        uint8_t b = 0;
        {
            // One byte at a time, with the lock held only for the pop, so OnDataAvailable can keep
            // adding while bytes are examined.
            std::lock_guard<std::mutex> guard(FSocketBuf->LockObject());
            if (FSocketBuf->BufLength() > 0) {
                b = FSocketBuf->PopByte();
                got = true;
            }
        }
        if (got) {
            // A SYN is dropped rather than kept in FAnswer, so it never shifts the frame offsets
            // FindAnswerFrame checks.
            if (b == fpframe::SYN) {
                start = TickCountMs();
                continue;
            }
            // Every other byte, the awaited one included, is kept. FAnswer thus holds the whole
            // exchange, including junk and frames passed over.
            FAnswer.append(static_cast<char>(b));
            if (b == WB)
                return fperr::fpOK;
            // A NAK byte ends the wait with fpNAK, which makes SendCommand try again.
            if (b == fpframe::NAK)
                return fperr::fpNAK;
            continue;
        }
        // Bytes that came before the connection closed are still read above.
        if (!FSocket || !FSocket->Connected())
            return fperr::fpConnectionLost;
        if (uint32_t(TickCountMs() - start) >= TimeOut)
            return fperr::fpTimeout;
        if (FExternalMessageLoop)
            SleepMs(1);
        else
            FSocket->ProcessMessages(1);
    }
}

int32_t TTalvoraFP::WaitForDataSize(uint32_t TimeOut, int32_t Size) {
    if (!FLan)
        return FComPort->WaitForDataSize(TimeOut, Size) == comOK ? fperr::fpOK : fperr::fpTimeout;
    // Bytes are only counted, not taken, so they stay for WaitForByte to read. On each round the
    // connection is checked before the count.
    const uint32_t start = TickCountMs();
    for (;;) {
        if (!FExternalMessageLoop && FSocket)
            FSocket->ProcessMessages(0);
        if (!FSocket || !FSocket->Connected())
            return fperr::fpConnectionLost;
        {
            std::lock_guard<std::mutex> guard(FSocketBuf->LockObject());
            if (FSocketBuf->BufLength() >= Size)
                return fperr::fpOK;
        }
        SleepMs(1);
        if (uint32_t(TickCountMs() - start) >= TimeOut)
            return fperr::fpTimeout;
    }
}

int32_t TTalvoraFP::WaitForBlock(uint32_t TimeOut, uint8_t Seq, uint8_t Cmd) {
    // The 01 wait uses the caller's TimeOut and the 15-byte wait uses FReadTimeout. The 15-byte
    // result is only traced, because the 03 waits below decide.
    int32_t r = WaitForByte(fpframe::SOH, TimeOut);
    Trace(QString::asprintf("WaitForByte 01 = %d", r));
    if (r != fperr::fpOK)
        return r;
    r = WaitForDataSize(static_cast<uint32_t>(FReadTimeout), MinAnswerTail);
    Trace(QString::asprintf("WaitForDataSize = %d", r));
    // Line noise, a late answer to an earlier request or an 03 inside the data ends a frame that
    // is not this request's answer: the wait goes on, up to a bound so that a stream of noise
    // cannot hold it for ever.
    for (int passed = 0; passed <= MaxPassedFrames; ++passed) {
        // passed runs from 0 to 16, so up to 17 closing bytes are examined. Each 03 is a point
        // where a whole frame might end. An 03 inside the data, or a foreign frame, makes
        // FindAnswerFrame fail, and the next 03 is awaited with a fresh TimeOut.
        r = WaitForByte(fpframe::ETX, TimeOut);
        Trace(QString::asprintf("WaitForByte 03 = %d", r));
        if (r != fperr::fpOK)
            return r;
        // Over the network the received bytes are those drained into FAnswer; over the serial line
        // they are the port's data buffer.
        const QByteArray& received = FLan ? FAnswer : FComPort->DataBuffer();
        FFrameAt = fpframe::FindAnswerFrame(received, Seq, Cmd);
        if (FFrameAt >= 0)
            return fperr::fpOK;
        Trace(QStringLiteral("Not the answer: ") + QString::fromLatin1(received.toHex(' ').toUpper()));
    }
    // Giving up leaves FFrameAt at 0, as after ClearInput.
    FFrameAt = 0;
    return fperr::fpTimeout;
}

// --- Exchange ---

bool TTalvoraFP::SendFrame(const QByteArray& Frame) {
    // True only when every byte was handed over; over the network it is also false without a
    // connected socket.
    if (!FLan)
        return FComPort->Write(Frame.constData(), static_cast<int32_t>(Frame.size())) == Frame.size();
    if (!FSocket || !FSocket->Connected())
        return false;
    return FSocket->Send(Frame.constData(), static_cast<int32_t>(Frame.size())) == Frame.size();
}

int32_t TTalvoraFP::SendCommand(uint8_t Cmd, const QByteArray& Data, bool GetRecData) {
    QByteArray data = Data;
    // NUL bytes are removed first, so "1\0" followed by "2" goes out as "12". The length check,
    // the frame and LastSendData all see the stripped data.
    data.replace(QByteArrayView("\0", 1), QByteArrayView());
    Trace(QStringLiteral("SendCommand: %1, %2").arg(Cmd).arg(Shown(data)));
    // The length byte would wrap and the printer would read a different frame.
    if (data.size() > fpframe::MaxRequestData) {
        // For example, 220 bytes would give LEN (220 + 36) % 256 = 0; 219 is the most that fits.
        Trace(QStringLiteral("Data too long: %1 bytes").arg(data.size()));
        return fperr::fpDataTooLong;
    }
    if (!IsConnected()) {
        Trace(QStringLiteral("Not connected"));
        return fperr::fpNotConnected;
    }
    // The data is cleared on every call, but the fields only when new ones are asked for, so the
    // fields of an earlier answer stay readable otherwise.
    FRecvData.clear();
    if (GetRecData)
        FRecvFields.fill(QByteArray());

    int32_t r = fperr::fpNAK;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // Whatever is still waiting (a second frame behind the last answer, a late answer to an
        // earlier request) is not the answer to this request: over the network the bytes wait in
        // the socket buffer, over the serial link in the port's buffer.
        ClearInput();
        const uint32_t timeout = static_cast<uint32_t>(FReadTimeout);
        FComPort->SetTimeouts(timeout, 1, timeout, 1, 1000);
        // Each attempt takes a new counter, so a NAKed frame is resent with a new sequence byte.
        // After 127 the counter wraps to 32, giving 0x40.
        FCounter = fpframe::NextCounter(FCounter);
        const uint8_t seq = fpframe::SeqOf(FCounter);
        const QByteArray frame = fpframe::BuildRequest(seq, Cmd, data);
        SendFrame(frame);
        Trace(QStringLiteral("WaitForBlock"));
        r = WaitForBlock(timeout, seq, Cmd);
        Trace(QStringLiteral("WaitForBlock: %1").arg(r));
        // A timeout gets one resend of the same frame, with the same sequence byte, inside this
        // attempt. A second timeout, like any result but NAK, ends the loop.
        if (r == fperr::fpTimeout && FSendRetryOnCmd) {
            Trace(QStringLiteral("SendRetry"));
            // A frame cut off by the timeout must not be read as the start of the new answer.
            ClearInput();
            SendFrame(frame);
            r = WaitForBlock(timeout, seq, Cmd);
            Trace(QStringLiteral("SendRetry: %1").arg(r));
        }
        // Only NAK leads to another attempt, up to 5; after the fifth NAK r stays fpNAK.
        if (r != fperr::fpNAK)
            break;
        Trace(QStringLiteral("NAK"));
    }
    FLastSendData = data;
    if (r == fperr::fpOK)
        TakeAnswer(GetRecData, r);
    // NotGetStatus turns every result into 0, timeouts and NAK included. This happens before
    // ShowError, so nothing is shown in that case.
    if (FNotGetStatus)
        r = fperr::fpOK;
    ShowError(r);
    Trace(QStringLiteral("Ret"));
    return r;
}

void TTalvoraFP::TakeAnswer(bool GetRecData, int32_t& r) {
    // Over the serial line the port's buffer is copied into FAnswer, so FAnswer, GetBufHex and
    // AnswerBuffer show the last exchange on either link.
    if (!FLan)
        FAnswer = FComPort->DataBuffer();
    // The status is read from the buffer's end, where WaitForBlock found the frame ending. With
    // NotGetStatus the previous status bytes stay and are traced again.
    if (!FNotGetStatus)
        fpframe::StatusBytes(FAnswer, FStatus);
    QString status = QStringLiteral("Status: ");
    for (uint8_t b : FStatus)
        status += QString::asprintf("%02X ", b);
    Trace(status);
    if (GetRecData) {
        // Taking the data from FFrameAt keeps a 01 in the bytes before the accepted frame from
        // being read as its start.
        FRecvData = fpframe::AnswerData(FAnswer.mid(FFrameAt));
        if (!FRecvData.isEmpty()) {
            Trace(QStringLiteral("ED = ") + Shown(FRecvData));
            FRecvFields[0] = FRecvData;
            // The separator is the first Windows-1251 byte of DataSeparator, or ',' if it encodes
            // to nothing. "12,AB" puts "12,AB" in field 0, "12" in 1 and "AB" in 2; parts past
            // field 200 are dropped.
            const QByteArray sep = win1251::Encode(QString(FDataSeparator));
            const QList<QByteArray> parts = SplitAt(FRecvData, sep.isEmpty() ? ',' : sep[0]);
            for (qsizetype i = 0; i < parts.size() && i + 1 < RecvFieldCount; ++i)
                FRecvFields[i + 1] = parts[i];
        }
    }
    // Status bit 0.5 makes the exchange a printer error (7) only when CheckStatusBytes is on.
    if (FCheckStatusBytes && GetFPResult() == 1)
        r = fperr::fpPrinterError;
}

void TTalvoraFP::ShowError(int32_t r) {
    // Nothing is shown or raised unless ShowErrors is set, and only results 7 and 3 are ever
    // reported.
    if (!FShowErrors)
        return;
    if (r == fperr::fpPrinterError) {
        const QString text = QStringLiteral("Ошибка ФР: ") + GetFPResultStr(true);
        if (!FShowExceptions) {
            Trace(text);
            if (FNotifier)
                FNotifier->ShowMessage(text);
            return;
        }
        // With exceptions on, a printer error raises only when the paper is out (bit 2.0) and
        // PaperOutNotCB is off. Other printer errors are only traced.
        Trace(QStringLiteral("Exception: ") + GetFPResultStr(true));
        if (IsPaperOut() && !FPaperOutNotCB)
            throw EFPError(text);
    } else if (r == fperr::fpTimeout) {
        const QString text = QStringLiteral("Ошибка: ") + TimeoutText;
        if (!FShowExceptions) {
            Trace(text);
            if (FNotifier)
                FNotifier->ShowMessage(text);
            return;
        }
        Trace(QStringLiteral("Exception: ") + TimeoutText);
        // A timeout always raises when exceptions are on.
        throw EFPError(text);
    }
}

// --- Answer views ---

QString TTalvoraFP::GetBufHex() const {
    // For example, bytes 01 2B give "012B(2)".
    return QString::fromLatin1(FAnswer.toHex().toUpper()) + QStringLiteral("(%1)").arg(FAnswer.size());
}

QByteArray TTalvoraFP::GetRecvFields(int Index) const {
    // Out-of-range indexes read as empty here and are ignored by PutRecvFields.
    if (Index < 0 || Index >= RecvFieldCount)
        return QByteArray();
    return FRecvFields[Index];
}

void TTalvoraFP::PutRecvFields(int Index, const QByteArray& Value) {
    if (Index >= 0 && Index < RecvFieldCount)
        FRecvFields[Index] = Value;
}

uint8_t TTalvoraFP::_GetStatusBytes(int Index) const {
    // Out-of-range byte numbers read as 0, so GetStatusBit gives false for them.
    if (Index < 0 || Index >= fpframe::StatusCount)
        return 0;
    return FStatus[Index];
}

bool TTalvoraFP::GetStatusBit(int ByteNum, int BitNum) const {
    if (BitNum < 0 || BitNum > 7)
        return false;
    return (_GetStatusBytes(ByteNum) >> BitNum) & 1;
}

int32_t TTalvoraFP::GetFPResult() const {
    // For example, status byte 0 of 0x20 gives 1.
    return GetStatusBit(0, 5) ? 1 : 0;
}

bool TTalvoraFP::IsInCommonBits(int SByte, int Bit) {
    // The common bits are 0.0, 0.1, 0.4, 1.1, 1.2, 1.4 and 2.0.
    switch (SByte) {
    case 0:
        return Bit == 0 || Bit == 1 || Bit == 4;
    case 1:
        return Bit == 1 || Bit == 2 || Bit == 4;
    case 2:
        return Bit == 0;
    default:
        return false;
    }
}

QString TTalvoraFP::StatusBitText(int SByte, int Bit) {
    if (SByte < 0 || SByte > 5 || Bit < 0 || Bit > 7)
        return QString();
    // Texts are indexed [byte][bit]. Some are empty or start with "@@", and GetFPResultStr skips
    // those.
    return QString::fromUtf16(StatusTexts[SByte][Bit]);
}

QString TTalvoraFP::GetFPResultStr(bool OnlyCommonButs) const {
    QString result;
    // Bytes 3 and 5 are never reported. Status byte 0 of 0x03 gives the texts of 0.0 and 0.1 on
    // two lines, and trimmed drops the final "\r\n".
    for (int byte : {0, 1, 2, 4}) {
        for (int bit = 0; bit < 8; ++bit) {
            const QString text = StatusBitText(byte, bit);
            if (!GetStatusBit(byte, bit) || text.isEmpty() || text.startsWith(QLatin1String("@@")))
                continue;
            if (!OnlyCommonButs || IsInCommonBits(byte, bit))
                result += text + QStringLiteral("\r\n");
        }
    }
    return result.trimmed();
}
