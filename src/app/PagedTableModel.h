// The link between a data grid and a paged table view: the rows read so far as an item model that
// grows as the grid scrolls (Qt's incremental fetching), with the whole count only for the last row.
// A writable view stores each edited cell at once.
#pragma once

#include "GridColumn.h"
#include "TableModel.h"

#include <QList>
#include <functional>

class TPagedTable;

class TPagedTableModel : public TTableModel {
    Q_OBJECT
public:
    explicit TPagedTableModel(QObject* parent = nullptr);
    ~TPagedTableModel() override;

    // Columns shown; when none are set, one per field of the view, titled with the field's name.
    void SetColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& Columns() const { return FColumns; }
    // The view shown; nullptr detaches. It must be open.
    void SetTable(TPagedTable* table);
    TPagedTable* Table() const { return FTable; }
    void SetEditable(bool on) { FEditable = on; }
    bool Editable() const { return FEditable; }

    // Reads the view again from its first rows (after its select changed or the table was written).
    // False when the database failed; the error went to OnError.
    bool Refresh() override;
    // Makes every row of the view known by counting them; the number of rows.
    int CountAll();
    // The number of the view's last row (-1 for none), shown at once: the last block is read by the
    // order turned round, after the rows read so far; the rows between are counted at the event
    // loop's next turn (or by CountAll) and put in between, the last rows moving down with them.
    int GoLast();
    // True while GoLast's rows have not been counted.
    bool CountPending() const { return FTailStart >= 0; }
    bool DeleteRow(int row);
    bool InsertRow();

    // The value of a column's field in a row, as the database holds it.
    QVariant Value(int row, int column) const;
    // The value of any field of the view in a row, shown in a column or not; null for no such field.
    QVariant FieldValue(int row, const QString& field) const;

    // As a grid's table model: a writable view stores each cell when its editor closes, and a new
    // row is written at once.
    bool Active() const override { return FTable != nullptr; }
    TEditing Editing() const override { return FEditable ? TEditing::Cells : TEditing::None; }
    bool Insert() override { return FEditable && InsertRow(); }
    bool Delete(int row) override { return FEditable && DeleteRow(row); }
    bool Edit(int) override { return FEditable; }
    int Count() override { return CountAll(); }
    int LastRow() override { return GoLast(); }
    QString FieldOf(int column) const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void MapFields();
    void CompleteCount();
    // A field's value in a row of the model (the row known to be there).
    QVariant ValueOf(int row, int field) const;
    void GrowTo(int rows);
    QString DisplayText(int column, const QVariant& value) const;

    QList<TGridColumn> FColumns;
    bool FDefaultColumns = true;
    std::vector<int> FFieldIndex;
    TPagedTable* FTable = nullptr;
    int FRows = 0;
    bool FEditable = false;
    // A read that failed stops the incremental fetching until the next refresh, so that the grid
    // does not ask again and again.
    bool FFetchFailed = false;
    bool FOwnReset = false;
    // The model's row where the view's last rows (read by GoLast) begin while they are not counted;
    // -1 otherwise.
    int FTailStart = -1;
};
