// The exchange service: the one object through which the front ends run every exchange between the
// register and the local database or a file. It owns one context and a class per feature on it,
// and passes each operation on to the feature's class, whose header says what it does.
#pragma once

#include "ArticleColumns.h"
#include "ArticleFiles.h"
#include "ArticleList.h"
#include "ArticleSync.h"
#include "JournalAudit.h"
#include "JournalDownload.h"
#include "PriceListImport.h"
#include "ReceiptFile.h"
#include "RegisterParams.h"
#include "RegisterPoll.h"
#include "SalesRebuild.h"
#include "SalesService.h"
#include "ServiceConnection.h"
#include "Till.h"

struct TArticleChanges;

class TTvRROInit {
public:
    // Messages of the service reach the user through Notifier, which must outlive it.
    explicit TTvRROInit(INotifier& Notifier);
    virtual ~TTvRROInit();
    TTvRROInit(const TTvRROInit&) = delete;
    TTvRROInit& operator=(const TTvRROInit&) = delete;

    // --- Connection (ServiceConnection.h) ---
    bool Connect() { return FLink.Connect(); }
    bool Disconnect() { return FLink.Disconnect(); }
    bool Connected() const { return FLink.Connected(); }
    bool CheckSerialForm() { return FContext.CheckSerialForm(); }
    bool LinkFailed(int32_t ErrCode) const { return FLink.LinkFailed(ErrCode); }
    QString GetLastDBCashSerial() { return FLink.GetLastDBCashSerial(); }
    // The printer link's trace (the settings' LinkTraceKey), for every link of the process.
    static TLinkTraceResult SetLinkTrace(bool On) { return TServiceConnection::SetLinkTrace(On); }

    // --- Operations: each returns what it did, with the reason when it did not go through. One on
    // the register connects first unless a connection is open, and closes the connection it
    // opened however it ends (not Connected: the register did not answer, and that was shown). ---
    // Whether the register answers, with its serial number of the right form (ServiceConnection.h).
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
    // Whose article table the operations work on: "Товары ЭККА «Касса 1» (ТЗ00000001)".
    QString ArticleTableTitle() { return FArticles.ArticleTableTitle(FArticles.ComparedSerial()); }
    TArticleChanges ArticleChanges();
    // Changes after local row Id alone changed, at the cost of that row; false: find them anew.
    bool ArticleChangesAfterEdit(TArticleChanges& Changes, int64_t Id);
    int64_t UnsentChangeCount() { return FArticles.UnsentChangeCount(); }
    // --- Price lists and article columns (PriceListImport.h, ArticleColumns.h) ---
    TPricePreview PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                   const QString& ReportFile = {});
    qint64 ApplyPriceList(const TPricePreview& Preview) { return FPrices.ApplyPriceList(Preview); }
    qint64 GetNextFreeCode() { return FColumns.GetNextFreeCode(); }
    QString ArticleCodeRefusal(qint64 Code, const QVariant& Serial, const QVariant& Id);

    // --- From the stored journal: sales (SalesRebuild.h), the till and the journal's checks (Till.h,
    // JournalAudit.h), receipt lines (ReceiptFile.h) ---
    TSalesRebuildResult GenerateSales(const QDate& Date1, const QDate& Date2, const QString& Serial,
                                      const TReceiptProc& EachReceipt = {});
    TTillResult Till(const TTillQuery& Query, const TExceptionProc& Each = {}) { return FTill.Till(Query, Each); }
    TAuditResult AuditJournal(const TTillQuery& Query) { return FAudit.Audit(Query); }
    std::vector<TJournalDay> IncompleteDays(const TTillQuery& Query) { return FAudit.IncompleteDays(Query); }
    std::optional<QDate> EarliestIncompleteDay(const QString& Serial, bool Texts);
    QList<TSalesRegister> StoredRegisters(const QDate& First, const QDate& Last, const QList<TSalesRegister>& Known);
    int ForEachReceiptLine(const TReceiptFilter& Filter, const std::function<void(const TReceiptLine&)>& Take);
    // Sales of a period and the shop's registers (SalesService.h, RegisterPoll.h).
    TSalesResult ComputeSales(const TSalesQuery& Query) { return FSalesOfPeriod.Compute(Query); }
    TSalesReadResult ReadSales(const TSalesReadRequest& Request) { return FSalesOfPeriod.Read(Request); }
    QList<TPollResult> PollRegisters(const TPollRequest& Request, const TPollProgress& Progress = {});
    // The list's chosen register takes the articles (whose rows: TvRROInit.cpp); its index, -1: none.
    qsizetype UseListRegister(const TListRegisterChoice& Choice);

    // --- Status and stop (ServiceContext.h) ---
    void UpdateStatus(const QString& SText, int32_t Percent) { FContext.UpdateStatus(SText, Percent); }
    TCancelFlag& StopFlag() { return FContext.StopFlag; }
    std::optional<ECancelled> StopOf(const EDatabaseError& Error) const { return FContext.StopOf(Error); }

    // --- Settings of the context ---
    void SetIPAdress(const QString& Value) { FContext.IPAdress = Value; }
    void SetPort(const QString& Value) { FContext.Port = Value; }
    void SetSerialPort(const QString& Value) { FContext.SerialPort = Value; }
    void SetSerialSpeed(int32_t Value) { FContext.SerialSpeed = Value; }
    int32_t LastError() const { return FContext.LastError; } // the register's code of the last exchange
    QString CashSerialText() const { return FContext.CashSerialText(); }
    void SetStatusProc(TStatusUpdateProc Value) { FContext.StatusProc = std::move(Value); }
    void SetItemProgress(std::function<void(int64_t, int64_t)> Value) { FContext.ItemProgress = std::move(Value); }
    const TDatabaseAddress& Database() const { return FContext.Database; }
    void SetDatabase(const TDatabaseAddress& Value) { FContext.Database = Value; }
    void SetDBName(const QString& Value) { FContext.Database.Name = Value; }
    bool FilterDataBySerial() const { return FContext.FilterDataBySerial; }
    void SetFilterDataBySerial(bool Value) { FContext.FilterDataBySerial = Value; }
    const TArticleRegister& ArticleRegister() const { return FContext.ArticleRegister; }
    void SetArticleRegister(const TArticleRegister& Value) { FContext.ArticleRegister = Value; }
    TVekLogFile* LogFile() const { return FContext.LogFile; }
    void SetLogFile(TVekLogFile* Value) { FContext.LogFile = Value; }
    void SetLogStatusMessages(bool Value) { FContext.LogStatusMessages = Value; }
    INotifier& Notifier() const { return FContext.Notifier; }

private:
    // Tests reach the register and the context through it (ServiceInsides.h).
    friend class TServiceInsides;
    // How an operation runs and reports (TvRROInit.cpp).
    template <typename TResult, typename TBody> void OnRegister(TResult& R, TBody&& Body);
    void TellReason(TOperationResult& R) const;
    template <typename TBody> TOperationResult Plain(TBody&& Body);

    TToldNotifier FTold; // what the service told the user, passed on to the front end's notifier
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
