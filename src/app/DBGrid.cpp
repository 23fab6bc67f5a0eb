/*
 * Turns a QTableView into the program's data grid. SetDataModel connects the selection model's
 * current-row signal to CurrentRowChanged. On a TTableModel with a row in edit, that handler posts
 * the row when the cursor leaves it and moves the cursor back if the post fails. The navigator
 * methods, First through Refresh, move the cursor through SetCurrentRow and hand editing to the
 * table model. Model resets, row reads, cursor moves and edit-state changes are re-emitted as
 * StateChanged so a navigator can re-read them. Keys add find, which keeps its last text in the
 * findText property, and, during row editing, Insert, Ctrl+Delete and Escape.
 */
#include "DBGrid.h"

#include "Dialogs.h"
#include "TableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>

// Rows are selected whole and one at a time, and any typed key may start an editor; the model's
// flags decide which cells actually accept one.
TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setShowGrid(true);
    setAlternatingRowColors(true);
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, TintColor);
    setPalette(p);

    QHeaderView* titles = horizontalHeader();
    titles->setFixedHeight(TitleHeight);
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    // Only columns that ApplyColumns flagged emit TitleClick; a column past the end of that list,
    // or any column before ApplyColumns has run, emits nothing.
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column < FTitleButtons.size() && FTitleButtons[column])
            emit TitleClick(column);
    });

    // A narrow indicator column: "I" for the row in edit, "*" for a new row.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the same fixed height, a line of the view's font plus 6 pixels.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumWidth(14);
    rows->setDefaultAlignment(Qt::AlignCenter);
}

// The other overload resets FTable to nullptr, so FTable is assigned only after it returns; the
// edit-state signal is connected only for a table model.
void TDBGrid::SetDataModel(TTableModel* model) {
    SetDataModel(static_cast<QAbstractItemModel*>(model));
    FTable = model;
    if (FTable)
        connect(FTable, &TTableModel::EditStateChanged, this, &TDBGrid::StateChanged);
}

// setModel replaces the selection model, so its current-row signal is connected again for each
// model; after a reset the cursor goes to row 0 when there are rows, giving navigation a starting
// point.
void TDBGrid::SetDataModel(QAbstractItemModel* model) {
    setModel(model);
    FTable = nullptr;
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TDBGrid::CurrentRowChanged);
    // Rows read as the grid scrolls change what the navigator allows.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TDBGrid::StateChanged);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (this->model()->rowCount() > 0)
            SetCurrentRow(0);
        emit StateChanged();
    });
}

// List position c is taken as model column c; a Width of 0 or less keeps the column's current
// width.
void TDBGrid::ApplyColumns(const QList<TGridColumn>& columns) {
    FTitleButtons.clear();
    for (int c = 0; c < columns.size(); ++c) {
        const TGridColumn& col = columns[c];
        FTitleButtons << col.TitleButton;
        setColumnHidden(c, !col.Visible);
        if (col.Width > 0)
            setColumnWidth(c, col.Width);
    }
}

QString TDBGrid::SelectedField() const {
    const QModelIndex current = currentIndex();
    if (!FTable || !current.isValid())
        return QString();
    return FTable->FieldOf(current.column());
}

int TDBGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Rows out of range are clamped, e.g. -1 becomes 0 and rowCount becomes the last row, so Prior and
// Next stay put at the ends. The current column is kept (0 when there is none) and moved right
// past hidden columns, stopping at the last column. Nothing happens on a missing or empty model.
void TDBGrid::SetCurrentRow(int row) {
    if (!model() || model()->rowCount() == 0)
        return;
    row = std::clamp(row, 0, model()->rowCount() - 1);
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    while (column < model()->columnCount() - 1 && isColumnHidden(column))
        ++column;
    setCurrentIndex(model()->index(row, column));
    scrollTo(currentIndex());
}

// Only a table model with a row in edit is checked, and leaving that row posts it.
void TDBGrid::CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (FReturning || !FTable)
        return;
    const int editRow = FTable->EditRow();
    if (editRow >= 0 && current.row() != editRow && !FTable->Post()) {
        // The database refused the row: the cursor goes back to it so the user can correct it.
        FReturning = true;
        setCurrentIndex(FTable->index(editRow, previous.isValid() ? previous.column() : 0));
        FReturning = false;
    }
    // Emitted for every move, accepted or refused, so the navigator re-reads the row and edit
    // state.
    emit StateChanged();
}

void TDBGrid::First() {
    SetCurrentRow(0);
}

void TDBGrid::Prior() {
    SetCurrentRow(CurrentRow() - 1);
}

void TDBGrid::Next() {
    SetCurrentRow(CurrentRow() + 1);
}

void TDBGrid::Last() {
    // A paged view knows its last row only after counting.
    if (FTable)
        FTable->Count();
    if (model())
        SetCurrentRow(model()->rowCount() - 1);
}

// False when there is no table model or the model refuses the insert.
bool TDBGrid::Insert() {
    if (!FTable || !FTable->Insert())
        return false;
    // A row written at once sorts last, by its new key; a row in edit is where the model put it.
    if (FTable->EditRow() >= 0)
        SetCurrentRow(FTable->EditRow());
    else
        Last();
    return true;
}

