// Item models of the sales page: the sales table with its footer of column totals, the per-shift
// totals, and the chart of the shown result.
#pragma once

#include "GridColumn.h"
#include "SalesSums.h"
#include "SalesTables.h"
#include "TableModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class QBarSet;
class QChart;
class QChartView;
class QLabel;

// The rows of a TSalesTables in the columns of a grid; Reset after the tables change. The rows
// are only looked at.
class TSalesTableModel : public TTableModel {
    Q_OBJECT
public:
    TSalesTableModel(const TSalesTables& Tables, QList<TGridColumn> Columns, QObject* parent = nullptr);

    const QList<TGridColumn>& Columns() const { return FColumns; }
    TGridColumn& Column(int column) { return FColumns[column]; }
    // Display formats of the columns ("0.000", "0.00", "0.00 ").
    void SetFormats(const QList<QString>& Formats) { FFormats = Formats; }
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // As a grid's table model: rows held in memory, shown again on refresh.
    bool Active() const override { return true; }
    TEditing Editing() const override { return TEditing::None; }
    bool Refresh() override;
    QString FieldOf(int column) const override;

    // The value of a row's field as text, formatted as the column shows it.
    QString Text(int row, int column) const;
    int32_t ZetNumOf(int row) const;
    // The rows of one shift are tinted (the shift chosen in the per-shift panel); none by default.
    void SetHighlightedShift(std::optional<int32_t> ZetNum);
    std::optional<int32_t> HighlightedShift() const { return FHighlighted; }
    static inline const QColor HighlightColor = QColor(255, 236, 179);

private:
    const TSalesTables& FTables;
    QList<TGridColumn> FColumns;
    QList<QString> FFormats;
    std::optional<int32_t> FHighlighted;
};

// The shift table: "Номер смены", "Сумма", "Сумма возвратов".
class TZSumModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TZSumModel(const TSalesTables& Tables, QObject* parent = nullptr);
    void Reset();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TSalesTables& FTables;
};

// The sums of a view (per day, week, month, hour or department) with a last row of their totals
// "Итого:": the view's rows, "Чеков", "Продано", "Сумма", "Возвраты", "Сумма возвратов".
class TSalesSumsModel : public TTableModel {
    Q_OBJECT
public:
    using TTableModel::TTableModel;
    void SetRows(TSalesBy By, std::vector<TSalesSumRow> Rows);
    const std::vector<TSalesSumRow>& Rows() const { return FRows; }
    // The grid's columns, their titles as the view names its rows.
    static QList<TGridColumn> Columns(TSalesBy By);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool Active() const override { return true; }
    TEditing Editing() const override { return TEditing::None; }
    bool Refresh() override { return true; }
    QString FieldOf(int column) const override;

private:
    TSalesBy FBy = TSalesBy::sbDay;
    std::vector<TSalesSumRow> FRows;
    TSalesSumRow FTotal;
};

// The footer row of the sales grid: a text or a column total per column.
class TSalesFooterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSalesFooterModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetTexts(const QStringList& Texts);
    const QStringList& Texts() const { return FTexts; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row indicator's cell stays empty.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList FTexts;
};

// The picture of the shown result: sums and returns per shift, and the ten articles with the
// highest sums.
class TSalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int TopArticles = 10;
    // Longer names are cut and followed by the article's code.
    static constexpr int LabelLength = 18;

    explicit TSalesChart(QWidget* parent = nullptr);
    // Sums per shift, or per register when the tables put several together, and the best articles.
    void Fill(const TSalesTables& Tables);
    // The left chart shows a view's sums instead: a bar per row of the view, in parts per register
    // when there are several.
    void FillSums(const TSalesSums& Sums, const QList<TSalesRegister>& Registers, TSalesBy By, const QDate& First,
                  const QDate& Last);
    // The bars of one shift stand out; none for nullopt.
    void HighlightShift(std::optional<int32_t> ZetNum);

    // An article's label on the chart: its name, or when that is long its beginning and its code
    // ("Молоко пастеризова… 30"); the code alone for an article without a name.
    static QString ArticleLabel(const QString& Name, int32_t Code);

    // What the charts show now, for tests: shift numbers and article labels in their order, the
    // highlighted shift's bar, and whether there is nothing to show.
    QStringList ShiftLabels() const { return FShiftLabels; }
    QStringList ArticleLabels() const { return FArticleLabels; }
    // The tooltips of the article bars, in the same order: the sum and each register's share.
    QStringList ArticleTips() const { return FArticleTips; }
    int HighlightedBar() const { return FHighlightedBar; }
    bool ShowsNothing() const;

    QChartView* ShiftView;
    QChartView* ArticleView;
    // Said instead of empty charts.
    QLabel* EmptyLabel;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // The charts let go of what a fill replaced and are laid out for their present size at once,
    // so that a message box opened right after a fill shows them as they stay (the chart frees
    // replaced axes only once the window's event loop runs, which a box's own loop does not).
    void Settle();
    // The labels of the left chart's axis are thinned out when side by side they would overlap.
    void FitLabels();
    // The left chart: a bar per label, one value of each set; the sets side by side or stacked.
    void ShowBars(const QString& Title, const QStringList& Labels, const QList<QBarSet*>& Sets, bool Stacked);

    QStringList FShiftLabels;
    QStringList FArticleLabels;
    QStringList FArticleTips;
    // The labels of the left chart's bars, all of them.
    QStringList FAxisLabels;
    QBarSet* FShiftSales = nullptr;
    QBarSet* FShiftReturns = nullptr;
    int FHighlightedBar = -1;
};
