// What every part of the exchange service shares: one register connection, the database its rows
// go to, the way to the user (notifier, status, log) and the flag that stops an operation. A
// context belongs to one thread at a time; several contexts (one per register) run side by side,
// each with a notifier that may be called from that thread.
#pragma once

#include "CancelFlag.h"
#include "CancelOnStop.h"
#include "EDatabaseError.h"
#include "RegisterList.h"
#include "TMyDB.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class INotifier;
class TMyQuery;
class TMyTable;
class TTalvora25Ecr;
class TVekLogFile;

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

// Article rows without a serial number (stored while the shop had one register) become the rows
// of the register they were compared with, the one whose copy was stored last (without any copy,
// FallbackSerial's, when it is given), except where that register already has a row of the same
// code; the deletions noted for them go with them. The serial number they took; empty when none.
QString AdoptUnkeyedArticles(const TDatabaseAddress& Database, const QString& FallbackSerial);
// True when the table holds article rows of more than one register (by serial number).
bool ArticlesOfSeveralRegisters(const TDatabaseAddress& Database);

// The register whose articles the article operations work on when the shop keeps them per
// register (FilterDataBySerial).
struct TArticleRegister {
    QString Name;   // its name in the shop's list; empty for an address typed in
    QString Serial; // its serial number; empty while it has never answered
    // The first register of the list: the rows stored without a serial number are its rows.
    bool First = false;
    bool operator==(const TArticleRegister&) const = default;
};

// Which register of the shop's list the article operations work on.
struct TListRegisterChoice {
    QList<TRegisterEntry> List = {};
    qsizetype Named = -1; // the register chosen; -1: none
    // With none chosen, the list's register at the service's network address (a register on a
    // serial line is never found by its address).
    bool ByAddress = false;
    // Whether the article table is asked if it holds rows of several registers (not while the
    // database is not open).
    bool ReadTable = true;
    QString DataDir = {}; // where the registers' state files are
};

// Why the articles of a register kept per register cannot be used yet: its serial number is not
// known. Name: the register's name in the list (empty: "ЭККА" alone).
QString UnknownArticleSerialMessage(const QString& Name);

class TServiceContext {
public:
    // Creates the register object and starts its message loop. Notifier must outlive the context.
    explicit TServiceContext(INotifier& TheNotifier);
    // Frees the register object: its connection is closed and its thread ends.
    ~TServiceContext();
    TServiceContext(const TServiceContext&) = delete;
    TServiceContext& operator=(const TServiceContext&) = delete;

    // --- The register ---
    INotifier& Notifier;
    const std::unique_ptr<TTalvora25Ecr> Ecr;
    QString IPAdress;
    QString Port;
    // A register on a serial line: the port (a device path, or COM1 ...) and its speed; empty for
    // the network.
    QString SerialPort;
    int32_t SerialSpeed = 9600;
    // The register's result code of the last exchange (0: it went through).
    int32_t LastError = 0;
    // The connected register's serial number in Windows-1251 as it sends it, and its whole answer.
    QByteArray CashSerial;
    QByteArray SerialAnswer;
    // Kept after the disconnect: the register the article table is compared with.
    QString LastConnectedSerial;

    // --- The database ---
    TDatabaseAddress Database;
    bool FilterDataBySerial = false;
    // With FilterDataBySerial, article rows are filed under this register's serial number.
    TArticleRegister ArticleRegister;
    // The register's serial number when the rows kept without one last found their register.
    std::optional<QString> AdoptedFor;

    // --- The user ---
    TVekLogFile* LogFile = nullptr;
    bool LogStatusMessages = false;
    // An extra observer of the status (tests record it).
    TStatusUpdateProc StatusProc;
    // How far the loop of the running operation is, in items (documents of the journal, articles
    // read): Done of Total (0: not known). For observers that tell it in words of their own.
    std::function<void(int64_t Done, int64_t Total)> ItemProgress;
    // A stop of the running operation is requested through this flag (Ctrl+C, "Отмена").
    TCancelFlag StopFlag;

    QString CashSerialText() const;
    // Passes the status to the notifier, then to StatusProc and, with LogStatusMessages, into the
    // log. A status with text marks a safe point between two items of an operation's work: once a
    // stop was requested, it raises ECancelled there instead, and the operation's guards keep
    // what was done.
    void UpdateStatus(const QString& SText, int32_t Percent);
    // A safe point without a status of its own (a wait for the storing thread): raises ECancelled,
    // naming the last status, once a stop was requested.
    void CheckStop() const;
    // The stop an operation ended on when Error is a statement cancelled because a stop was
    // requested (TCancelOnStop), named by the last status as CheckStop names it; none for any
    // other error.
    std::optional<ECancelled> StopOf(const EDatabaseError& Error) const;
    // A line into the log, when one is attached.
    void LogMessage(const QString& S);
    // Passes an item count to ItemProgress, when it is set.
    void ReportItems(int64_t Done, int64_t Total) {
        if (ItemProgress)
            ItemProgress(Done, Total);
    }
    // An operation begins: a stop names only the steps of this one.
    void ForgetLastStep();

    // True when the connected register's serial number has the right form, or no register is
    // connected; otherwise the error is shown and false.
    bool CheckSerialForm();
    // Operations on ARTICLES filtered by serial number: false, with the error shown, when the
    // register's serial number has the wrong form or is not known yet. The first register of the
    // list takes the rows stored without a serial number here.
    bool SerialFilterUsable();
    // The serial number article rows are selected and stored under; none without FilterDataBySerial.
    std::optional<QString> ArticleSerialFilter() const;

    // A text the database stores as it stands: an empty text stays empty rather than becoming null.
    static QString StoredText(const QString& S) { return S.isNull() ? QStringLiteral("") : S; }

private:
    QString FLastStep; // the last status with text, for the message of a stop
    int32_t FLastPercent = -1;
};

// The database handles of one operation: its connection, its statement and its table view,
// released in that order when it ends however it ends. While it lives, a stop requested through
// the context's flag cancels the statements running on the connections of the operation's thread.
class TOperation {
public:
    // ClearStatus: the operation ends with an empty status, whatever its outcome.
    TOperation(TServiceContext& Context, bool ClearStatus);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    // Opens the operation's own connection on the context's database (a connection opened before
    // is released with its statement and table).
    TMyDB& OpenDB();
    // A statement (or table view) on that connection, opened first when needed; it replaces the
    // operation's previous one.
    TMyQuery& NewQuery();
    TMyTable& NewTable(const QString& TableName);
    // The percentage of a counted loop: trunc(Done / Total * 100); 0 for an empty loop.
    static int32_t Percent(int64_t Done, int64_t Total);

private:
    TServiceContext& FContext;
    bool FClearStatus;
    // A stop of the context ends the operation's waits on the database at once.
    TCancelOnStop FCancelOnStop;
    std::unique_ptr<TMyDB> FDB;
    std::unique_ptr<TMyTable> FTable;
    std::unique_ptr<TMyQuery> FSQL;
};

// Runs Body, then Finish however Body ends (a storing thread stores what it was handed either
// way), and gives Body's result. When Body raised an error, that error is the one raised, not a
// later one of Finish.
template <typename TBody, typename TFinish> auto FinishAfter(TBody&& Body, TFinish&& Finish) {
    try {
        auto result = Body();
        Finish();
        return result;
    } catch (...) {
        try {
            Finish();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}
