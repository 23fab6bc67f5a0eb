// The exchange service's front: the context and the feature classes on it, and the one way every
// operation runs and reports.
#include "TvRROInit.h"

#include "ArticleChanges.h"
#include "PriceList.h"
#include "RegisterPoll.h"
#include "ScopeGuard.h"

namespace {

// The written count is Count less the refusals, so a Count of 10 with 2 refusals reads as 8
// written and 2 not accepted.
QString WrittenText(const TArticleWriteResult& R) {
    const qsizetype refused = R.Refusals.size();
    return QStringLiteral("Записано: %1, не принято: %2").arg(R.Count - refused).arg(refused);
}

// Unlike WrittenText, nothing is derived here: the written, cleared and refused counts are taken
// from the summary as they stand.
QString ChangesWrittenText(const TArticleWriteResult& R) {
    const TArticleWriteSummary& w = R.Summary;
    return QStringLiteral("Записано: %1, удалено: %2, не принято: %3").arg(w.Written).arg(w.Cleared).arg(w.Refused);
}

} // namespace

// FTold is declared before FContext, so it is built first and the context is handed the recording
// notifier, not the front end's one; every message the features show passes through FTold.
TTvRROInit::TTvRROInit(INotifier& Notifier) : FTold(Notifier), FContext(FTold) {}

TTvRROInit::~TTvRROInit() = default;

// Forgetting first makes the reason reflect only what this operation told the user.
template <typename TResult, typename TBody> void TTvRROInit::OnRegister(TResult& R, TBody&& Body) {
    FTold.Forget();
    // Taken before connecting, so an open connection is left open afterwards and only a connection
    // opened here is closed.
    const bool opens = !FLink.Connected();
    {
        // A connect that failed part-way may leave the link open: it is closed too.
        const TScopeGuard close([&] {
            if (opens)
                FLink.Disconnect();
        });
        // When the connect fails, Body never runs and R keeps its other fields as the caller set
        // them; the guard still disconnects.
        if (opens && !FLink.Connect())
            R.Connected = false;
        else
            Body();
    }
    // Runs after the guard has closed the connection.
    TellReason(R);
}

// Preference order: a success clears the reason; otherwise the last message shown to the user
// wins; otherwise the text of the register's last result code; with neither, the reason is left as
// it was.
void TTvRROInit::TellReason(TOperationResult& R) const {
    if (R.Ok)
        R.Reason.clear();
    else if (!FTold.LastTold().isEmpty())
        R.Reason = FTold.LastTold();
    else if (FContext.LastError != 0)
        R.Reason = FLink.ErrorMessage(FContext.LastError);
}

// No connection is opened: Body's bool alone becomes Ok.
template <typename TBody> TOperationResult TTvRROInit::Plain(TBody&& Body) {
    FTold.Forget();
    TOperationResult R;
    R.Ok = Body();
    TellReason(R);
    return R;
}

// --- The register ---

TRegisterCheckResult TTvRROInit::CheckRegister() {
    TRegisterCheckResult R;
    OnRegister(R, [&] {
        R.Ok = FContext.CheckSerialForm();
        // Copied before the disconnect, which empties the context's copy.
        if (R.Ok)
            R.Serial = FContext.CashSerialText();
    });
    return R;
}

// --- Articles ---

TArticleReadResult TTvRROInit::ReadArticles(const std::function<bool(int64_t Unsent)>& MayReplace) {
    // Declined is set before any read, so the table keeps its unsent changes.
    TArticleReadResult R;
    OnRegister(R, [&] {
        if (MayReplace) {
            // The count is queried only when there is a callback to ask.
            const int64_t unsent = FArticles.UnsentChangeCount();
            if (unsent > 0 && !MayReplace(unsent)) {
                R.Declined = true;
                return;
            }
        }
        const TArticleReadResult read = FArticles.ReadArticles();
        R.Ok = read.Ok;
        R.Count = read.Count;
        // The summary is filled from the read's count even when the read was not Ok.
        R.SummaryText = QStringLiteral("Прочитано: %1").arg(R.Count);
    });
    return R;
}

