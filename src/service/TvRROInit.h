// The exchange service: the one object through which the window and the command line run every
// exchange between the register and the local database or a file.
#pragma once

#include "ArtResult.h"
#include "CancelFlag.h"
#include "HeaderHooterLine.h"
#include "TMyDB.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class INotifier;
class TMyDB;
class TMyQuery;
class QVariant;
class TMyTable;
class TSalesList;
class TTalvora25Ecr;
class TVekLogFile;
struct TArticleChanges;
struct TArticleValues;
struct TPriceMapping;
struct TPricePreview;
struct TReceiptFilter;
struct TReceiptLine;
struct TReceiptMismatch;
struct TCheckHeaderRec;
// As the receipt rebuild declares it: a receipt's header and lines as it is merged.
using TReceiptProc = std::function<void(const TCheckHeaderRec& Header, const TSalesList& Lines)>;

// Status of a running operation: a text and 0-100, or -1 for a text without progress.
// An empty text with -1 clears the status.
using TStatusUpdateProc = std::function<void(const QString& SText, int32_t Percent)>;

// Shows "Операция завершена." and returns when the user has closed it.
void ShowOperationDone(INotifier& Notifier);

// A register's serial number as rows are filed under it: ten characters. The register object
// gives "#ERROR#" for an answer of another length; nothing is stored, deleted or selected under
// a serial number of another form, so that such registers do not share one set of rows.
bool SerialHasRightForm(const QString& Serial);
// What the user is told when a serial number has the wrong form; Shown is what the register
// answered (or the serial number that was to be used).
QString WrongSerialMessage(const QString& Shown);

// Article rows without a serial number (stored while the shop had one register) take Serial,
// except where Serial already has a row of the same code.
void AdoptUnkeyedArticles(const TDatabaseAddress& Database, const QString& Serial);

// The register whose articles the article operations work on when the shop keeps them per
// register (FilterDataBySerial).
struct TArticleRegister {
    QString Name;   // its name in the shop's list; empty for an address typed in
    QString Serial; // its serial number; empty while it has never answered
    // The first register of the list: the rows stored without a serial number are its rows.
    bool First = false;
    bool operator==(const TArticleRegister&) const = default;
};

// Why the articles of a register kept per register cannot be used yet: its serial number is not
// known. Name: the register's name in the list (empty: "ЭККА" alone).
QString UnknownArticleSerialMessage(const QString& Name);

class TTvRROInit {
public:
    // Creates the register object, wraps each of its commands in a command set and starts its
    // message loop. Messages of the service reach the user through Notifier, which must outlive it.
    explicit TTvRROInit(INotifier& Notifier);
    // Frees the register object: its connection is closed and its thread ends.
    virtual ~TTvRROInit();
    TTvRROInit(const TTvRROInit&) = delete;
    TTvRROInit& operator=(const TTvRROInit&) = delete;

