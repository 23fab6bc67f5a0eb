// The exchange service's front: the context and the feature classes on it.
#include "TvRROInit.h"

#include "ArticleChanges.h"
#include "PriceList.h"
#include "RegisterPoll.h"

TTvRROInit::TTvRROInit(INotifier& Notifier) : FContext(Notifier) {}

TTvRROInit::~TTvRROInit() = default;

TArticleChanges TTvRROInit::ArticleChanges() {
    return FArticles.ArticleChanges();
}

TPricePreview TTvRROInit::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                           const QString& ReportFile) {
    return FPrices.PreviewPriceList(FileName, Mapping, ReportFile);
}

qsizetype TTvRROInit::UseListRegister(const TListRegisterChoice& Choice) {
    const QList<TRegisterEntry>& list = Choice.List;
    qsizetype at = Choice.Named;
    for (qsizetype i = 0; Choice.ByAddress && at < 0 && i < list.size(); ++i)
        if (!list[i].OnSerialLine() && SerialPort().isEmpty() && list[i].IP == IPAdress().trimmed() &&
            list[i].Port == Port().trimmed())
            at = i;
    const bool several = list.size() > 1 || (!list.isEmpty() && at < 0);
    SetFilterDataBySerial(several);
    SetArticleRegister(ArticleRegisterOf(Choice.DataDir, list, at));
    if (!several && Choice.ReadTable && ArticlesOfSeveralRegisters(Database()))
        SetFilterDataBySerial(true);
    if (Choice.ReadTable)
        AdoptSingleRegisterArticles(Choice.DataDir, list, *this);
    return at;
}
