// The "Товары" page: the article table of the local database in an editable grid, its exchange
// with the register and with CSV and XML files, the write error list and the printed article list.
#pragma once

#include "ArtResult.h"
#include "ArticleChanges.h"
#include "GridColumn.h"
#include "OperationRunner.h"
#include "PageContext.h"
#include "TDataSetBase.h"
#include "TvRROInit.h"

#include <QList>
#include <functional>
#include <optional>

class QAction;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QMenu;
class TGrowingColumn;
class QPushButton;
class TArtResultTable;
class TDBGrid;
class TDBNavigator;
class TDataSetModel;
class TMyTable;

class TArticlesPage : public TPage {
    Q_OBJECT
public:
    explicit TArticlesPage(QWidget* parent = nullptr);
    ~TArticlesPage() override;

    // The grid's columns: the visible ones in their order, then the hidden ones.
    static QList<TGridColumn> ArticleColumns(const QFontMetrics& Metrics);

    // Handlers.
    void Button2Click();      // "Прочитать товары"
    void Button1Click();      // "Записать товары"
    void Button3Click();      // "Удалить все товары в ЭККА"
    void Button13Click();     // "Печать"
    void Button12Click();     // "Сохранить в файл"
    void Button14Click();     // "Загрузить из файла"
    void Button10Click();     // "Экспорт в CSV"
    void Button11Click();     // "Импорт из CSV"
    void SpeedButton1Click(); // "Очистить таблицу"
    void SpeedButton6Click(); // "X" of the error panel
    void ArticlesDBGridTitleClick(int Column);
    void ArtActPopupMenuPopup();
    void N1Click();
    void ArtTableNewRecord(TMyTable& DataSet);

    // Refills the error list from a write's results, sorted by code.
    void FillArtErrors(const TArtResults& R);
    // Sets one value in a column of every article of the table, of every register, through the
    // exchange service. An empty value is refused with a message. False when nothing was changed.
    bool SetColumnValue(const QString& Field, const QVariant& Value);
    // The question asked before a whole column is set, naming the column.
    QString ColumnValueQuestion(const QString& Field) const;
    // The table read again in this order ("PRICE DESC", "CODE"), field names of the grid only.
    void SetArtOrder(const QString& Order);
    // The title's arrow for an order as SetArtOrder takes it.
    void ShowSortIndicator(const QString& Order);
    // Moves the grid to the next cell holding the find box's text; says so when there is none.
    bool FindNext();
    // Shows only the rows with the find box's text in a shown cell, letter case ignored (every row
    // when the box is empty); the row in edit stays in view. Follows the box as one types.
    void FilterRows();
    // Makes the grid's row of this article code current; false when the grid has none.
    bool SelectArticle(qint64 Code);
    // Posts what the grid has in edit and reads the table again; when the service has turned to
    // another register meanwhile, that register's rows.
    void RefreshArtTable();
    // Shows the rows of the register the service works on: every row while the shop has one
    // register; with several, the rows kept under that register's serial number (the rows kept
    // without one are the first register's).
    void ShowRegisterArticles();
    // The same when the service has turned to another register (or learnt its serial number)
    // since the rows were read; true when they were read again.
    bool FollowRegister();
    // The title names the register or address the service works on now (the rows stay as they are).
    void ShowTableTitle();

    // "Записать изменённые": the changes against the register shown, then the new and changed
    // articles written and the deleted ones cleared in the register.
    void WriteChangedClick();
    // Compares the table with the register copy again: the rows' tints and the counts follow.
    void UpdateChanges();
    // The last comparison shown.
    const TArticleChanges& Changes() const { return FChanges; }

    // "Прайс-лист": a price list file, its mapping, the preview of its changes, then storing them.
    void PriceListClick();
    // Where the mappings of the price-list layouts met are kept; empty: in the data folder.
    void SetPriceMappingsFile(const QString& FileName) { FPriceMappingsFile = FileName; }

