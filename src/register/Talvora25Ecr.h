// The Talvora register over TCP: packets and command sets, answers and their conventions,
// the connection, the message-loop thread and the connection-level commands.
#pragma once

#include "ArticlesRec.h"
#include "CheckHeaderRec.h"
#include "ConvertError.h"
#include "DataBuffer.h"
#include "JournalRecords.h"
#include "MySocket.h"
#include "PacketHeader.h"
#include "TalvoraFP.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class TMessageLoopThread;

// Receives the register's debug lines.
using TDebugConsoleProc = std::function<void(const QString& Line)>;

// Threads: every method is called from one thread, the owner's (the window's or the command line's).
// The message-loop thread of StartInternalMessageLoop pumps the channel: it delivers the connection
// events and puts bytes that arrive while no exchange waits into DataBuf. An exchange that waits for
// its answer reads the socket on the owner's thread itself (unless a debug console is assigned, when
// the loop receives everything so the trace shows it), so an answer wakes one thread only.
class TTalvora25Ecr {
public:
    TTalvora25Ecr();
    ~TTalvora25Ecr();
    TTalvora25Ecr(const TTalvora25Ecr&) = delete;
    TTalvora25Ecr& operator=(const TTalvora25Ecr&) = delete;

    // --- Session ---
    // 0, 3 (no connection within WaitTimeout), 15 (the channel could not start), 16 (bad host).
    int32_t Connect(const QString& IP, const QString& Port);
    // 0, or 1 when the channel does not report closed within WaitTimeout.
    int32_t Disconnect();
    void StartInternalMessageLoop();
    // The register's serial number; "#ERROR#" when it is not 10 characters long.
    int32_t GetSerial(QByteArray& S);
    int32_t GetSerial(QString& S);
    int32_t CallOnLineSet(uint8_t cSet, QByteArray& A);
    int32_t DisconnectOnLineSet(uint8_t cSet, QByteArray& A);
    int32_t GetOnLineStatus(int32_t& cSet01, int32_t& cSet05, int32_t& cSet09);
    int32_t Sound(int32_t mHz, int32_t mSec);
    int32_t PrintComment(const QByteArray& Text);
    QString GetDebugInfo() const;

    static bool IsDottedIPv4(const QString& S);
    // Asks the system resolver for Name; true with the first IPv4 address in dotted form.
    static bool ResolveHostName(const QString& Name, QString& Address);

