// Item models of the sales page: the sales table with its footer of column totals, the per-shift
// totals, and the sums of a view. The chart of the shown result is in SalesChart.h.
#pragma once

#include "GridColumn.h"
#include "SalesSums.h"
#include "SalesTables.h"
#include "TableModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <optional>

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
