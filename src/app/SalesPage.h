// The "Продажи" page: the sales of a day (or of a range of days) per article and shift, rebuilt
// from the register's journal, with column totals, the per-shift breakdown, a chart and the
// printed sales report.
#pragma once

#include "ChecksCreate.h"
#include "GridColumn.h"
#include "PageContext.h"
#include "RegisterList.h"
#include "SalesService.h"
#include "SalesTables.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QStackedWidget;
class QToolButton;
class QDate;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TDBGrid;
class TDBNavigator;
class TReport;
class TSalesChart;
class TSalesFooterModel;
class TSalesList;
class TSalesSumsModel;
class TSalesTableModel;
class TTvRROInit;
class TZSumModel;

class TSalesPage : public TPage {
    Q_OBJECT
public:
    explicit TSalesPage(QWidget* parent = nullptr);
    ~TSalesPage() override;

    // The grid's columns and their display formats, in grid order.
    static QList<TGridColumn> SalesColumns();
    static QList<QString> SalesFormats();
    // The per-shift panel's columns.
    static QList<TGridColumn> ShiftColumns();
    // Typical values, by field, that the columns show whole.
    static QHash<QString, QString> SampleValues();
    // The panel is never narrower than this.
    static constexpr int ZetDetPanelWidth = 230;

    // Handlers.
    void CreateMemDS();
    void Button4Click(); // "Прочитать продажи"
    void Button7Click(); // "Сформировать отчет"
    void FillMemDSFFromSalesList();
    void DeleteZetNumFromSalesDS(int32_t ZetNum);
    void SalesPopupMenuPopup();
    void N2Click();
    void SalesDBGridTitleClick(int Column);
    // A click on a title of the per-shift panel sorts it likewise.
    void ZetDetTitleClick(int Column);
    // The shift of a row of the per-shift panel is chosen: its rows and bars stand out.
    void ZetDetRowChosen(int Row);
    void SelectShift(std::optional<int32_t> ZetNum);
    // The footer text of a grid column: "Итого: " under "Зав. номер", the sums under the
    // quantities and sums, empty elsewhere.
    QString SalesDBGridGetFooterParams(int Column) const;

    // The first and last day asked for: the picker's day, and the end date when it is switched on.
    QDate FirstDate() const;
    QDate LastDate() const;
    // The report's date text: one day, or "first - last".
    QString DateText() const;
    // The report of the rows shown, in their present order (or of the view's sums).
    TReport BuildReport();

    // The registers of the list whose stored sales are read; none: the register connected, as
    // before the list. Choosing registers reads what their polls stored, without a connection.
    QStringList ChosenRegisters() const { return FChosen; }
    void ChooseRegisters(const QStringList& Names);
    // After a poll: the sales the registers Names stored, for the period in view, rebuilt from the
    // database without a connection and without a notice when it is done.
    void ShowStoredSales(const QStringList& Names);
    // How the result is shown: per article and shift, or a view's sums.
    TSalesBy View() const;
    void SetView(TSalesBy By);

    // The tables of the result shown.
    const TSalesTables& SalesTables() const { return Tables; }

private:
    // Offers the shop's registers; follows the autonomous switch.
    void Attached() override;

    std::unique_ptr<TSalesList> SalesList;
    TSalesTables Tables;
    TSalesSums Sums;

    // Top bar.
    TDBNavigator* SalesNavigator;
    // Days of the result a download did not read whole.
    QLabel* IncompleteLabel;
    QCheckBox* ChartCB;
    QComboBox* ViewBox;
    // The grid, its footer and its context menu.
    TDBGrid* SalesDBGrid;
    TSalesTableModel* SalesModel;
    QTableView* SalesFooter;
    TSalesFooterModel* FooterModel;
    QMenu* SalesPopupMenu;
    QAction* N2;
    // The view's sums, shown instead of the grid.
    TDBGrid* SumsGrid;
    TSalesSumsModel* SumsModel;
    // Per-shift panel.
    QWidget* ZetDetPanel;
    QLabel* ZetDetLabel;
    TDBGrid* DBGridEh4;
    TZSumModel* ZSumModel;
    // Chart.
    TSalesChart* SalesChart;
    // Bottom bar.
    QDateEdit* SalesDatePicker;
    QCheckBox* EndDateCB;
    QDateEdit* EndDatePicker;
    QPushButton* Button4;
    QCheckBox* AutonomCB;
    QToolButton* RegistersButton;
    QMenu* RegistersMenu;
    QPushButton* Button7;

    QWidget* CreateTopBar();
    QWidget* CreateBottomBar();
    void CreateGrid();
    QWidget* CreateZetDetPanel();
    // The tables changed: grids, footer and chart follow.
    void ShowTables();
    void UpdateFooter();
    // The footer's cells under the grid's columns.
    void AlignFooter();
    void AddToConsole(const QString& S) const;
    void ShowError(const QString& Text);
    // Runs a step; an error of the database, the journal or a file is shown in an error box and
    // gives false.
    bool Guard(const std::function<void()>& Steps);
    void ShowResultNotice(TTvRROInit& Ecr);
    void ResetOrder();
    // The registers the menu offers, with a tick on those chosen; the button names the choice.
    void UpdateRegistersMenu();
    QList<TSalesRegister> ChosenSalesRegisters(QStringList& Unknown) const;

    QList<TGridColumn> FShiftColumns;
    // Receipts of the last rebuild whose lines disagree with their totals.
    std::vector<TReceiptMismatch> FMismatches;
    QStringList FChosen;
    QStackedWidget* FGridStack = nullptr;
    // The period of the result shown.
    QDate FShownFirst, FShownLast;
    bool FShowingTables = false;
    // A rebuild after a poll: nothing is said unless receipts disagree with their totals.
    bool FQuiet = false;
};
