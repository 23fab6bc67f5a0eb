/*
 * Builds a row of tool buttons from the Looks table and forwards each click to the grid method of
 * the same name. UpdateButtons enables each button from the grid's model, current row and edit
 * row. It runs after every click and whenever the grid emits StateChanged. Until SetGrid is
 * called, BtnClick ignores clicks and UpdateButtons turns every button off.
 */
#include "DBNavigator.h"

#include "DBGrid.h"
#include "TableModel.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
struct TButtonLook {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};

// Entry i describes button i, so the rows must stay in TNavigateBtn order; Name becomes the
// button's object name.
const TButtonLook Looks[TDBNavigator::ButtonCount] = {
    {"nbFirst", "|◀", "Первая запись"},      {"nbPrior", "◀", "Предыдущая запись"},
    {"nbNext", "▶", "Следующая запись"},     {"nbLast", "▶|", "Последняя запись"},
    {"nbInsert", "+", "Вставить запись"},    {"nbDelete", "−", "Удалить запись"},
    {"nbEdit", "▲", "Изменить запись"},      {"nbPost", "✔", "Сохранить изменения"},
    {"nbCancel", "✘", "Отменить изменения"}, {"nbRefresh", "↻", "Обновить данные"},
};
} // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Looks[i].Name));
        b->setText(QString::fromUtf8(Looks[i].Glyph));
        b->setToolTip(QString::fromUtf8(Looks[i].Hint));
        b->setFixedSize(26, 24);
        // i is captured by value and cast back to the enum, which relies on that same order.
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
        row->addWidget(b);
        FButtons[i] = b;
    }
    // With ten buttons this is max(250, 270) = 270 pixels: 27 for each 26-pixel button plus its
    // 1-pixel spacing.
    setMinimumWidth(std::max(250, ButtonCount * 27));
    UpdateButtons();
}

void TDBNavigator::SetGrid(TDBGrid* grid) {
    FGrid = grid;
    connect(grid, &TDBGrid::StateChanged, this, &TDBNavigator::UpdateButtons);
    // The buttons are set now instead of waiting for the grid's next StateChanged.
    UpdateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn which) {
    if (!FGrid)
        return;
    switch (which) {
    case nbFirst:
        FGrid->First();
        break;
    case nbPrior:
        FGrid->Prior();
        break;
    case nbNext:
        FGrid->Next();
        break;
    case nbLast:
        FGrid->Last();
        break;
    case nbInsert:
        FGrid->Insert();
        break;
    case nbDelete:
        FGrid->DeleteCurrent();
        break;
    case nbEdit:
        FGrid->EditCurrent();
        break;
    case nbPost:
        FGrid->Post();
        break;
    case nbCancel:
        FGrid->Cancel();
        break;
    case nbRefresh:
        FGrid->Refresh();
        break;
    }
    // Runs even when the grid emits no StateChanged, for example after a refused Post.
    UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
    const TTableModel* table = FGrid ? FGrid->TableModel() : nullptr;
    const QAbstractItemModel* shown = FGrid ? FGrid->model() : nullptr;
    // A grid on a plain item model (a memory table) can be moved through, not edited.
    const bool active = table ? table->Active() : shown != nullptr;
    const int rows = active ? shown->rowCount() : 0;
    const int row = FGrid ? FGrid->CurrentRow() : -1;
    // Rows not read yet lie beyond the last one shown.
    const bool more = active && row >= 0 && (row < rows - 1 || shown->canFetchMore(QModelIndex()));
    const bool editable = active && table && table->Editing() != TTableModel::TEditing::None;
    // Cells stored at once leave no row in edit, so posting and cancelling stay off there.
    const bool editing = editable && table->EditRow() >= 0;
    // First and Prior are off on row 0 and with no current row (-1).
    FButtons[nbFirst]->setEnabled(active && row > 0);
    FButtons[nbPrior]->setEnabled(active && row > 0);
    FButtons[nbNext]->setEnabled(more);
    FButtons[nbLast]->setEnabled(more);
    FButtons[nbInsert]->setEnabled(editable);
    FButtons[nbDelete]->setEnabled(editable && rows > 0);
    // Edit is off while a row is already in edit.
    FButtons[nbEdit]->setEnabled(editable && rows > 0 && !editing);
    FButtons[nbPost]->setEnabled(editing);
    FButtons[nbCancel]->setEnabled(editing);
    FButtons[nbRefresh]->setEnabled(active);
}
