// The "Чеки" page: the printed lines of the receipts of a day, saved to a text file.
#pragma once

#include <QWidget>

class TReceiptsPage : public QWidget {
    Q_OBJECT
public:
    explicit TReceiptsPage(QWidget* parent = nullptr);
};
