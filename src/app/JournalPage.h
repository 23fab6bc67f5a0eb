// The developer's "Журнал" page: the electronic journal as stored in the database (JOURNAL), read a
// screen at a time, editable cell by cell.
#pragma once

#include "PageContext.h"

class QPushButton;
class TDBGrid;
class TDBNavigator;
class TPagedTable;
class TPagedTableModel;

class TJournalPage : public TPage {
    Q_OBJECT
public:
    explicit TJournalPage(QWidget* parent = nullptr);

    void RefreshTable();

    // Handlers.
    void SpeedButton3Click(); // "Обновить"
    void SpeedButton5Click(); // "Очистить таблицу"

private:
    // Shows the database's view of "JOURNAL".
    void Attached() override;

    TDBNavigator* JournalNavigator;
    QPushButton* SpeedButton3;
    QPushButton* SpeedButton5;
    TDBGrid* DBGridEh2;
    TPagedTableModel* JournalModel;
    TPagedTable* FTable = nullptr;
};
