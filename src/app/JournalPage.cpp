/*
 * Builds the developer's journal page: a bar holding a navigator, a refresh button and a clear
 * button, above a grid over an editable paged model. Attached hands the model the database's
 * journal view, or nullptr when there is none. Both buttons end by reading the grid again.
 */
#include "JournalPage.h"

#include "AppError.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "MainDatabase.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "PagedTableModel.h"
#include "SlotGuard.h"
#include "TPagedTable.h"
#include "TvRROInit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TJournalPage::TJournalPage(QWidget* parent) : TPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    // The bar keeps a fixed height, and only the grid below it grows.
    bar->setFixedHeight(34);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    JournalNavigator = new TDBNavigator(bar);
    row->addWidget(JournalNavigator);
    SpeedButton3 = FlatBoldButton(QStringLiteral("Обновить"), bar);
    row->addWidget(SpeedButton3);
    row->addStretch(1);
    SpeedButton5 = FlatBoldButton(QStringLiteral("Очистить таблицу"), bar);
    row->addWidget(SpeedButton5);
    // The bar may be covered when the window is narrow; it does not hold the window wide.
    bar->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(bar);

    DBGridEh2 = new TDBGrid(this);
    JournalModel = new TPagedTableModel(this);
    SetObjectNames({{JournalNavigator, "JournalNavigator"},
                    {SpeedButton3, "SpeedButton3"},
                    {SpeedButton5, "SpeedButton5"},
                    {DBGridEh2, "DBGridEh2"}});
    // Cells can be edited here, and the model's errors are shown as dialogs over this page.
    JournalModel->SetEditable(true);
    JournalModel->OnError = [this](const QString& Text) { TDialogs::Error(this, Text); };
    DBGridEh2->SetDataModel(JournalModel);
    // The navigator is bound to the grid after the grid has its model.
    JournalNavigator->SetGrid(DBGridEh2);
    layout->addWidget(DBGridEh2, 1);

    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
}

void TJournalPage::Attached() {
    // Without a database the model is detached and FTable stays null, so RefreshTable does
    // nothing.
    FTable = Database() ? Database()->Journal() : nullptr;
    JournalModel->SetTable(FTable);
}

void TJournalPage::RefreshTable() {
    if (FTable)
        DBGridEh2->Refresh();
}

void TJournalPage::SpeedButton3Click() {
    RefreshTable();
}

void TJournalPage::SpeedButton5Click() {
    // The second callback reads the grid again so the emptied table shows.
    ClearTableConfirmed([](TTvRROInit& S) { S.ClearJournalTable(); }, [this] { RefreshTable(); });
}