    // --- Connection ---
    // Connects to the register and reads its serial number; a failure is shown and gives false.
    bool Connect();
    // Closes the register connection and forgets the serial number; harmless when not connected.
    bool Disconnect();
    // Asks a connected register for its serial number and shows "ЭККА на связи: <serial>"; a
    // serial number of the wrong form is shown as the error it is and gives false.
    bool CheckConnect();
    // True when the connected register's serial number has the right form, or no register is
    // connected (no serial number); otherwise the error is shown and false.
    bool CheckSerialForm();
    // One register command with its answer in A; a failure is shown and gives false.
    bool SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A);
    // Registers on the network are not searched for; always empty.
    QStringList FindEcr();

    // --- Link failures: one rule for every operation ---
    // True when the exchange cannot go on after this result: no answer in time, no connection
    // (the register closed it), or an answer that was no answer to the command. An operation that
    // meets one ends at once, without reconnecting.
    bool LinkFailed(int32_t ErrCode) const;
    // The message of a result code of the last exchange, with the register's own code and reason
    // ("Связь с ЭККА потеряна" when the register closed the connection).
    QString ErrorMessage(int32_t ErrCode) const;

    // --- Database ---
    // Serial number of the journal row stored last, rows under a serial number of the wrong form
    // left out; empty for an empty journal or no serial. Database errors are raised (EDatabaseError).
    QString GetLastDBCashSerial();

    // --- Articles between the register and the ARTICLES table (ArticleSync.cpp) ---
    // Reads every article of the register into ARTICLES (update or insert by code, or by serial
    // and code with FilterDataBySerial). True when the register's table was read to its end; a
    // register or link failure ends the reading with one message that says how many articles were
    // updated and that the rest of the table is as it was.
    bool ReadArticles();
    // Sends every row of ARTICLES to the register, each code once (the last row holding it; the
    // repeated codes are in LastWrite). The register's refusals go into ArtResults and the rest are
    // still sent; with BreakOnError the first refusal is shown and ends the loop. A link failure
    // (no answer, a lost connection, an answer that was none twice for one article) ends the write
    // at once with one message saying how far it got. True when the last article attempted was
    // accepted; false for an empty table.
    bool WriteArticles(bool BreakOnError);
    // The counts and repeated codes of the last WriteArticles.
    const TArticleWriteSummary& LastWrite() const { return FLastWrite; }
    // --- Changes against the register (ArticleChanges.cpp) ---
    // The register the table is compared with: the connected one, else the one connected last,
    // else the one whose copy was stored last ('' when none is known).
    QString ComparedSerial();
    // The table (with FilterDataBySerial, the rows of that register) against the copy of what
    // that register holds: new, changed and deleted articles. Database errors are raised.
    TArticleChanges ArticleChanges();
    // The changes after the local row Id alone changed, found from Changes (a result of
    // ArticleChanges) at the cost of that row; false when they are to be found as a whole again.
    bool ArticleChangesAfterEdit(TArticleChanges& Changes, int64_t Id);
    // How many articles a read from the connected register would overwrite or bring back.
    int64_t UnsentChangeCount();
    // Sends the new and changed articles of Approved and clears its deleted ones in the connected
    // register, one by one. The changes are found again first: when they are no longer what was
    // approved, nothing is sent (false, said so). Refusals go into ArtResults as a full write's
    // do; a link failure ends the write with one message. True when every article was accepted.
    bool WriteChangedArticles(const TArticleChanges& Approved);
    // Deletes every article in the register, waiting up to a minute for it.
    bool ClearArticles();
    // Deletes the rows of ARTICLES (with FilterDataBySerial, those of ArticleRegister only).
    bool ClearArticlesTable();

    // --- Article files (ArticleFiles.cpp) ---
    // With FilterDataBySerial they read and write the rows of ArticleRegister, and an imported
    // file's articles become its articles, whatever serial number the file holds.
    // ARTICLES to a CSV file: Windows-1251, CR LF, 13 fields separated by ";". An existing file
    // is replaced. TAppError when the file cannot be written.
    bool WriteArticlesToCSV(const QString& FileName);
    // Updates or adds the articles of a CSV file. A line that cannot be stored ends the import
    // with TAppError (or the database's EDatabaseError) naming the line; the lines before it stay
    // stored and nothing after it is. True when every line was stored.
    bool ReadArticlesFromCSV(const QString& FileName);
    // ARTICLES to an XML file: root "ARTICLES", one "Art" element per row, its columns as attributes.
    bool WriteArticlesToXML(const QString& FileName);
    // Updates or adds the articles of an XML file in one transaction: a file that cannot be read
    // or an element that cannot be stored raises an error and stores nothing.
    bool ReadArticlesFromXML(const QString& FileName);

    // --- Price lists (PriceListImport.cpp) ---
    // What importing the price list FileName (XLSX, ODS or separated text) with Mapping would do
    // to ARTICLES: new, changed and unchanged articles and the refused rows. Stores nothing.
    TPricePreview PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping);
    // Stores the new and changed articles of a preview in one transaction; how many were stored.
    // Database errors are raised (EDatabaseError) and store nothing.
    qint64 ApplyPriceList(const TPricePreview& Preview);

    // --- Article columns (ArticleColumns.cpp) ---
    // Sets Field of every row of ARTICLES (with FilterDataBySerial, of the register's rows) to
    // Value; Caption names the column to the user. The name
    // is checked against the table and the value bound. An empty value is refused with a message
    // and changes nothing (false). Database errors are raised (EDatabaseError).
    bool SetArticlesColumnValue(const QString& Field, const QVariant& Value, const QString& Caption);
    // The highest article code + 1 (with FilterDataBySerial, among the register's rows); 1 for an empty table.
    qint64 GetNextFreeCode();
    // Why an article of this code cannot be stored under Serial (null: none) in the row Id (null:
    // a new row): another row of that register holds the code. Empty when it can.
    QString ArticleCodeRefusal(qint64 Code, const QVariant& Serial, const QVariant& Id);

    // --- Register parameters (RegisterParams.cpp) ---
    // Each needs a connected register; the first register failure is shown and gives false, the
    // lists keeping what was read before it.
    // Reads one parameter (Index -1: a plain one) into SL under the key ParamName, or ParamName
    // and the index; an empty value leaves no line. False without a message when the register
    // refuses (LastError tells why).
    bool ReadParamToSL(const QString& ParamName, int32_t Index, QStringList& SL);
    // The modem and network settings as "key=value" lines: SimPin, APN0, APN1, APN_User0, ...
    bool ReadModemAndLANParams(QStringList& Data);
    // The ten header and ten footer lines, read in the order Header 0, Footer 0, Header 1, ...
    bool ReadHeaderHooter(QStringList& H, QStringList& F);
    // Writes line i of H and then of F for i from 0 to 9, as far as the lists reach.
    bool WriteHeaderHooter(const QStringList& H, const QStringList& F);
    // Writes the given lines in their order. Lines the register cannot take (too long, or with
    // characters it cannot hold) are all named in one message and nothing is sent. A register
    // failure ends the writing; its message names the line and those written before it.
    bool WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines);
    // The lines the last write sent and the register accepted.
    const QList<THeaderHooterLine>& WrittenHeaderHooterLines() const { return FWrittenLines; }
    bool ReadWBarcodePrefix(QString& PrefixStr);
    // An empty prefix, or one the register cannot hold, is refused with a message, unsent.
    bool WriteWBarcodePrefix(const QString& PrefixStr);

    // --- Journal download and sales (JournalDownload.cpp) ---
    // The journal records of every document from Date1 to Date2 into JOURNAL, row 0 the header.
    // A document is stored only when it has been read to its end. With DelExisting its new copy
    // replaces the document's stored rows; otherwise rows are updated in place and none deleted.
    // Nothing else is ever deleted: a download that fails, is cut off or finds no document leaves
    // every stored document it did not read whole as it was (a period the register holds nothing
    // of is said so, and gives true). A register failure is shown and gives false; a record or
    // header that cannot be read raises EConvertError naming the document.
    bool ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    // The printed lines of every document from Date1 to Date2 into JOURNALTEXT, likewise.
    bool ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    // Delete the stored journal rows (with FilterDataBySerial, those of CashSerial only; a serial
    // number of the wrong form is refused with a message and deletes nothing: false).
    bool ClearJournalTable();
    bool ClearTextJournalTable();
    // The sales of register Serial from Date1 to Date2 rebuilt from JOURNAL; the caller owns the
    // list. A blank Serial gives an empty list without touching the database; a Serial of the
    // wrong form is refused with a message and gives no list (nullptr). LastError becomes 101 when
    // a receipt's rebuilt total disagreed with the register's; those receipts go into Mismatches
    // when it is given. EachReceipt, when given, sees every receipt as it is merged.
    std::unique_ptr<TSalesList> GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial,
                                              std::vector<TReceiptMismatch>* Mismatches = nullptr,
                                              const TReceiptProc& EachReceipt = {});
    // What the last download stored: whole documents, and their records or printed lines.
    int32_t DownloadedDocuments() const { return FDownloadedDocuments; }
    int64_t DownloadedRows() const { return FDownloadedRows; }

