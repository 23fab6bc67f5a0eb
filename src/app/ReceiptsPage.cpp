#include "ReceiptsPage.h"

#include "OperationRunner.h"
#include "ScopeGuard.h"
#include "SlotGuard.h"

#include "AppError.h"
#include "Clock.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "PageWidgets.h"
#include "PagedTableModel.h"
#include "ReceiptSearch.h"
#include "TPagedTable.h"
#include "TvRROInit.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int SearchBlockSize = 2000;

} // namespace

TReceiptsPage::TReceiptsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopBar());
    layout->addWidget(CreateFindBar());
    CreateGrid();
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(CreateBottomBar());
}

TReceiptsPage::~TReceiptsPage() = default;

QList<TGridColumn> TReceiptsPage::ReceiptColumns(const QFontMetrics& Cells, const QFontMetrics& Titles) {
    // The designed widths, widened where this system's fonts need more for the title or for a
    // ten-character serial number and a date.
    auto column = [&](const char* field, const char* title, int width, bool button, const QString& sample) {
        TGridColumn c = MakeGridColumn(field, title, width, button);
        c.Width = std::max({width, Titles.horizontalAdvance(c.Title) + 12, Cells.horizontalAdvance(sample) + 10});
        return c;
    };
    return {column("SERIAL", "Зав. номер", 75, true, QStringLiteral("ЖЖ00000000")),
            column("SDATE", "Дата", 70, true, QStringLiteral("00.00.0000")),
            column("DOCNUM", "Номер чека", 80, false, QString()), column("STRNUM", "№ строки", 70, false, QString()),
            column("TRANSSTRING", "Строка чека", 500, false, QString())};
}

QWidget* TReceiptsPage::CreateTopBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(34);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    TextJournalNavigator = new TDBNavigator(bar);
    // The receipts are only looked at: first, prior, next, last and refresh.
    for (auto b : {TDBNavigator::nbInsert, TDBNavigator::nbDelete, TDBNavigator::nbEdit, TDBNavigator::nbPost,
                   TDBNavigator::nbCancel})
        TextJournalNavigator->Button(b)->hide();
    TextJournalNavigator->setMinimumWidth(5 * 27);
    row->addWidget(TextJournalNavigator);
    row->addStretch(1);
    SpeedButton8 = FlatBoldButton(QStringLiteral("Очистить таблицу"), bar);
    row->addWidget(SpeedButton8);
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { SpeedButton8Click(); });
    LetShrink(bar);
    return bar;
}

QWidget* TReceiptsPage::CreateFindBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 4);
    row->addWidget(new QLabel(QStringLiteral("Найти:"), bar));
    FindEdit = new QLineEdit(bar);
    FindEdit->setPlaceholderText(QStringLiteral("слова из чека или номер чека"));
    FindEdit->setClearButtonEnabled(true);
    FindEdit->setMinimumWidth(220);
    row->addWidget(FindEdit, 1);
    PeriodCB = new QCheckBox(QStringLiteral("за период с"), bar);
    row->addWidget(PeriodCB);
    FindFromPicker = DatePicker(CurrentDateTime().date(), bar);
    row->addWidget(FindFromPicker);
    row->addWidget(new QLabel(QStringLiteral("по"), bar));
    FindToPicker = DatePicker(CurrentDateTime().date(), bar);
    row->addWidget(FindToPicker);
    FindButton = new QPushButton(QStringLiteral("Найти"), bar);
    ClearFindButton = new QPushButton(QStringLiteral("Сбросить"), bar);
    row->addWidget(FindButton);
    row->addWidget(ClearFindButton);
    FoundLabel = new QLabel(bar);
    FoundLabel->setMinimumWidth(160);
    row->addWidget(FoundLabel);
    for (QDateEdit* d : {FindFromPicker, FindToPicker})
        connect(d, &QDateEdit::dateChanged, this, [this] { PeriodCB->setChecked(true); });
    connect(FindEdit, &QLineEdit::returnPressed, this, [this] { FindButtonClick(); });
    connect(FindButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
    connect(ClearFindButton, &QPushButton::clicked, this, [this] { ClearFindClick(); });
    bar->setFixedHeight(bar->sizeHint().height());
    LetShrink(bar);
    return bar;
}

