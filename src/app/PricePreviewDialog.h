// What a price list would change, shown before anything is stored: the counts, then the new,
// changed (old → new) and refused rows; "Сохранить" stores the new and changed articles.
#pragma once

#include "PreviewDialog.h"
#include "PriceList.h"

class TPricePreviewDialog : public TPreviewDialog {
    Q_OBJECT
public:
    explicit TPricePreviewDialog(const TPricePreview& Preview, QWidget* parent = nullptr);
};
