#include "DBNavigator.h"

#include "DBGrid.h"
#include "DataSetModel.h"
#include "PagedTableModel.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
struct TButtonLook {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};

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
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
        row->addWidget(b);
        FButtons[i] = b;
    }
    setMinimumWidth(std::max(250, ButtonCount * 27));
    UpdateButtons();
}

void TDBNavigator::SetGrid(TDBGrid* grid) {
    FGrid = grid;
    connect(grid, &TDBGrid::StateChanged, this, &TDBNavigator::UpdateButtons);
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
    UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
    if (auto* paged = FGrid ? qobject_cast<TPagedTableModel*>(FGrid->model()) : nullptr) {
        UpdatePagedButtons(*paged);
        return;
    }
    const TDataSetModel* model = FGrid ? FGrid->DataSet() : nullptr;
    // A grid on a memory table (any other model) can be moved through, not edited.
    const QAbstractItemModel* memory = !model && FGrid ? FGrid->model() : nullptr;
    const bool active = (model && model->Table()) || memory;
    const int rows = !active ? 0 : model ? model->rowCount() : memory->rowCount();
    const int row = FGrid ? FGrid->CurrentRow() : -1;
    const bool editable = active && model;
    const bool editing = editable && model->EditRow() >= 0;
    FButtons[nbFirst]->setEnabled(active && row > 0);
    FButtons[nbPrior]->setEnabled(active && row > 0);
    FButtons[nbNext]->setEnabled(active && row >= 0 && row < rows - 1);
    FButtons[nbLast]->setEnabled(active && row >= 0 && row < rows - 1);
    FButtons[nbInsert]->setEnabled(editable);
    FButtons[nbDelete]->setEnabled(editable && rows > 0);
    FButtons[nbEdit]->setEnabled(editable && rows > 0 && !editing);
    FButtons[nbPost]->setEnabled(editing);
    FButtons[nbCancel]->setEnabled(editing);
    FButtons[nbRefresh]->setEnabled(active);
}

void TDBNavigator::UpdatePagedButtons(const TPagedTableModel& paged) {
    const bool active = paged.Table() != nullptr;
    const int rows = paged.rowCount();
    const int row = FGrid->CurrentRow();
    // Rows not read yet lie beyond the last one shown.
    const bool more = row >= 0 && (row < rows - 1 || paged.canFetchMore(QModelIndex()));
    const bool editable = active && paged.Editable();
    FButtons[nbFirst]->setEnabled(active && row > 0);
    FButtons[nbPrior]->setEnabled(active && row > 0);
    FButtons[nbNext]->setEnabled(active && more);
    FButtons[nbLast]->setEnabled(active && more);
    FButtons[nbInsert]->setEnabled(editable);
    FButtons[nbDelete]->setEnabled(editable && rows > 0);
    FButtons[nbEdit]->setEnabled(editable && rows > 0);
    // Edited cells are stored as soon as they are left.
    FButtons[nbPost]->setEnabled(false);
    FButtons[nbCancel]->setEnabled(false);
    FButtons[nbRefresh]->setEnabled(active);
}