    // --- Packets and commands ---
    int32_t SendCommand__(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Data, QByteArray& A,
                          bool WaitForResult);
    int32_t SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A, bool WaitForResult);
    // Always waits; on success the answer's fields are in DataFields.
    int32_t SendCommand(uint8_t Cmd, const QByteArray& Data, bool WaitForResult = true);
    int32_t SendCommandQ(uint8_t Cmd, const QByteArray& Data, QByteArray& A, bool WaitForResult);
    int32_t SendCommand255(const QByteArray& AName, const QByteArray& Index, const QByteArray& Value, QByteArray& A,
                           bool WaitForResult = true);
    int32_t OpenPacket(uint8_t CSet, uint8_t LogN);
    int32_t ClosePacket(uint8_t CSet, uint8_t LogN);
    int32_t OpenSet05() { return OpenPacket(5, 1); }
    int32_t CloseSet05() { return ClosePacket(5, 1); }
    int32_t WaitForOnLineBlock(T500PacketHeader& PacketHeader, QByteArray& Data);
    void ExtractFErrorCode(const QByteArray& A);
    void ClearDataBuf();

    // Formats with printf rules (numbers always with "."); the pattern's own "|" become TAB, while a
    // "|" inside a value is sent as the character it is.
    template <typename... Args> static QString FormatCmdData(const char* Fmt, Args... args) {
        QByteArray pattern(Fmt);
        pattern.replace('|', '\t');
        if constexpr (sizeof...(args) == 0)
            return QString::fromLatin1(pattern);
        else
            return QString::asprintf(pattern.constData(), args...);
    }
    // True when a value for the register's command data holds a control character (a TAB would
    // start a new field); such a value is refused with erControlCharacter and nothing is sent.
    static bool HoldsControlByte(const QByteArray& Value);
    // Splits an answer at TABs the way command answers are read; empty runs are kept.
    static QList<QByteArray> SplitFields(const QByteArray& A);
    // Drops leading and trailing bytes at or below the blank.
    static QByteArray TrimAnswer(const QByteArray& A);

    // --- Serial mode: the packets travel over the fiscal-printer link (EcrSerial.cpp) ---
    // Opens the serial port through the link; 0, 201 when the port cannot be opened, or the
    // link's own result. Left by Disconnect.
    int32_t ConnectSerial(const QString& ComPort, int32_t Speed);
    // The serial path of SendCommand__: operations 4, 6, 9 and 12 of set 5 through printer
    // command 255; 13 for any other packet, 12 for an "E" answer (100 for one to "80;").
    int32_t SendSerialCommand(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Data, QByteArray& A);
    bool ComPortMode() const { return FComPortMode; }
    // The link's last answer in hex; empty without a link.
    QString LastHexBuf() const;
    // Why the serial port could not be opened, naming the device and what to do; empty otherwise.
    QString SerialPortError() const;
    TTalvoraFP* FPDriver() const { return FFPDriver.get(); }

    // --- Articles (command 107) and the weight-barcode prefix ---
    // The walking reads reset ArticleRec first; on 0 it holds the article read.
    int32_t ReadArticle(uint32_t Code);
    int32_t ReadFirstArticle();
    int32_t ReadLastArticle();
    int32_t ReadNextArticle();
    // Barcodes: the four barcodes joined by TABs. AddQty adds Quantity to the stock, otherwise
    // the stock is set to it. A name or barcode holding a control character, or more than four
    // barcodes, is refused with erControlCharacter and nothing is sent.
    int32_t WriteArticle(uint32_t Code, uint32_t Tax, uint32_t Dep, uint32_t Group, uint32_t PriceType, Currency Price,
                         bool AddQty, Currency Quantity, const QString& Barcodes, const QString& Name,
                         uint32_t ConnectedPLU);
    int32_t ClearArticle(int64_t ArtCode);
    // Removes every article; the register may take much longer than WaitTimeout allows by default.
    int32_t ClearArticles();
    void ClearArticleRec();
    // Fills ArticleRec from the last answer's fields; EConvertError for fewer than 15 fields, a
    // field that is not a number or a number out of its field's range (the fields before stay filled).
    void FillArticleRec();
    int32_t ReadWBarcodePrefix(QByteArray& PrefixStr);
    int32_t WriteWBarcodePrefix(const QByteArray& PrefixStr);
    const TArticlesRec& ArticleRec() const { return FArticleRec; }

    // --- Messages ---
    // A timeout or a missing connection after the register closed the connection is told as
    // "Связь с ЭККА потеряна" (the code stays); an answer that was no answer names its bytes.
    QString GetErrorMessage(int32_t ErrCode, int32_t CashErr, const QString& CashErrCode) const;
    QString GetLastErrorMessage(int32_t ErrCode) const;
    // True when the connection that Connect opened has been closed by the register (or the line)
    // rather than by Disconnect: no exchange can succeed on it any more.
    bool LinkLost() const;
    // The result of closing the set after the last command (0 when no close was sent): a close
    // left unanswered means the register has stopped answering, though the command went through.
    int32_t LastCloseResult() const { return FCloseResult; }

    // --- Properties ---
    TMySocket* WorkSocket() const { return FSocket.get(); }
    uint32_t WaitTimeout() const { return FTimeout; }
    void SetWaitTimeout(uint32_t Value) { FTimeout = Value; }
    uint8_t LastCashError() const { return FLastCashError; }
    QByteArray LastCashErrorCode() const { return FLastCashErrorCode; }
    QString LastCashErrorText() const { return FLastCashErrorText; }
    uint8_t CashLogNum() const { return FCashLogNum; }
    void SetCashLogNum(uint8_t Value) { FCashLogNum = Value; }
    QByteArray LastCashAnswer() const { return FLastCashAnswer; }
    TDebugConsoleProc DebugConsoleProc() const { return FDebugConsoleProc; }
    // Called from both threads; set it before starting the message loop or while no exchange runs.
    void SetDebugConsoleProc(TDebugConsoleProc Value) { FDebugConsoleProc = std::move(Value); }
    QByteArray LastSendString() const { return FLastSendString; }
    bool ExternalMessageLoop() const { return FExternalMessageLoop; }
    QByteArray LastDataStr() const { return FLastDataStr; }
    const QList<QByteArray>& DataFields() const { return FDataFields; }
    bool AutoOpenSet() const { return FAutoOpenSet; }
    void SetAutoOpenSet(bool Value) { FAutoOpenSet = Value; }
    bool Connected() const { return FConnected; }
    // True when the last Connect failed because the peer refused at once rather than by waiting.
    bool ConnectRefused() const { return FConnectRefused; }
    bool SocketConnected() const { return FSocket->Connected(); }
    // The message-loop thread; null until StartInternalMessageLoop.
    const TMessageLoopThread* MsgThread() const { return FMsgThread.get(); }

    void DebugLog(const QString& S) const;
    template <typename... Args> void DebugLogFmt(const char* Fmt, Args... args) const {
        if (FDebugConsoleProc)
            DebugLog(QString::asprintf(Fmt, args...));
    }