// With SoFar the caller's own object is the result; it is reset first, so anything it held before
// is discarded.
TArticleWriteResult TTvRROInit::WriteArticles(bool BreakOnError, TArticleWriteResult* SoFar) {
    TArticleWriteResult own;
    TArticleWriteResult& r = SoFar ? *SoFar : own;
    r = TArticleWriteResult{};
    // A stopped write's summary is filled too: the caller lists what it did.
    FinishAfter(
        [&] {
            OnRegister(r, [&] { FArticles.WriteArticles(BreakOnError, &r); });
            return true;
        },
        [&] { r.SummaryText = r.Connected ? WrittenText(r) : QString(); });
    return r;
}

TArticleWriteResult TTvRROInit::WriteChangedArticles(const TArticleChanges& Approved, TArticleWriteResult* SoFar) {
    TArticleWriteResult own;
    TArticleWriteResult& r = SoFar ? *SoFar : own;
    r = TArticleWriteResult{};
    FinishAfter(
        [&] {
            OnRegister(r, [&] { FArticles.WriteChangedArticles(Approved, &r); });
            return true;
        },
        [&] { r.SummaryText = r.Connected ? ChangesWrittenText(r) : QString(); });
    return r;
}

// The nested WriteChangedArticles runs on the connection this call opened, so it neither
// reconnects nor closes it. Its result replaces R whole, and then this call's TellReason runs
// again. When Approve says no, R keeps only what OnRegister set.
TArticleWriteResult TTvRROInit::WriteApprovedChanges(const std::function<bool(const TArticleChanges&)>& Approve) {
    TArticleWriteResult R;
    OnRegister(R, [&] {
        const TArticleChanges changes = FArticles.ArticleChanges();
        if (Approve(changes))
            R = WriteChangedArticles(changes);
    });
    return R;
}

TOperationResult TTvRROInit::ClearArticles() {
    TOperationResult R;
    OnRegister(R, [&] { R.Ok = FArticles.ClearArticles(); });
    return R;
}

// A table-only operation, so it goes through Plain and runs without the register.
TOperationResult TTvRROInit::ClearArticlesTable() {
    return Plain([&] { return FArticles.ClearArticlesTable(); });
}

TArticleChanges TTvRROInit::ArticleChanges() {
    return FArticles.ArticleChanges();
}

// --- Article files and columns ---

TOperationResult TTvRROInit::WriteArticlesToCSV(const QString& FileName) {
    return Plain([&] { return FFiles.WriteArticlesToCSV(FileName); });
}

TOperationResult TTvRROInit::ReadArticlesFromCSV(const QString& FileName) {
    return Plain([&] { return FFiles.ReadArticlesFromCSV(FileName); });
}

TOperationResult TTvRROInit::WriteArticlesToXML(const QString& FileName) {
    return Plain([&] { return FFiles.WriteArticlesToXML(FileName); });
}

TOperationResult TTvRROInit::ReadArticlesFromXML(const QString& FileName) {
    return Plain([&] { return FFiles.ReadArticlesFromXML(FileName); });
}

// Built like Plain but keeps the rows; Ok only means the list came back non-null.
TArticleListResult TTvRROInit::ArticleList() {
    FTold.Forget();
    TArticleListResult R;
    R.Rows = FFiles.ArticleList();
    R.Ok = R.Rows != nullptr;
    TellReason(R);
    return R;
}

TOperationResult TTvRROInit::SetArticlesColumnValue(const QString& Field, const QVariant& Value,
                                                    const QString& Caption) {
    return Plain([&] { return FColumns.SetArticlesColumnValue(Field, Value, Caption); });
}

TPricePreview TTvRROInit::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                           const QString& ReportFile) {
    // Passed straight on: what was told is not forgotten and no reason is filled.
    return FPrices.PreviewPriceList(FileName, Mapping, ReportFile);
}

// --- Register parameters ---

TParamLinesResult TTvRROInit::ReadParamToSL(const QString& ParamName, int32_t Index, const QStringList& SL) {
    TParamLinesResult R;
    // Preset so that when the connect fails, the caller still gets its own lines back.
    R.Lines = SL;
    // The feature's result replaces R whole, including the preset lines.
    OnRegister(R, [&] { R = FParams.ReadParamToSL(ParamName, Index, SL); });
    return R;
}

