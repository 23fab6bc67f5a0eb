// The "Продажи" page: the sales of a day per article and shift, and the sales report.
#pragma once

#include <QWidget>

class TSalesPage : public QWidget {
    Q_OBJECT
public:
    explicit TSalesPage(QWidget* parent = nullptr);
};
