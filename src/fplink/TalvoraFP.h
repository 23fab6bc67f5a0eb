// The fiscal printer's framed link over a serial line or a TCP socket: one command byte and a
// data text per exchange, the printer's busy (SYN) and repeat (NAK) bytes honoured, its six
// status bytes kept and turned into texts, its answer data split into fields; and the printer's
// receipt, article and report commands built on it.
#pragma once

#include "Currency.h"
#include "DataBuffer.h"
#include "FPFrame.h"
#include "MyComPort.h"
#include "MySocket.h"
#include "Win1251.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class INotifier;
class TVekLogFile;

// Raised for a printer error or a timeout when errors are to be raised rather than shown.
class EFPError : public std::runtime_error {
public:
    explicit EFPError(const QString& Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Results of an exchange and of the printer commands.
namespace fperr {
enum : int32_t {
    fpOK = 0,
    fpNotConnected = 2,
    fpTimeout = 3,
    fpNAK = 6,
    fpPrinterError = 7,
    // The data does not fit into one frame (more than 219 bytes); nothing was sent.
    fpDataTooLong = 8,
    fpConnectionLost = 100,
    fpLanTimeout = 101,
    fpSaleReadArticle = 40,
    fpSaleSetArticle = 41,
    fpSaleTax = 42,
    fpSaleName = 43,
    fpSaleGroup = 44,
};
}

class TTalvoraFP {
public:
    static constexpr int RecvFieldCount = 201;
    static constexpr int Attempts = 5;

    TTalvoraFP();
    ~TTalvoraFP();
    TTalvoraFP(const TTalvoraFP&) = delete;
    TTalvoraFP& operator=(const TTalvoraFP&) = delete;

    // --- Connection ---
    // (Re)opens the serial port at BR baud; 0 when it is open, 1 when not. LogNum is not used.
    int32_t Connect(const QString& Port, int32_t BR, int32_t LogNum);
    void OpenComPort(const QString& Port, int32_t BR);
    void CloseComPort();
    // TCP connection to the printer; 0, or 101 when it is not connected within 5000 ms.
    int32_t ConnectLan(const QString& IP, const QString& Port);
    // The socket with its handlers, for a caller that pumps its messages itself; 0.
    int32_t CreateSocket();
    void Disconnect(bool ClosePort);

    // --- Exchange ---
    // One command: 0, 2 not connected, 3 no complete answer in time, 6 NAK on every attempt,
    // 7 the printer reports an error (only with CheckStatusBytes), 8 data longer than a frame
    // holds (nothing sent), 100 connection lost. Only a whole frame with this request's sequence
    // number, command and checksum is its answer; any other frame is passed over.
    int32_t SendCommand(uint8_t Cmd, const QByteArray& Data, bool GetRecData);
    // Data is a printf pattern (numbers always with ".", "%s" takes UTF-8 text); the result
    // goes out as Windows-1251 text.
    template <typename... Args> int32_t SendCommandFmt(uint8_t Cmd, const char* Data, bool GetRecData, Args... args) {
        return SendCommand(Cmd, win1251::Encode(QString::asprintf(Data, args...)), GetRecData);
    }
    int32_t GetInDataSize() const;
    // The last answer as two hex digits per byte, then "(<byte count>)".
    QString GetBufHex() const;
    QByteArray GetRecvFields(int Index) const;
    void PutRecvFields(int Index, const QByteArray& Value);
    uint8_t _GetStatusBytes(int Index) const;
    bool GetStatusBit(int ByteNum, int BitNum) const;
    // 1 when the printer reports an error (status bit 0.5).
    int32_t GetFPResult() const;
    static bool IsInCommonBits(int SByte, int Bit);
    // The texts of the set status bits, one a line; with OnlyCommonButs only the common ones.
    QString GetFPResultStr(bool OnlyCommonButs) const;
    // The text of status bit Bit of byte SByte.
    static QString StatusBitText(int SByte, int Bit);

    // --- Printer commands ---
    int32_t OpenFiscalReceipt(int32_t iOperator, const QString& Password, int32_t iPlaceNumber);
    int32_t RegistrAndDisplayItemEx(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc, double dSumDisc);
    int32_t Total(const QString& Text, int32_t iPayMode, Currency dSum);
    int32_t PrintFiscalText(const QString& Text);
    int32_t CloseFiscalReceipt();
    int32_t CancelReceipt();
    int32_t RegistrItemEx(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc, double dSumDisc);
    int32_t XReport();
    int32_t ZReport();
    void SysFPSound();
    int32_t PrintLine(int32_t Type_);
    // Reads an article; its fields are rearranged (field 1 "F" when it is not programmed,
    // 3 the tax letter, 4 the group, 10 the name, 11 the whole answer).
    int32_t GetArticle(int32_t iCode);
    int32_t SetArticle(int32_t iCode, int32_t iTax, int32_t iGrp, Currency dPrice, const QString& Pass,
                       const QString& Name);
    int32_t GetLastReceiptNum();
    // Checks or programs the article in the printer, then registers the sale; 40-44 when the
    // article cannot be read or programmed or differs from the printer's (the printer sounds).
    int32_t Sale(int32_t Code, const QString& AName, int32_t Tax, int32_t Grp, Currency Price, Currency Amount,
                 Currency PercentDisc, Currency SumDisc, bool Display, const QString& Pass);

    // The data text of the item commands.
    static QByteArray ItemText(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc, double dSumDisc);
    // The Windows-1251 tax letter of tax 1-7 and payment letter of mode 1-8; 0 outside them.
    static char TaxLetter(int32_t iTax);
    static char PayLetter(int32_t iPayMode);

    // --- Trace log (off until opened) ---
    static TVekLogFile& TraceLog();
    // Opens the trace log "TalvoraFP_<yyyymmdd>" in the logs folder; false when it cannot be opened.
    static bool OpenTraceLog();
    static void CloseTraceLog();

    // --- Properties ---
    QByteArray RecvData() const { return FRecvData; }
    QChar DataSeparator() const { return FDataSeparator; }
    void SetDataSeparator(QChar Value) { FDataSeparator = Value; }
    QByteArray LastSendData() const { return FLastSendData; }
    int32_t ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int32_t Value) { FReadTimeout = Value; }
    int32_t CashLogNum() const { return FCashLogNum; }
    void SetCashLogNum(int32_t Value) { FCashLogNum = Value; }
    bool CheckStatusBytes() const { return FCheckStatusBytes; }
    void SetCheckStatusBytes(bool Value) { FCheckStatusBytes = Value; }
    bool NotGetStatus() const { return FNotGetStatus; }
    void SetNotGetStatus(bool Value) { FNotGetStatus = Value; }
    bool SendRetryOnCmd() const { return FSendRetryOnCmd; }
    void SetSendRetryOnCmd(bool Value) { FSendRetryOnCmd = Value; }
    bool ShowErrors() const { return FShowErrors; }
    void SetShowErrors(bool Value) { FShowErrors = Value; }
    bool ShowExceptions() const { return FShowExceptions; }
    void SetShowExceptions(bool Value) { FShowExceptions = Value; }
    bool PaperOutNotCB() const { return FPaperOutNotCB; }
    void SetPaperOutNotCB(bool Value) { FPaperOutNotCB = Value; }
    bool ExternalMessageLoop() const { return FExternalMessageLoop; }
    void SetExternalMessageLoop(bool Value) { FExternalMessageLoop = Value; }
    bool DebugLoging() const { return FDebugLoging; }
    void SetDebugLoging(bool Value) { FDebugLoging = Value; }
    TMySocket* WorkSocket() const { return FSocket.get(); }
    int32_t LastError() const { return FLastError; }
    QString ExtErrorInfo() const { return FExtErrorInfo; }
    bool IsConnected() const;
    bool IsPaperOut() const { return GetStatusBit(2, 0); }
    // Where shown errors go (a message box in the window); errors are not shown without it.
    void SetNotifier(INotifier* Value) { FNotifier = Value; }
    // The serial port, for its settings and the reason of a failed open.
    TMyComPort& ComPort() { return *FComPort; }
    const QByteArray& AnswerBuffer() const { return FAnswer; }

private:
    void Trace(const QString& S) const;
    // Drops every byte received and not yet read: the serial port's, the socket's and the answer.
    void ClearInput();
    bool SendFrame(const QByteArray& Frame);
    // Waits for the answer frame to the request with sequence byte Seq and command Cmd.
    int32_t WaitForBlock(uint32_t TimeOut, uint8_t Seq, uint8_t Cmd);
    int32_t WaitForByte(uint8_t WB, uint32_t TimeOut);
    int32_t WaitForDataSize(uint32_t TimeOut, int32_t Size);
    void OnDataAvailable(TMySocket* Sender);
    void TakeAnswer(bool GetRecData, int32_t& r);
    void ShowError(int32_t r);
    // Sends a command whose data is Windows-1251 text and keeps the result in LastError.
    int32_t Command(uint8_t Cmd, const QString& Data);

    std::unique_ptr<TMyComPort> FComPort;
    std::unique_ptr<TDataBuffer> FSocketBuf;
    std::unique_ptr<TMySocket> FSocket;
    QByteArray FAnswer;
    // Where the accepted answer frame begins in the answer buffer (bytes before it: junk, frames
    // passed over).
    qsizetype FFrameAt = 0;
    uint8_t FCounter = fpframe::CounterStart;
    fpframe::TStatusBytes FStatus{};
    QByteArray FRecvData;
    std::array<QByteArray, RecvFieldCount> FRecvFields;
    QChar FDataSeparator = QLatin1Char(',');
    QByteArray FLastSendData;
    int32_t FReadTimeout = 2000;
    int32_t FCashLogNum = 1;
    bool FCheckStatusBytes = true;
    bool FNotGetStatus = false;
    bool FSendRetryOnCmd = true;
    bool FShowErrors = false;
    bool FShowExceptions = false;
    bool FPaperOutNotCB = false;
    bool FExternalMessageLoop = false;
    bool FDebugLoging = false;
    bool FLan = false;
    int32_t FLastError = 0;
    QString FExtErrorInfo;
    INotifier* FNotifier = nullptr;
};