// Needs a table model that allows some editing, a current row and the user's confirmation.
// Afterwards the same row number is selected and clamped, so the cursor lands on the row that
// moved into its place, or on the new last row after deleting the last one.
bool TDBGrid::DeleteCurrent() {
    const int row = CurrentRow();
    if (!FTable || FTable->Editing() == TTableModel::TEditing::None || row < 0 ||
        !TDialogs::Confirm(this, QStringLiteral("Удалить запись?")))
        return false;
    const bool done = FTable->Delete(row);
    SetCurrentRow(row);
    emit StateChanged();
    return done;
}

// In cell editing the row is put into edit first and then the view's editor opens on the current
// cell; in other modes the model's Edit decides alone.
bool TDBGrid::EditCurrent() {
    if (!FTable)
        return false;
    if (FTable->Editing() == TTableModel::TEditing::Cells) {
        // The cell is stored when its editor closes.
        if (!currentIndex().isValid() || !FTable->Edit(CurrentRow()))
            return false;
        edit(currentIndex());
        return true;
    }
    return FTable->Edit(CurrentRow());
}

bool TDBGrid::Post() {
    if (!FTable || FTable->Editing() != TTableModel::TEditing::Rows)
        return false;
    // What is typed into an open editor belongs to the row being posted.
    if (state() == QAbstractItemView::EditingState)
        if (QWidget* editor = QApplication::focusWidget()) {
            commitData(editor);
            // NoHint closes the editor without moving the cursor to another cell.
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    return FTable->Post();
}

void TDBGrid::Cancel() {
    if (!FTable || FTable->Editing() != TTableModel::TEditing::Rows)
        return;
    // The row number is taken before Cancel because cancelling an inserted row can remove it;
    // SetCurrentRow then clamps the number back into range.
    const int row = CurrentRow();
    FTable->Cancel();
    SetCurrentRow(row);
}

// On a plain model the result only says whether a model is set.
bool TDBGrid::Refresh() {
    if (!FTable) {
        // A memory table is shown as it is held.
        viewport()->update();
        return model() != nullptr;
    }
    // Example: if the cursor was on row 120 and the refresh reads 100 rows, fetchMore runs until
    // row 120 exists or nothing more can be fetched.
    const int row = CurrentRow();
    const bool done = FTable->Refresh();
    // The rows up to the current one are read again, so the cursor can stay where it was.
    while (done && FTable->rowCount() <= row && FTable->canFetchMore(QModelIndex()))
        FTable->fetchMore(QModelIndex());
    if (done)
        SetCurrentRow(row);
    emit StateChanged();
    return done;
}

// Hidden columns are skipped, and the text compared is the display text.
bool TDBGrid::FindNext(const QString& Text) {
    QAbstractItemModel* m = model();
    if (!m || Text.isEmpty() || m->rowCount() == 0)
        return false;
    const int rows = m->rowCount();
    const int columns = m->columnCount();
    const int cells = rows * columns;
    const QModelIndex from = currentIndex();
    // Cells are numbered row by row; with no current cell, -1 makes the search start at cell 0.
    const int start = from.isValid() ? from.row() * columns + from.column() : -1;
    for (int step = 1; step <= cells; ++step) {
        // Example: with 3 rows, 4 columns and the cursor on (1,2), start is 6 and the cells tried
        // are 7, 8, … 11, 0, … 6, so the current cell is checked last.
        const int cell = (start + step) % cells;
        const QModelIndex i = m->index(cell / columns, cell % columns);
        if (isColumnHidden(i.column()))
            continue;
        if (i.data(Qt::DisplayRole).toString().contains(Text, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            scrollTo(i);
            return true;
        }
    }
    return false;
}

void TDBGrid::AskFind() {
    bool ok = false;
    // The dialog opens with the last text searched, kept in the findText property.
    const QString text = QInputDialog::getText(this, QStringLiteral("Поиск"), QStringLiteral("Найти:"),
                                               QLineEdit::Normal, property("findText").toString(), &ok);
    if (!ok || text.isEmpty())
        return;
    setProperty("findText", text);
    if (!FindNext(text))
        TDialogs::Message(this, QStringLiteral("Текст \"%1\" не найден.").arg(text));
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        AskFind();
        return;
    }
    // Find Next asks for text when nothing has been searched yet.
    if (event->matches(QKeySequence::FindNext)) {
        const QString text = property("findText").toString();
        if (text.isEmpty())
            AskFind();
        else
            FindNext(text);
        return;
    }
    // Row keys act only during row editing and only when no cell editor is open, so Insert, Delete
    // and Escape typed inside an editor still reach it; Escape acts only when a row is in edit.
    if (FTable && FTable->Editing() == TTableModel::TEditing::Rows && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            Insert();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            DeleteCurrent();
            return;
        }
        if (event->key() == Qt::Key_Escape && FTable->EditRow() >= 0) {
            Cancel();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}
