// Item models of the sales page: the sales table with its footer of column totals, the per-shift
// totals, and the chart of the shown result.
#pragma once

#include "GridColumn.h"
#include "SalesTables.h"
#include "TableModel.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

class QChart;
class QChartView;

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

private:
    const TSalesTables& FTables;
    QList<TGridColumn> FColumns;
    QList<QString> FFormats;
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

    explicit TSalesChart(QWidget* parent = nullptr);
    void Fill(const TSalesTables& Tables);

    // What the charts show now, for tests: shift numbers and article names in their order.
    QStringList ShiftLabels() const { return FShiftLabels; }
    QStringList ArticleLabels() const { return FArticleLabels; }

    QChartView* ShiftView;
    QChartView* ArticleView;

private:
    QStringList FShiftLabels;
    QStringList FArticleLabels;
};