TParamLinesResult TTvRROInit::ReadModemAndLANParams() {
    TParamLinesResult R;
    OnRegister(R, [&] { R = FParams.ReadModemAndLANParams(); });
    return R;
}

THeaderHooterReadResult TTvRROInit::ReadHeaderHooter() {
    THeaderHooterReadResult R;
    OnRegister(R, [&] { R = FParams.ReadHeaderHooter(); });
    return R;
}

TRegisterParamsResult TTvRROInit::ReadRegisterParams() {
    TRegisterParamsResult R;
    OnRegister(R, [&] { R = FParams.ReadRegisterParams(); });
    return R;
}

THeaderHooterWriteResult TTvRROInit::WriteHeaderHooter(const QStringList& H, const QStringList& F) {
    THeaderHooterWriteResult R;
    OnRegister(R, [&] { R = FParams.WriteHeaderHooter(H, F); });
    return R;
}

THeaderHooterWriteResult TTvRROInit::WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines) {
    THeaderHooterWriteResult R;
    OnRegister(R, [&] { R = FParams.WriteHeaderHooterLines(Lines); });
    return R;
}

TWBarcodePrefixResult TTvRROInit::ReadWBarcodePrefix() {
    TWBarcodePrefixResult R;
    OnRegister(R, [&] { R = FParams.ReadWBarcodePrefix(); });
    return R;
}

TOperationResult TTvRROInit::WriteWBarcodePrefix(const QString& PrefixStr) {
    TOperationResult R;
    OnRegister(R, [&] { R = FParams.WriteWBarcodePrefix(PrefixStr); });
    return R;
}

// --- The journal and the receipts ---

TJournalDownloadResult TTvRROInit::ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    TJournalDownloadResult R;
    OnRegister(R, [&] { R = FJournal.ReadJournalToDB(Date1, Date2, DelExisting); });
    // Only when the register answered; the counts come from the feature's result.
    if (R.Connected)
        R.SummaryText = QStringLiteral("Документов: %1, записей: %2").arg(R.Documents).arg(R.Rows);
    return R;
}

TJournalDownloadResult TTvRROInit::ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting) {
    TJournalDownloadResult R;
    OnRegister(R, [&] { R = FJournal.ReadTextJournalToDB(Date1, Date2, DelExisting); });
    if (R.Connected)
        R.SummaryText = QStringLiteral("Документов: %1, записей: %2").arg(R.Documents).arg(R.Rows);
    return R;
}

TOperationResult TTvRROInit::ClearJournalTable() {
    return Plain([&] { return FJournal.ClearJournalTable(); });
}

TOperationResult TTvRROInit::ClearTextJournalTable() {
    return Plain([&] { return FJournal.ClearTextJournalTable(); });
}

TOperationResult TTvRROInit::SaveReceiptsToFile(const QString& FileName, const TReceiptFilter& Filter) {
    return Plain([&] { return FReceipts.SaveReceiptsToFile(FileName, Filter); });
}

// An explicitly named index wins. Otherwise, with ByAddress, the first entry that is not on a
// serial line is taken when no serial port is set and its IP and port equal the trimmed settings.
qsizetype TTvRROInit::UseListRegister(const TListRegisterChoice& Choice) {
    const QList<TRegisterEntry>& list = Choice.List;
    qsizetype at = Choice.Named;
    for (qsizetype i = 0; Choice.ByAddress && at < 0 && i < list.size(); ++i)
        if (!list[i].OnSerialLine() && SerialPort().isEmpty() && list[i].IP == IPAdress().trimmed() &&
            list[i].Port == Port().trimmed())
            at = i;
    // For example, one entry chosen gives false, one entry not chosen gives true, and an empty
    // list gives false.
    const bool several = list.size() > 1 || (!list.isEmpty() && at < 0);
    SetFilterDataBySerial(several);
    SetArticleRegister(ArticleRegisterOf(Choice.DataDir, list, at));
    // A single register still filters by serial number once the table already holds articles of
    // several registers.
    if (!several && Choice.ReadTable && ArticlesOfSeveralRegisters(Database()))
        SetFilterDataBySerial(true);
    // Runs after the filter and the article register are set, so the adoption sees them.
    if (Choice.ReadTable)
        AdoptSingleRegisterArticles(Choice.DataDir, list, *this);
    return at;
}