private:
    // The write of WriteArticles: the table's rows, or the Given articles (each code once).
    bool SendArticles(bool BreakOnError, const std::vector<TArticleValues>* Given);
    bool DownloadJournal(const QDate& Date1, const QDate& Date2, bool DelExisting, bool Text);
    int32_t FDownloadedDocuments = 0;
    int64_t FDownloadedRows = 0;

public:
    // --- Stored receipt lines (ReceiptFile.cpp) ---
    // Every line of JOURNALTEXT the filter finds (all of them for an empty filter), in the table's
    // order; the number of lines. Database errors are raised (EDatabaseError).
    int ForEachReceiptLine(const TReceiptFilter& Filter, const std::function<void(const TReceiptLine&)>& Take);
    // Those lines to a text file: each line's text in Windows-1251 followed by CR LF, an empty
    // line for a receipt's header row, nothing else. An existing file is replaced only by a
    // complete one; TAppError when the file cannot be written.
    bool SaveReceiptsToFile(const QString& FileName, const TReceiptFilter& Filter);

    // Passes the status to the notifier (the front ends' one way to show it), then to StatusProc
    // when one is set and, with LogStatusMessages, into the log. A status with text marks a safe
    // point between two items of an operation's work: once a stop was requested (StopFlag), it
    // raises ECancelled there instead, and the operation's guards keep what was done.
    void UpdateStatus(const QString& SText, int32_t Percent);
    // A stop of the running operation is requested through this flag (Ctrl+C, "Отмена").
    TCancelFlag& StopFlag() { return FStopFlag; }

    // --- Properties ---
    TTalvora25Ecr* Ecr() const { return FEcr.get(); }
    bool Connected() const;
    const QString& IPAdress() const { return FIPAdress; }
    void SetIPAdress(const QString& Value) { FIPAdress = Value; }
    const QString& Port() const { return FPort; }
    void SetPort(const QString& Value) { FPort = Value; }
    // A register on a serial line: Connect opens this port (a device path, or COM1 ...) at
    // SerialSpeed instead of the network address; empty for the network.
    const QString& SerialPort() const { return FSerialPort; }
    void SetSerialPort(const QString& Value) { FSerialPort = Value; }
    int32_t SerialSpeed() const { return FSerialSpeed; }
    void SetSerialSpeed(int32_t Value) { FSerialSpeed = Value; }
    int32_t LastError() const { return FLastError; }
    // Articles the last ReadArticles stored, or the last WriteArticles sent (refused ones included).
    int64_t LastArticleCount() const { return FLastArticleCount; }
    // Windows-1251 as the register sends it; CashSerialText is the same for display.
    const QByteArray& CashSerial() const { return FCashSerial; }
    QString CashSerialText() const;
    // An extra observer of the status (tests record it); the front ends show it through their notifier.
    const TStatusUpdateProc& StatusProc() const { return FStatusUpdateProc; }
    void SetStatusProc(TStatusUpdateProc Value) { FStatusUpdateProc = std::move(Value); }
    // The database for the service's own connections, with the user and password to reach it.
    const TDatabaseAddress& Database() const { return FDatabase; }
    void SetDatabase(const TDatabaseAddress& Value) { FDatabase = Value; }
    // Its file (or a server's database name) and its server (empty: the embedded engine) alone.
    const QString& DBName() const { return FDatabase.Name; }
    void SetDBName(const QString& Value) { FDatabase.Name = Value; }
    const QString& DBHost() const { return FDatabase.Server; }
    void SetDBHost(const QString& Value) { FDatabase.Server = Value; }
    bool FilterDataBySerial() const { return FFilterDataBySerial; }
    void SetFilterDataBySerial(bool Value) { FFilterDataBySerial = Value; }
    // With FilterDataBySerial, article rows are filed under this register's serial number. Connect
    // puts the serial number the register answers here, so it is known after the disconnect too.
    const TArticleRegister& ArticleRegister() const { return FArticleRegister; }
    void SetArticleRegister(const TArticleRegister& Value) { FArticleRegister = Value; }
    // Operations on ARTICLES filtered by serial number: false, with the error shown, when the
    // register's serial number has the wrong form or is not known yet. The first register of the
    // list takes the rows stored without a serial number here.
    bool SerialFilterUsable();
    // The serial number article rows are selected and stored under; none without FilterDataBySerial.
    std::optional<QString> ArticleSerialFilter() const;
    const TArtResults& ArtResults() const { return FArtResults; }
    TVekLogFile* LogFile() const { return FLogFile; }
    void SetLogFile(TVekLogFile* Value) { FLogFile = Value; }
    bool LogStatusMessages() const { return FLogStatusMessages; }
    void SetLogStatusMessages(bool Value) { FLogStatusMessages = Value; }
    INotifier& Notifier() const { return FNotifier; }

