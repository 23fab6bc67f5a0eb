// The "Чеки" page: the register's receipts as a list beside the selected receipt as it was printed,
// and for the developer the stored lines themselves, all read a screen at a time; downloading a
// day's receipts, finding receipts by words, number and dates, emptying the table and saving the
// lines to a text file.
#pragma once

#include "GridColumn.h"
#include "PageContext.h"
#include "ReceiptSearch.h"

#include <QList>
#include <memory>

class QCheckBox;
class QDateEdit;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDBGrid;
class TDBNavigator;
class TPagedTable;
class TPagedTableModel;

class TReceiptsPage : public TPage {
    Q_OBJECT
public:
    explicit TReceiptsPage(QWidget* parent = nullptr);
    ~TReceiptsPage() override;

    static QList<TGridColumn> ReceiptColumns(const QFontMetrics& Cells, const QFontMetrics& Titles);
    static QList<TGridColumn> ReceiptListColumns(const QFontMetrics& Cells, const QFontMetrics& Titles);

    // Shows the receipt of a row of the list as printed; an empty page for a row that is not there.
    void ShowReceipt(int Row);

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
    // The tables read again from their first rows, keeping the filter and the order.
    void RefreshTable();
    // Receipts the filter shown finds (every receipt read so far when nothing is looked for).
    int FoundReceipts() const { return FFound; }

private:
    // Shows the database's view of "JOURNALTEXT" and a list of the receipts of its own; follows
    // the autonomous and developer switches.
    void Attached() override;
    // The stored lines' table is a developer's view: its tab is shown only with the switch.
    void ShowLineTable(bool On);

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
    // The receipts and the stored lines, one tab each.
    QTabWidget* Views;
    TDBGrid* ReceiptList;
    TPagedTableModel* ReceiptListModel;
    // The selected receipt as printed, in a fixed-pitch font.
    QPlainTextEdit* ReceiptText;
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

    QWidget* CreateTopBar();
    QWidget* CreateFindBar();
    void CreateGrid();
    QWidget* CreateReceiptView();
    // A read-only grid of the page on a paged model, its columns made for the grid's fonts.
    TDBGrid* ReadOnlyGrid(const QString& Name, TPagedTableModel* Model,
                          QList<TGridColumn> (*Columns)(const QFontMetrics&, const QFontMetrics&));
    // The lines' grid shows the filter shown once it is looked at.
    void RefreshLinesIfShown();
    void RefreshLines();
    void ShowFound();
    QWidget* CreateBottomBar();
    // Runs a handler's steps; a database or file error is shown in an error box.
    bool Guard(const std::function<void()>& Steps);
    void Save(bool OnlyShown);

    TPagedTable* FTable = nullptr;
    bool FByDate = false;
    // The filter of the receipts shown.
    TReceiptFilter FShown;
    // The receipts of the list, read from the same database as the lines.
    std::unique_ptr<TPagedTable> FList;
    // The lines' view still holds an earlier filter or order.
    bool FLinesStale = false;
    int FFound = 0;
};
