// The exchange service: the one object through which the window and the command line run every
// exchange between the register and the local database or a file. It owns one context (the
// register connection, the database settings, the way to the user) and a class per feature on
// that context, and passes each operation on to the feature's class; their headers say what
// each operation does.
#pragma once

#include "ArticleColumns.h"
#include "ArticleFiles.h"
#include "ArticleList.h"
#include "ArticleSync.h"
#include "JournalAudit.h"
#include "JournalDownload.h"
#include "OperationResult.h"
#include "PriceListImport.h"
#include "ReceiptFile.h"
#include "RegisterParams.h"
#include "RegisterPoll.h"
#include "SalesRebuild.h"
#include "SalesService.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"
#include "Till.h"

struct TArticleChanges;

class TTvRROInit {
public:
    // Messages of the service reach the user through Notifier, which must outlive it.
    explicit TTvRROInit(INotifier& Notifier);
    virtual ~TTvRROInit();
    TTvRROInit(const TTvRROInit&) = delete;
    TTvRROInit& operator=(const TTvRROInit&) = delete;

    TServiceContext& Context() { return FContext; }
    const TServiceContext& Context() const { return FContext; }
    TServiceConnection& Connection() { return FLink; }

    // --- Connection (ServiceConnection.h) ---
    bool Connect() { return FLink.Connect(); }
    bool Disconnect() { return FLink.Disconnect(); }
    bool Connected() const { return FLink.Connected(); }
    bool CheckConnect() { return FLink.CheckConnect(); }
    bool CheckSerialForm() { return FContext.CheckSerialForm(); }
    bool SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A) { return FLink.SendCommand(Cmd, Data, A); }
    QStringList FindEcr() { return FLink.FindEcr(); }
    bool LinkFailed(int32_t ErrCode) const { return FLink.LinkFailed(ErrCode); }
    QString ErrorMessage(int32_t ErrCode) const { return FLink.ErrorMessage(ErrCode); }
    QString GetLastDBCashSerial() { return FLink.GetLastDBCashSerial(); }
    // The printer link's trace (the settings' LinkTraceKey), for every link of the process.
    static TLinkTraceResult SetLinkTrace(bool On) { return TServiceConnection::SetLinkTrace(On); }

    // --- Operations: each returns what it did, with the reason when it did not go through. One on
    // the register connects first unless a connection is open, and closes the connection it
    // opened however it ends (not Connected: the register did not answer, and that was shown). ---
    // Whether the register answers, and its serial number (ServiceConnection.h); a serial number
    // of the wrong form is the error it is, never the register's number.
    TRegisterCheckResult CheckRegister();
    // Articles between the register and ARTICLES (ArticleSync.h). MayReplace is asked, with their
    // count, before a read replaces changes not yet sent; without it they are replaced.
    TArticleReadResult ReadArticles(const std::function<bool(int64_t Unsent)>& MayReplace = {});
    TArticleWriteResult WriteArticles(bool BreakOnError, TArticleWriteResult* SoFar = nullptr);
    TArticleWriteResult WriteChangedArticles(const TArticleChanges& Approved, TArticleWriteResult* SoFar = nullptr);
    // The changes found over the connection are handed to Approve; they are written when it says yes.
    TArticleWriteResult WriteApprovedChanges(const std::function<bool(const TArticleChanges&)>& Approve);
    TOperationResult ClearArticles();
    TOperationResult ClearArticlesTable();
    // Article files (ArticleFiles.h).
    TOperationResult WriteArticlesToCSV(const QString& FileName);
    TOperationResult ReadArticlesFromCSV(const QString& FileName);
    TOperationResult WriteArticlesToXML(const QString& FileName);
    TOperationResult ReadArticlesFromXML(const QString& FileName);
    // The rows of the printed article list; not Ok when the table holds none (ArticleList.h).
    TArticleListResult ArticleList();
    TOperationResult SetArticlesColumnValue(const QString& Field, const QVariant& Value, const QString& Caption);
    // Register parameters (RegisterParams.h).
    TParamLinesResult ReadParamToSL(const QString& ParamName, int32_t Index, const QStringList& SL = {});
    TParamLinesResult ReadModemAndLANParams();
    THeaderHooterReadResult ReadHeaderHooter();
    TRegisterParamsResult ReadRegisterParams();
    THeaderHooterWriteResult WriteHeaderHooter(const QStringList& H, const QStringList& F);
    THeaderHooterWriteResult WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines);
    TWBarcodePrefixResult ReadWBarcodePrefix();
    TOperationResult WriteWBarcodePrefix(const QString& PrefixStr);
    // The journal (JournalDownload.h) and the receipts' lines to a file (ReceiptFile.h).
    TJournalDownloadResult ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    TJournalDownloadResult ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    TOperationResult ClearJournalTable();
    TOperationResult ClearTextJournalTable();
    TOperationResult SaveReceiptsToFile(const QString& FileName, const TReceiptFilter& Filter);

    // --- Articles: the changes against the register's copy (ArticleSync.h) ---
    QString ComparedSerial() { return FArticles.ComparedSerial(); }
    // Whose article table the operations work on: "Товары ЭККА «Касса 1» (ТЗ00000001)".
    QString ArticleTableTitle() { return FArticles.ArticleTableTitle(FArticles.ComparedSerial()); }
    TArticleChanges ArticleChanges();
    // The changes after the local row Id alone changed, found from Changes (a result of
    // ArticleChanges) at the cost of that row; false when they are to be found as a whole again.
    bool ArticleChangesAfterEdit(TArticleChanges& Changes, int64_t Id) {
        return FArticles.ArticleChangesAfterEdit(Changes, Id);
    }
    int64_t UnsentChangeCount() { return FArticles.UnsentChangeCount(); }

    // --- Price lists (PriceListImport.h) ---
    TPricePreview PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                   const QString& ReportFile = QString());
    qint64 ApplyPriceList(const TPricePreview& Preview) { return FPrices.ApplyPriceList(Preview); }

    // --- Article columns (ArticleColumns.h) ---
    qint64 GetNextFreeCode() { return FColumns.GetNextFreeCode(); }
    QString ArticleCodeRefusal(qint64 Code, const QVariant& Serial, const QVariant& Id) {
        return FColumns.ArticleCodeRefusal(Code, Serial, Id);
    }

    // --- Sales (SalesRebuild.h) ---
    TSalesRebuildResult GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial,
                                      const TReceiptProc& EachReceipt = {}) {
        return FSales.GenerateSales(Date1, Date2, Serial, EachReceipt);
    }

    // --- What happened at the till and the journal's checks, from the stored journal (Till.h, JournalAudit.h) ---
    TTillResult Till(const TTillQuery& Query, const TExceptionProc& Each = {}) { return FTill.Till(Query, Each); }
    TAuditResult AuditJournal(const TTillQuery& Query) { return FAudit.Audit(Query); }
    std::vector<TJournalDay> IncompleteDays(const TTillQuery& Query) { return FAudit.IncompleteDays(Query); }
    std::optional<QDate> EarliestIncompleteDay(const QString& Serial, bool Texts) {
        return FAudit.EarliestIncompleteDay(Serial, Texts);
    }
    QList<TSalesRegister> StoredRegisters(const QDate& First, const QDate& Last, const QList<TSalesRegister>& Known) {
        return FAudit.StoredRegisters(First, Last, Known);
    }

    // --- Stored receipt lines (ReceiptFile.h) ---
    int ForEachReceiptLine(const TReceiptFilter& Filter, const std::function<void(const TReceiptLine&)>& Take) {
        return FReceipts.ForEachReceiptLine(Filter, Take);
    }

    // --- Sales of a period and the shop's registers (SalesService.h, RegisterPoll.h) ---
    TSalesResult ComputeSales(const TSalesQuery& Query) { return FSalesOfPeriod.Compute(Query); }
    TSalesReadResult ReadSales(const TSalesReadRequest& Request) { return FSalesOfPeriod.Read(Request); }
    QList<TPollResult> PollRegisters(const TPollRequest& Request, const TPollProgress& Progress = {}) {
        return FPoll.Poll(Request, Progress);
    }

    // Takes the articles of the list's chosen register (its name and the serial number it answered
    // last). They are kept per register with several registers in the list, for an address of no
    // register of the list, and once the table holds rows of several registers; rows kept while
    // the shop had one register become the first register's. Its index in the list (-1: none).
    // Raises EDatabaseError when the table cannot be read, the register taken all the same.
    qsizetype UseListRegister(const TListRegisterChoice& Choice);

    // --- Status (ServiceContext.h) ---
    void UpdateStatus(const QString& SText, int32_t Percent) { FContext.UpdateStatus(SText, Percent); }
    TCancelFlag& StopFlag() { return FContext.StopFlag; }

    // --- Settings of the context ---
    TTalvora25Ecr* Ecr() const { return FContext.Ecr.get(); }
    const QString& IPAdress() const { return FContext.IPAdress; }
    void SetIPAdress(const QString& Value) { FContext.IPAdress = Value; }
    const QString& Port() const { return FContext.Port; }
    void SetPort(const QString& Value) { FContext.Port = Value; }
    const QString& SerialPort() const { return FContext.SerialPort; }
    void SetSerialPort(const QString& Value) { FContext.SerialPort = Value; }
    int32_t SerialSpeed() const { return FContext.SerialSpeed; }
    void SetSerialSpeed(int32_t Value) { FContext.SerialSpeed = Value; }
    // The register's result code of the last exchange.
    int32_t LastError() const { return FContext.LastError; }
    const QByteArray& CashSerial() const { return FContext.CashSerial; }
    QString CashSerialText() const { return FContext.CashSerialText(); }
    void SetStatusProc(TStatusUpdateProc Value) { FContext.StatusProc = std::move(Value); }
    void SetItemProgress(std::function<void(int64_t, int64_t)> Value) { FContext.ItemProgress = std::move(Value); }
    const TDatabaseAddress& Database() const { return FContext.Database; }
    void SetDatabase(const TDatabaseAddress& Value) { FContext.Database = Value; }
    const QString& DBName() const { return FContext.Database.Name; }
    void SetDBName(const QString& Value) { FContext.Database.Name = Value; }
    const QString& DBHost() const { return FContext.Database.Server; }
    void SetDBHost(const QString& Value) { FContext.Database.Server = Value; }
    bool FilterDataBySerial() const { return FContext.FilterDataBySerial; }
    void SetFilterDataBySerial(bool Value) { FContext.FilterDataBySerial = Value; }
    const TArticleRegister& ArticleRegister() const { return FContext.ArticleRegister; }
    void SetArticleRegister(const TArticleRegister& Value) { FContext.ArticleRegister = Value; }
    TVekLogFile* LogFile() const { return FContext.LogFile; }
    void SetLogFile(TVekLogFile* Value) { FContext.LogFile = Value; }
    bool LogStatusMessages() const { return FContext.LogStatusMessages; }
    void SetLogStatusMessages(bool Value) { FContext.LogStatusMessages = Value; }
    INotifier& Notifier() const { return FContext.Notifier; }

private:
    // Runs Body over the register for R (see the operations above), then fills R's reason.
    template <typename TResult, typename TBody> void OnRegister(TResult& R, TBody&& Body);
    // R's reason when it did not go through.
    void TellReason(TOperationResult& R) const;
    // An operation without the register that reports only whether it went through.
    template <typename TBody> TOperationResult Plain(TBody&& Body);

    // What the service told the user, passed on to the notifier the front end gave.
    TToldNotifier FTold;
    TServiceContext FContext;
    TServiceConnection FLink{FContext};
    TArticleSync FArticles{FContext, FLink};
    TArticleColumns FColumns{FContext};
    TArticleFiles FFiles{FContext};
    TPriceListImport FPrices{FContext};
    TRegisterParams FParams{FContext, FLink};
    TJournalDownload FJournal{FContext, FLink};
    TSalesRebuild FSales{FContext};
    TReceiptFile FReceipts{FContext};
    TTill FTill{FContext};
    TJournalAudit FAudit{FContext};
    TSales FSalesOfPeriod{FContext, FLink, FJournal, FSales, FAudit};
    TRegisterPoll FPoll{FContext};
};
