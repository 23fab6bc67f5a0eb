// The program's data grid: bold centred titles in a 25-pixel title row, every second row tinted,
// title buttons, find, and, on a table model, its editing: a model edited a row at a time posts
// the row when it is left, and a row the database refuses keeps the cursor until it is corrected
// or cancelled; a model that stores cells at once gets a cell editor.
#pragma once

#include "GridColumn.h"

#include <QList>
#include <QTableView>
#include <functional>

class TTableModel;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int TitleHeight = 25;
    static inline const QColor TintColor{244, 244, 244};

    explicit TDBGrid(QWidget* parent = nullptr);

    // Shows a table model, moved through and edited as it allows.
    void SetDataModel(TTableModel* model);
    // Shows any other item model: rows held in memory, moved through and not edited.
    void SetDataModel(QAbstractItemModel* model);
    // The table model shown; nullptr for a plain item model.
    TTableModel* TableModel() const { return FTable; }
    // Widths, hidden columns and title buttons.
    void ApplyColumns(const QList<TGridColumn>& columns);

    // The field of the current column; empty when there is none.
    QString SelectedField() const;
    int CurrentRow() const;
    void SetCurrentRow(int row);

    // The navigator's operations on the current row.
    void First();
    void Prior();
    void Next();
    void Last();
    bool Insert();
    // Asks "Удалить запись?" first.
    bool DeleteCurrent();
    bool EditCurrent();
    bool Post();
    void Cancel();
    bool Refresh();

    // Moves to the next cell after the current one whose text contains Text, regardless of
    // letter case, wrapping round at the end; false when there is none.
    bool FindNext(const QString& Text);

signals:
    // A click on the title of a column that has a title button.
    void TitleClick(int column);
    // The cursor moved or a row went into or out of edit.
    void StateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void AskFind();

    TTableModel* FTable = nullptr;
    QList<bool> FTitleButtons;
    bool FReturning = false;
};