void TReceiptsPage::CreateGrid() {
    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAlternatingRowColors(false);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setContextMenuPolicy(Qt::NoContextMenu);
    TextJournalModel = new TPagedTableModel(this);
    QFont bold = DBGridEh1->horizontalHeader()->font();
    bold.setBold(true);
    TextJournalModel->SetColumns(ReceiptColumns(DBGridEh1->fontMetrics(), QFontMetrics(bold)));
    TextJournalModel->OnError = [this](const QString& Text) { TDialogs::Error(this, Text); };
    DBGridEh1->SetDataModel(TextJournalModel);
    DBGridEh1->ApplyColumns(TextJournalModel->Columns());
    TextJournalNavigator->SetGrid(DBGridEh1);
    connect(DBGridEh1, &TDBGrid::TitleClick, this, [this](int column) { DBGridEh1TitleClick(column); });
}

QWidget* TReceiptsPage::CreateBottomBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(36);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    Label10 = new QLabel(QStringLiteral("Дата:"), bar);
    ChecksTimePicker = DatePicker(CurrentDateTime().date(), bar);
    Button15 = new QPushButton(QStringLiteral("Прочитать чеки"), bar);
    AutonomCB = new QCheckBox(QStringLiteral("Автономный режим"), bar);
    AutonomCB->setToolTip(QStringLiteral("Использование данных последних сеансов обмена, без ЭККА."));
    Button17 = new QPushButton(QStringLiteral("Сохранить найденные"), bar);
    Button17->setToolTip(QStringLiteral("Записать в файл только показанные чеки"));
    Button16 = new QPushButton(QStringLiteral("Сохранить в файл"), bar);
    row->addWidget(Label10);
    row->addWidget(ChecksTimePicker);
    row->addWidget(Button15);
    row->addWidget(AutonomCB);
    row->addStretch(1);
    row->addWidget(Button17);
    row->addWidget(Button16);
    connect(Button15, &QPushButton::clicked, this, [this] { Guard([this] { Button15Click(); }); });
    connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
    LetShrink(bar);
    return bar;
}

void TReceiptsPage::Attach(TPagedTable* TextJournalTable, std::function<TTvRROInit*()> Service,
                           std::function<bool()> Autonomous, std::function<void(const QString&)> AddToConsole) {
    FTable = TextJournalTable;
    FService = std::move(Service);
    FAutonomous = std::move(Autonomous);
    FAddToConsole = std::move(AddToConsole);
    TextJournalModel->SetTable(FTable);
    Button17->setEnabled(false);
}

bool TReceiptsPage::Guard(const std::function<void()>& Steps) {
    return RunGuarded(this, Steps);
}

void TReceiptsPage::Console(const QString& S) const {
    if (FAddToConsole)
        FAddToConsole(S);
}

void TReceiptsPage::RefreshTable() {
    if (FTable)
        DBGridEh1->Refresh();
}

void TReceiptsPage::Button15Click() {
    Console(QStringLiteral("Чтение чеков..."));
    const QDate d = ChecksTimePicker->date();
    TTvRROInit* service = Service();
    if (FAutonomous && FAutonomous()) {
        // Nothing is asked of the register, and the message says so rather than "done".
        const QString notice = QStringLiteral("Автономный режим: чеки из ЭККА не читаются");
        Console(notice);
        TDialogs::Warning(this, notice);
        return;
    } else if (service) {
        bool read = false;
        TOperationRunner::TSteps steps;
        steps.Work = [&] {
            const TScopeGuard disconnect([&] { service->Disconnect(); });
            read = service->Connect() && service->ReadTextJournalToDB(d, d, true);
        };
        // The grid shows what was read before any message appears.
        steps.Refresh = [&] { RefreshTable(); };
        steps.KeptText = QStringLiteral("Чеки, прочитанные до остановки целиком, сохранены в базе данных.");
        if (TOperationRunner::Of(this).Run(this, *service, steps) && read)
            ShowOperationDone(service->Notifier());
    }
    Console(QStringLiteral("...чтение чеков завершено."));
}

