// The developer's "Журнал" page: the electronic journal as stored in the database (JOURNAL), read a
// screen at a time, editable cell by cell.
#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class TDBGrid;
class TDBNavigator;
class TPagedTable;
class TPagedTableModel;
class TTvRROInit;

class TJournalPage : public QWidget {
    Q_OBJECT
public:
    explicit TJournalPage(QWidget* parent = nullptr);

    // The window's view of "JOURNAL" (open) and the exchange service (asked for each time).
    // Attach(nullptr, {}) lets go of them.
    void Attach(TPagedTable* JournalTable, std::function<TTvRROInit*()> Service);
    void RefreshTable();

    // Handlers.
    void SpeedButton3Click(); // "Обновить"
    void SpeedButton5Click(); // "Очистить таблицу"

    TDBNavigator* JournalNavigator;
    QPushButton* SpeedButton3;
    QPushButton* SpeedButton5;
    TDBGrid* DBGridEh2;
    TPagedTableModel* JournalModel;

private:
    TPagedTable* FTable = nullptr;
    std::function<TTvRROInit*()> FService;
};
