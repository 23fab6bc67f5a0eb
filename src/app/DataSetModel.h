// The link between a data grid and a table view of the database: the view's rows as an item
// model, edited one row at a time. A row is written to the database when it is posted; a row the
// database refuses stays in edit so the user can correct it.
#pragma once

#include "GridColumn.h"
#include "TDataSetBase.h"
#include "TableModel.h"

#include <QList>
#include <functional>
#include <vector>

class TMyTable;

class TDataSetModel : public TTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);

    void SetColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& Columns() const { return FColumns; }
    TGridColumn& Column(int column) { return FColumns[column]; }
    // -1 when no column shows the field.
    int ColumnOfField(const QString& field) const;

    // The table view shown; nullptr detaches. Its rows are read at once.
    void SetTable(TMyTable* table);
    TMyTable* Table() const { return FTable; }
    // Reads the rows again, after the table view was reopened or refreshed elsewhere.
    // Whatever row was in edit is forgotten.
    void Reload();

    // The row in edit or being inserted; -1 when none.
    int EditRow() const override { return FEditRow; }
    bool Inserting() const { return FInserting; }
    bool Active() const override { return FTable != nullptr; }
    TEditing Editing() const override { return TEditing::Rows; }
    QString FieldOf(int column) const override;
    // Each returns false when the database refuses; the error went to OnError.
    bool Edit(int row) override;
    // Posts what is in edit, then adds a row at the end with the defaults of OnNewRecord.
    bool Insert() override;
    bool Post() override;
    void Cancel() override;
    bool Delete(int row) override;
    // Posts the row in edit, if any.
    bool PostPending() { return FEditRow < 0 || Post(); }
    // Posts what is in edit and reads the table view again.
    bool Refresh() override;
    // As Refresh, with the view's rows read elsewhere (TMyTable::OpenWith).
    bool RefreshWith(TDataSetBase::TResult Rows);

    // The value of a column's field in a row, as the database holds it (the edited value for the
    // row in edit).
    QVariant Value(int row, int column) const;

    // The value of any field of the table view in a row, shown in a column or not (the key);
    // null for a field the view does not have.
    QVariant FieldValue(int row, const QString& field) const;

    // A tint or a tip for a whole row (Qt::BackgroundRole, Qt::ToolTipRole); an invalid value
    // leaves the grid's own.
    std::function<QVariant(int Row, int Role)> RowRole;
    // Fills a new row in the table view, which is in insert state.
    std::function<void(TMyTable&)> OnNewRecord;
    // Why the row in edit cannot be written (the table view holds its values), or empty when it
    // can; asked before every post, so the user sees the page's words instead of the engine's.
    std::function<QString(TMyTable&)> CheckRow;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void MapFields();
    void ReadRows();
    // Posts what is in edit, lets Read read the table view again, then takes its rows.
    bool ReadAgain(const std::function<void()>& Read);
    // Puts the table view's cursor on a row; the view must not be in edit.
    void MoveTo(int row);
    QString DisplayText(int column, const QVariant& value) const;
    // The value to store for what the user typed; false with the reason when it cannot be stored.
    bool ToFieldValue(int column, const QVariant& input, QVariant& value, QString& error) const;
    void RowChanged(int row);

    QList<TGridColumn> FColumns;
    std::vector<int> FFieldIndex; // the table view's field number per column; -1 for none
    TMyTable* FTable = nullptr;
    std::vector<std::vector<QVariant>> FRows;
    int FEditRow = -1;
    bool FInserting = false;
};