private:
    int32_t SetPacket(const char* Name, uint8_t Cop, uint8_t CSet, uint8_t LogN);
    friend class TMessageLoopThread;

    void OnDataAvailable(TMySocket* Sender, uint16_t ErrCode);
    void OnSessionEvent();
    // Waits for the first byte of an answer; 0 with First set, 1 on timeout.
    int32_t WaitForData(uint32_t Timeout, uint8_t& First, bool EmptyFirst);
    // Waits for a whole answer and checks its error byte; 0, 1 or 2.
    int32_t WaitForDataBlock(uint32_t Timeout, bool EmptyFirst);
    // Waits until Ready holds (checked under the buffer's lock), the deadline passes or the
    // connection is gone; true when Ready held.
    bool WaitUntil(int64_t DeadlineMs, const std::function<bool()>& Ready);
    // Waits until the buffer holds at least Count bytes, the deadline passes or the connection
    // is gone; true when the connection is gone or the bytes are there.
    bool WaitForBytes(int64_t DeadlineMs, int32_t Count);
    // Takes what the socket holds into the buffer, as the data notification does, waiting up to
    // WaitMs for it; the thread that reads for itself calls it. The count taken; 0 or less when
    // nothing came.
    int32_t ReceiveDirect(int WaitMs);
    // While an exchange waits for its answer on the owner's thread, that thread reads the socket
    // itself: the answer reaches it without passing through the message-loop thread. Without a
    // message loop the owner pumps anyway; with a debug console the loop keeps receiving, so the
    // trace shows every notification where it was delivered.
    class TReadingClaim;
    friend class TReadingClaim;
    // Removes the header and returns the payload as text, a zero byte as "#0".
    QByteArray GetAnswerData();
    bool CheckAnswerError();
    // An error answer the register can give: a known error byte, and for 13 an "E" code or nothing.
    bool KnownErrorAnswer() const;
    // Sends a whole packet; false when the channel is gone before or during it.
    bool SendPacket(const T500PacketHeader& Header, const QByteArray& Data);
    static QByteArray StripPAnswer(const QByteArray& A, bool NeedsTab);

    std::unique_ptr<TDataBuffer> DataBuf;
    std::unique_ptr<TMySocket> FSocket;
    uint32_t FTimeout = 5000;
    T500PacketHeader Tv500Block{};
    uint8_t FLastCashError = 0;
    QByteArray FLastCashErrorCode;
    QString FLastCashErrorText;
    uint8_t FCashLogNum = 1;
    QByteArray FLastCashAnswer;
    TDebugConsoleProc FDebugConsoleProc;
    QByteArray FLastSendString;
    bool FExternalMessageLoop = false;
    QByteArray FLastDataStr;
    QList<QByteArray> FDataFields;
    bool FAutoOpenSet = true;
    std::unique_ptr<TMessageLoopThread> FMsgThread;
    // True while the owner's thread holds the channel's reading claim.
    bool FReadingDirect = false;
    bool FConnected = false;
    bool FConnectRefused = false;
    QByteArray FBadAnswer;
    // A send on the open connection failed: the line is gone. Cleared by Connect and Disconnect.
    bool FSendFailed = false;
    int32_t FCloseResult = 0;
    // Signalled, under the buffer's lock, whenever bytes arrive or the channel changes state.
    std::condition_variable FChannelEvent;
    TArticlesRec FArticleRec;
    // Serial mode. DisconnectSerial frees the link (also one left by a failed ConnectSerial);
    // true when serial mode was on.
    bool DisconnectSerial();
    std::unique_ptr<TTalvoraFP> FFPDriver;
    bool FComPortMode = false;

    // --- Electronic journal: commands 124 and 125 (EcrJournal.cpp) ---
