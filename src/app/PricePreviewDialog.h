// What a price list would change, shown before anything is stored: the counts, then the new,
// changed (old → new) and refused rows; "Сохранить" stores the new and changed articles.
#pragma once

#include "PriceList.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TPricePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPricePreviewDialog(const TPricePreview& Preview, QWidget* parent = nullptr);

    QLabel* Counts;
    QListWidget* Lines;
    QPushButton* SaveButton;
};