    // The counts of unsent changes, for the window's status bar.
    QLabel* ChangesLabel() const { return FChangesLabel; }

private:
    // Shows the database's view of "ARTICLES", a row left in edit in the one shown before written first.
    void Attached() override;

    // Top bar.
    TDBNavigator* ArtNavigator;
    QPushButton* SpeedButton1;
    // The grid and its context menu.
    TDBGrid* ArticlesDBGrid;
    TDataSetModel* ArtModel;
    TGrowingColumn* NameColumn = nullptr;
    // The visible find box of the top bar.
    QLineEdit* FindEdit = nullptr;
    QMenu* ArtActPopupMenu;
    QAction* N1;
    // Error panel.
    QWidget* ArtErrPanel;
    QLabel* ArtErrLabel;
    QPushButton* SpeedButton6;
    TDBGrid* DBGridEh3;
    TArtResultTable* ArtResultTable;
    // Bottom bar.
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button13;
    QPushButton* Button12;
    QPushButton* Button14;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* PriceListButton;
    QPushButton* WriteChangedButton;
    QLabel* FChangesLabel;
    // Above the grid: whose table it is; for a table never read, the notice and "Прочитать товары".
    QLabel* TableTitle;
    QLabel* NotReadLabel;
    QPushButton* ReadNowButton;
    QWidget* CreateTopBar();
    QWidget* CreateTitleBar();
    void CreateGrid();
    QWidget* CreateErrPanel();
    QWidget* CreateBottomBar();
    void ShowError(const QString& Text);
    // Why the grid's row in edit cannot be stored (its code is another article's), or empty.
    QString ArticleRowRefusal(TMyTable& Row);
    // Runs a handler's steps; a database or file error is shown in an error box.
    void Guard(const std::function<void()>& Steps);
    // A file operation of the service with the chosen file (none: cancelled), the completion
    // notice, and the table read again, in the given order when there is one. KeptText: what a
    // stop keeps of its work.
    void RunFileOperation(const QString& FileName, TOperationResult (TTvRROInit::*Operation)(const QString&),
                          const QString& OrderAfter, bool Refresh, const QString& KeptText);
    // The table is read again for Steps on the operation's worker, through a connection of its
    // own, and the grid takes the rows over; Order: the grid's order afterwards (empty: as it is).
    void ReadAgainOnWorker(TOperationRunner::TSteps& Steps, const QString& Order = QString());
    // The comparison with the register copy is made for Steps on the operation's worker too, and
    // the window takes it over after Steps' own Refresh.
    void CompareOnWorker(TOperationRunner::TSteps& Steps);
    // Runs the write Write on the operation's worker; the register's refusals are listed before
    // any message. Write fills Result as it goes (a stopped write's too); its Connected tells
    // whether it ran at all. True when it ran to its end.
    bool RunArticleWrite(TTvRROInit& Ecr, const std::function<void(TArticleWriteResult&)>& Write,
                         TArticleWriteResult& Result, const QString& KeptText);

    // Makes the select of the rows of the register shown the table's (the table closed); Order
    // becomes the grid's order.
    void UseArticlesSelect(const QString& Order);
    // Reads the table again in FArtOrder, with the rows of the register shown.
    void ReopenArticles();

    // The tint and tip of a grid row from its state against the register.
    QVariant ChangeRole(int Row, int Role) const;
    void ShowChangeCounts();

    TArticleChanges FChanges;
    // Why the table could not be compared with the register's copy; empty when it was.
    QString FChangesError;
    bool FChangesPending = false;
    // The rows edited one by one since the last comparison: compared again alone, unless the
    // table changed otherwise too (read, rows deleted, several rows at once).
    QList<int64_t> FEditedIds;
    bool FCompareAll = true;
    // A comparison made on an operation's worker, for the next UpdateChanges.
    std::optional<TArticleChanges> FHandedChanges;
    TMyTable* FArtTable = nullptr;
    QString FPriceMappingsFile;
    QString FArtOrder = QStringLiteral("CODE");
    // Whose rows the grid shows: nothing while the articles are not kept per register.
    std::optional<TArticleRegister> FShownRegister;
};
