// The "О программе" page: the program's logo, its version and the supplier's notice and contacts.
#pragma once

#include "PageContext.h"

#include <QPixmap>

class QLabel;

class TAboutPage : public TPage {
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* parent = nullptr);

private:
    QLabel* Logo;
    // "Версия: …".
    QLabel* Label9;
    QLabel* NoticeLabel;
};

// The program's logo, 400 × 75 pixels: a receipt beside the program's name.
QPixmap PaintLogo();
