// The "Товары" page: the register's article table, its files and the printed article list.
#pragma once

#include <QWidget>

class TArticlesPage : public QWidget {
    Q_OBJECT
public:
    explicit TArticlesPage(QWidget* parent = nullptr);
};