public:
    // The documents from the start of Date1 to the end of Date2: FirstCheckNum..LastCheckNum and
    // their dates. EConvertError for an answer with missing or unreadable fields.
    int32_t FindEJRecByDates(const QDate& Date1, const QDate& Date2);
    // The same for the whole journal.
    int32_t ReadChecksInfo();
    // Selects a document and fills CheckHeaderRec and CheckHeaderDate; 6 with LastCashErrorCode
    // "-5000" when the journal holds no such document. EConvertError for a header that cannot be read.
    int32_t ReadCheck(int32_t DocNum);
    // The next record of the selected document; 6 at its end. EConvertError for a record that is
    // not Base64.
    int32_t ReadCheckNext();
    // The next printed line of the selected document into EjStrAsHex; 6 at its end.
    int32_t ReadTextCheckNext();
    // Declared for completeness; they send nothing and return 0.
    int32_t FindEJRecByDate(const QDate& RecDate, int32_t RecNum);
    int32_t FindEJRecByZNum(int32_t ZetNum, int32_t RecNum, const QDateTime& RecDate);

    uint32_t FirstCheckNum() const { return FFirstCheckNum; }
    uint32_t LastCheckNum() const { return FLastCheckNum; }
    QDate FirstCheckDate() const { return FFirstCheckDate; }
    QDate LastCheckDate() const { return FLastCheckDate; }
    const TCheckHeaderRec& CheckHeaderRec() const { return FCheckHeaderRec; }
    QDate CheckHeaderDate() const { return FCheckHeaderDate; }
    // The last record as TransString text, or the last printed line (Windows-1251).
    const QByteArray& EjStrAsHex() const { return FEjStrAsHex; }
    const QByteArray& LastEJStr() const { return FEjStrAsHex; }
    const TBase88Rec& RecBase() const { return FRecBase; }
    uint8_t EJRecType() const { return FEJRecType.RType; }
    const tagRCMDsell& Rec01() const { return FRec01; }
    const tagRCMDpay& Rec03() const { return FRec03; }
    const tagRCMDperc120& Rec04_120() const { return FRec04_120; }
    const tagRCMDperc& Rec04() const { return FRec04; }

private:
    int32_t FindChecks(const QByteArray& Data);
    uint32_t FFirstCheckNum = 0;
    uint32_t FLastCheckNum = 0;
    QDate FFirstCheckDate;
    QDate FLastCheckDate;
    TCheckHeaderRec FCheckHeaderRec;
    QDate FCheckHeaderDate;
    QByteArray FEjStrAsHex;
    TBase88Rec FRecBase;
    TBase120Rec FEJRecType;
    tagRCMDsell FRec01;
    tagRCMDpay FRec03;
    tagRCMDperc120 FRec04_120;
    tagRCMDperc FRec04;
};
