#include "DBGrid.h"

#include "DataSetModel.h"
#include "Dialogs.h"
#include "PagedTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>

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
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column < FTitleButtons.size() && FTitleButtons[column])
            emit TitleClick(column);
    });

    // A narrow indicator column: "I" for the row in edit, "*" for a new row.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumWidth(14);
    rows->setDefaultAlignment(Qt::AlignCenter);
}

void TDBGrid::SetDataModel(QAbstractItemModel* model) {
    setModel(model);
    FDataSet = qobject_cast<TDataSetModel*>(model);
    if (FDataSet)
        connect(FDataSet, &TDataSetModel::EditStateChanged, this, &TDBGrid::StateChanged);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TDBGrid::CurrentRowChanged);
    // Rows read as the grid scrolls change what the navigator allows.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TDBGrid::StateChanged);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (this->model()->rowCount() > 0)
            SetCurrentRow(0);
        emit StateChanged();
    });
}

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
    if (!FDataSet || !current.isValid() || current.column() >= FDataSet->Columns().size())
        return QString();
    return FDataSet->Columns()[current.column()].Field;
}

int TDBGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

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

void TDBGrid::CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (FReturning || !FDataSet)
        return;
    const int editRow = FDataSet->EditRow();
    if (editRow >= 0 && current.row() != editRow && !FDataSet->Post()) {
        // The database refused the row: the cursor goes back to it so the user can correct it.
        FReturning = true;
        setCurrentIndex(FDataSet->index(editRow, previous.isValid() ? previous.column() : 0));
        FReturning = false;
    }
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
    // A paged view reads its last rows at once and counts the rows before them afterwards.
    if (auto* paged = qobject_cast<TPagedTableModel*>(model())) {
        SetCurrentRow(paged->GoLast());
        return;
    }
    if (model())
        SetCurrentRow(model()->rowCount() - 1);
}

bool TDBGrid::Insert() {
    if (auto* paged = qobject_cast<TPagedTableModel*>(model())) {
        // A new row of a paged view is written at once and sorts last, by its new key.
        if (!paged->Editable() || !paged->InsertRow())
            return false;
        Last();
        return true;
    }
    if (!FDataSet || !FDataSet->Insert())
        return false;
    SetCurrentRow(FDataSet->EditRow());
    return true;
}

bool TDBGrid::DeleteCurrent() {
    const int row = CurrentRow();
    auto* paged = qobject_cast<TPagedTableModel*>(model());
    if ((!FDataSet && !(paged && paged->Editable())) || row < 0 ||
        !TDialogs::Confirm(this, QStringLiteral("Удалить запись?")))
        return false;
    const bool done = paged ? paged->DeleteRow(row) : FDataSet->Delete(row);
    SetCurrentRow(row);
    emit StateChanged();
    return done;
}

bool TDBGrid::EditCurrent() {
    if (auto* paged = qobject_cast<TPagedTableModel*>(model())) {
        // A cell of a paged view is stored when its editor closes.
        if (!paged->Editable() || !currentIndex().isValid())
            return false;
        edit(currentIndex());
        return true;
    }
    return FDataSet && FDataSet->Edit(CurrentRow());
}

bool TDBGrid::Post() {
    if (!FDataSet)
        return false;
    // What is typed into an open editor belongs to the row being posted.
    if (state() == QAbstractItemView::EditingState)
        if (QWidget* editor = QApplication::focusWidget()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    return FDataSet->Post();
}

void TDBGrid::Cancel() {
    if (!FDataSet)
        return;
    const int row = CurrentRow();
    FDataSet->Cancel();
    SetCurrentRow(row);
}

bool TDBGrid::Refresh() {
    if (auto* paged = qobject_cast<TPagedTableModel*>(model())) {
        const int row = CurrentRow();
        const bool done = paged->Refresh();
        while (done && paged->rowCount() <= row && paged->canFetchMore(QModelIndex()))
            paged->fetchMore(QModelIndex());
        SetCurrentRow(row);
        emit StateChanged();
        return done;
    }
    if (!FDataSet) {
        // A memory table is shown as it is held.
        viewport()->update();
        return model() != nullptr;
    }
    const int row = CurrentRow();
    if (!FDataSet->Refresh())
        return false;
    SetCurrentRow(row);
    return true;
}

bool TDBGrid::FindNext(const QString& Text) {
    QAbstractItemModel* m = model();
    if (!m || Text.isEmpty() || m->rowCount() == 0)
        return false;
    const int rows = m->rowCount();
    const int columns = m->columnCount();
    const int cells = rows * columns;
    const QModelIndex from = currentIndex();
    const int start = from.isValid() ? from.row() * columns + from.column() : -1;
    for (int step = 1; step <= cells; ++step) {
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
    if (event->matches(QKeySequence::FindNext)) {
        const QString text = property("findText").toString();
        if (text.isEmpty())
            AskFind();
        else
            FindNext(text);
        return;
    }
    if (FDataSet && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            Insert();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            DeleteCurrent();
            return;
        }
        if (event->key() == Qt::Key_Escape && FDataSet->EditRow() >= 0) {
            Cancel();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}
