// The changes of the article table shown before they go to the register: the counts, then the new
// articles, the changed ones (old → new), those to be deleted in the register and the repeated
// codes with the row that is sent; "Записать" sends them.
#pragma once

#include "ArticleChanges.h"
#include "PreviewDialog.h"

class TChangesPreviewDialog : public TPreviewDialog {
    Q_OBJECT
public:
    explicit TChangesPreviewDialog(const TArticleChanges& Changes, QWidget* parent = nullptr);
};
