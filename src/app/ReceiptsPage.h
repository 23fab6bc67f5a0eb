// The "Чеки" page: the printed lines of the register's receipts as stored, read a screen at a time;
// downloading a day's receipts, finding receipts by words, number and dates, emptying the table and
// saving the lines to a text file.
#pragma once

#include "GridColumn.h"
#include "ReceiptSearch.h"

#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TDBNavigator;
class TPagedTable;
class TPagedTableModel;
class TTvRROInit;

class TReceiptsPage : public QWidget {
    Q_OBJECT
public:
    explicit TReceiptsPage(QWidget* parent = nullptr);
    ~TReceiptsPage() override;

    // The window's view of "JOURNALTEXT" (open), the exchange service (asked for each time, since
    // the window frees it at close), the sales page's autonomous mode and the window's log.
    // Attach(nullptr, {}, {}, {}) lets go of them.
    void Attach(TPagedTable* TextJournalTable, std::function<TTvRROInit*()> Service,
                std::function<bool()> Autonomous, std::function<void(const QString&)> AddToConsole);

    static QList<TGridColumn> ReceiptColumns(const QFontMetrics& Cells, const QFontMetrics& Titles);

    // Handlers.
    void Button15Click();     // "Прочитать чеки"
    void Button16Click();     // "Сохранить в файл": every stored line
    void Button17Click();     // "Сохранить найденные": the lines of the receipts shown
    void SpeedButton8Click(); // "Очистить таблицу"
    void FindButtonClick();   // "Найти"
    void ClearFindClick();    // "Сбросить"
    void DBGridEh1TitleClick(int Column);

    // The filter the find bar describes, and the one whose receipts are shown.
    TReceiptFilter Filter() const;
    const TReceiptFilter& ShownFilter() const { return FShown; }
    // Shows the receipts a filter finds (an empty filter shows the whole table).
    void ApplyFilter(const TReceiptFilter& F);
    // The table read again from its first rows, keeping the filter and the order.
    void RefreshTable();

    // Top bar.
    TDBNavigator* TextJournalNavigator;
    QPushButton* SpeedButton8;
    // Find bar.
    QLineEdit* FindEdit;
    QCheckBox* PeriodCB;
    QDateEdit* FindFromPicker;
    QDateEdit* FindToPicker;
    QPushButton* FindButton;
    QPushButton* ClearFindButton;
    QLabel* FoundLabel;
    // Grid.
    TDBGrid* DBGridEh1;
    TPagedTableModel* TextJournalModel;
    // Bottom bar.
    QLabel* Label10;
    QDateEdit* ChecksTimePicker;
    QPushButton* Button15;
    // The same switch as on the "Продажи" page: in autonomous mode nothing is read from the register.
    QCheckBox* AutonomCB;
    QPushButton* Button17;
    QPushButton* Button16;

private:
    QWidget* CreateTopBar();
    QWidget* CreateFindBar();
    void CreateGrid();
    QWidget* CreateBottomBar();
    // Runs a handler's steps; a database or file error is shown in an error box.
    bool Guard(const std::function<void()>& Steps);
    TTvRROInit* Service() const { return FService ? FService() : nullptr; }
    void Save(bool OnlyShown);
    void Console(const QString& S) const;

    TPagedTable* FTable = nullptr;
    std::function<TTvRROInit*()> FService;
    std::function<bool()> FAutonomous;
    std::function<void(const QString&)> FAddToConsole;
    bool FByDate = false;
    // The filter of the receipts shown.
    TReceiptFilter FShown;
};