protected:
    // True when ErrCode is 0; otherwise, with Show, the message Prefix + the code's text is shown.
    bool CheckError(int32_t ErrCode, const QString& Prefix, bool Show);
    bool CheckLastError(const QString& Prefix = QString(), bool Show = true);
    // A line into the log, when one is attached.
    void LogMessage(const QString& S);
    // Stores the article the register object read last.
    // A text the database stores as it stands: an empty text stays empty rather than becoming null.
    static QString StoredText(const QString& S) { return S.isNull() ? QStringLiteral("") : S; }

    // The working slots of the operation in progress. An operation fills them through
    // TOperation and never finds anything left in them by an earlier one.
    class TOperation {
    public:
        // ClearStatus: the operation ends with an empty status, whatever its outcome.
        TOperation(TTvRROInit& Service, bool ClearStatus);
        // Releases the statement, the table view and the connection, in that order.
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;

        // Opens the operation's own connection on DBHost and DBName with the default user and
        // password of the database layer.
        TMyDB& OpenDB();
        TMyQuery& NewQuery();
        TMyTable& NewTable(const QString& TableName);
        // The whole ARTICLES table, opened; with FilterDataBySerial only the connected register's rows.
        TMyTable& OpenArticles();
        // The percentage of a counted loop: trunc(Done / Total * 100); 0 for an empty loop.
        static int32_t Percent(int64_t Done, int64_t Total);

    private:
        TTvRROInit& FService;
        bool FClearStatus;
    };

