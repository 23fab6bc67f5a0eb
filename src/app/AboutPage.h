// The "О программе" page: the program's logo, its version and the supplier's notice and contacts.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

class TAboutPage : public QWidget {
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* parent = nullptr);

    QLabel* Logo;
    // "Версия: …", set by the window at start-up.
    QLabel* Label9;
    QLabel* NoticeLabel;
};

// The program's logo, 400 × 75 pixels: a receipt beside the program's name.
QPixmap PaintLogo();
