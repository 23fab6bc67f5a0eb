// The exchange service's front: the context and the feature classes on it.
#include "TvRROInit.h"

#include "ArticleChanges.h"
#include "PriceList.h"

TTvRROInit::TTvRROInit(INotifier& Notifier) : FContext(Notifier) {}

TTvRROInit::~TTvRROInit() = default;

TArticleChanges TTvRROInit::ArticleChanges() {
    return FArticles.ArticleChanges();
}

TPricePreview TTvRROInit::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                           const QString& ReportFile) {
    return FPrices.PreviewPriceList(FileName, Mapping, ReportFile);
}