private:
    INotifier& FNotifier;
    std::unique_ptr<TTalvora25Ecr> FEcr;
    QString FIPAdress;
    QString FPort;
    QString FSerialPort;
    int32_t FSerialSpeed = 9600;
    int32_t FLastError = 0;
    int64_t FLastArticleCount = 0;
    QByteArray FCashSerial;
    QByteArray FSerialAnswer;     // the register's answer to the serial number query
    QString FLastConnectedSerial; // kept after Disconnect: the register the table is compared with
    TStatusUpdateProc FStatusUpdateProc;
    TDatabaseAddress FDatabase;
    std::unique_ptr<TMyDB> FDB;
    std::unique_ptr<TMyTable> FTable;
    std::unique_ptr<TMyQuery> FSQL;
    bool FFilterDataBySerial = false;
    TArticleRegister FArticleRegister;
    QString FAdoptedFor; // the serial number that took the rows without one
    TArtResults FArtResults;
    TArticleWriteSummary FLastWrite;
    TVekLogFile* FLogFile = nullptr;
    bool FLogStatusMessages = false;
    QList<THeaderHooterLine> FWrittenLines;
    TCancelFlag FStopFlag;
    QString FLastStep; // the last status with text, for the message of a stop
    int32_t FLastPercent = -1;
};
