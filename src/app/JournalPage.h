// The developer's "Журнал" page: the electronic journal as stored in the database.
#pragma once

#include <QWidget>

class TJournalPage : public QWidget {
    Q_OBJECT
public:
    explicit TJournalPage(QWidget* parent = nullptr);
};