void TReceiptsPage::Button16Click() {
    Save(false);
}

void TReceiptsPage::Button17Click() {
    Save(true);
}

void TReceiptsPage::Save(bool OnlyShown) {
    TTvRROInit* service = Service();
    if (!FTable || !service)
        return;
    // "Сохранить в файл" writes every stored line even while a search shows none.
    if (TextJournalModel->rowCount() == 0 && (OnlyShown || FShown.IsEmpty())) {
        TDialogs::Warning(this, OnlyShown ? QStringLiteral("Найденных чеков нет: сохранять нечего.")
                                          : QStringLiteral("Таблица чеков пуста: сохранять нечего."));
        return;
    }
    // Proposed as "Чеки TZ00000001 2026-12-13.txt": the register of the last stored journal, today.
    QString serial;
    Guard([&] { serial = service->GetLastDBCashSerial().trimmed(); });
    const QString suggested = QStringList{QStringLiteral("Чеки"), serial, QDate::currentDate().toString(Qt::ISODate)}
                                  .join(u' ')
                                  .simplified() +
                              QStringLiteral(".txt");
    const QString name =
        TDialogs::SaveFileAs(this, QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"), suggested);
    if (name.isEmpty())
        return;
    // The lines are read from the database straight through; the grid keeps what it shows.
    const TReceiptFilter filter = OnlyShown ? FShown : TReceiptFilter();
    TOperationRunner::TSteps steps;
    steps.Work = [&] { service->SaveReceiptsToFile(name, filter); };
    // The cursor ends on the last row, where reading the table through leaves it.
    steps.Refresh = [&] { DBGridEh1->Last(); };
    steps.KeptText = QStringLiteral("Файл не записан; прежний файл с этим именем не изменён.");
    if (TOperationRunner::Of(this).Run(this, *service, steps))
        ShowOperationDone(service->Notifier());
}

void TReceiptsPage::SpeedButton8Click() {
    if (!TDialogs::Confirm(this, QStringLiteral("Продолжить?")))
        return;
    if (TTvRROInit* service = Service())
        Guard([&] { service->ClearTextJournalTable(); });
    RefreshTable();
}

TReceiptFilter TReceiptsPage::Filter() const {
    TReceiptFilter f;
    f.Text = FindEdit->text().trimmed();
    if (PeriodCB->isChecked()) {
        f.From = FindFromPicker->date();
        f.To = FindToPicker->date();
    }
    return f;
}

void TReceiptsPage::ApplyFilter(const TReceiptFilter& F) {
    if (const QString why = F.Problem(); !why.isEmpty()) {
        TDialogs::Error(this, why);
        return;
    }
    FShown = F;
    const bool filtered = !F.IsEmpty();
    if (!FTable)
        return;
    FTable->SetSelect(ReceiptLinesSelect(F, FByDate ? TReceiptOrder::ByDate : TReceiptOrder::BySerial));
    // Each read of a search passes over every stored line, so the lines found are read in large
    // blocks: usually all of them at once.
    FTable->SetBlockSize(F.Words().isEmpty() ? TPagedTable::DefaultBlockSize : SearchBlockSize);
    TextJournalModel->Refresh();
    Button17->setEnabled(filtered);
    if (!filtered)
        FoundLabel->clear();
    else if (TextJournalModel->rowCount() == 0)
        FoundLabel->setText(QStringLiteral("Чеки не найдены"));
    else
        FoundLabel->setText(QStringLiteral("Показаны найденные чеки"));
}

void TReceiptsPage::FindButtonClick() {
    ApplyFilter(Filter());
}

void TReceiptsPage::ClearFindClick() {
    FindEdit->clear();
    PeriodCB->setChecked(false);
    ApplyFilter(TReceiptFilter());
}

void TReceiptsPage::DBGridEh1TitleClick(int Column) {
    const QString field = TextJournalModel->Columns().value(Column).Field;
    FByDate = field == QStringLiteral("SDATE");
    ApplyFilter(FShown);
}
