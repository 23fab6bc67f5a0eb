/*
 * Builds and drives the sales page. It has a top bar, the sales grid with its footer of totals
 * (or, in its place, a grid of sums for another view), a per-shift panel, a chart, and a bottom
 * bar with the dates, the register choice and the read and report buttons. A read runs the
 * service's ReadSales through an operation runner, moves the result into Tables, SalesList,
 * FMismatches and Sums, and records the period it covers. ShowTables then pushes Tables into the
 * models, the footer, the sums grid and the chart. Title clicks, shift deletions and view changes
 * change Tables or the view first and then call it. The chosen shift is kept in the sales model
 * and is carried into the chart and the shift panel on each redraw.
 */
#include "SalesPage.h"

#include "AppError.h"
#include "ColumnWidths.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "MainDatabase.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "SalesChart.h"
#include "SalesList.h"
#include "SalesModels.h"
#include "SalesReport.h"
#include "SalesService.h"
#include "ScopeGuard.h"
#include "SlotGuard.h"
#include "TvRROInit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {} // namespace

TSalesPage::TSalesPage(QWidget* parent) : TPage(parent) {
    SalesList = std::make_unique<TSalesList>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopBar());
    IncompleteLabel = WarningLabel(this);
    layout->addWidget(IncompleteLabel);
    // CreateGrid must run after CreateTopBar, because it hands the new grid to SalesNavigator. It
    // also runs before the splitter is built, because the grid and footer it makes are reparented
    // into gridBox below.
    CreateGrid();
    // The grid with the per-shift panel at its right; the chart below them, across the page.
    auto* vertical = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(vertical);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(2);
    auto* gridBox = new QWidget(top);
    auto* gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    SalesDBGrid->setParent(gridBox);
    SalesFooter->setParent(gridBox);
    gridLayout->addWidget(SalesDBGrid, 1);
    gridLayout->addWidget(SalesFooter);
    // The sales table, or in its place the sums of another view.
    FGridStack = new QStackedWidget(top);
    gridBox->setParent(FGridStack);
    FGridStack->addWidget(gridBox);
    SumsGrid = new TDBGrid(FGridStack);
    SumsGrid->setObjectName(QStringLiteral("SumsGrid"));
    SumsModel = new TSalesSumsModel(SumsGrid);
    SumsGrid->SetDataModel(SumsModel);
    SumsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SumsGrid->ApplyColumns(TSalesSumsModel::Columns(TSalesBy::sbDay));
    FGridStack->addWidget(SumsGrid);
    topLayout->addWidget(FGridStack, 1);
    topLayout->addWidget(CreateZetDetPanel());
    vertical->addWidget(top);
    SalesChart = new TSalesChart(vertical);
    SalesChart->setMinimumHeight(160);
    SalesChart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    vertical->addWidget(SalesChart);
    // A three-to-two split of extra height between the grid area and the chart. Non-collapsible
    // children keep either one from being dragged down to nothing.
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 2);
    // The chart gets room for ten article names one under another.
    vertical->setSizes({330, 250});
    vertical->setChildrenCollapsible(false);
    layout->addWidget(vertical, 1);
    layout->addWidget(CreateBottomBar());
    // Hidden until a read is shown in the articles view and yields more than one shift.
    ZetDetPanel->hide();
    SetObjectNames({{SalesNavigator, "SalesNavigator"},
                    {IncompleteLabel, "IncompleteLabel"},
                    {ChartCB, "ChartCB"},
                    {ViewBox, "ViewBox"},
                    {SalesFooter, "SalesFooter"},
                    {SalesPopupMenu, "SalesPopupMenu"},
                    {N2, "N2"},
                    {ZetDetLabel, "ZetDetLabel"},
                    {SalesChart, "SalesChart"},
                    {SalesDatePicker, "SalesDatePicker"},
                    {EndDateCB, "EndDateCB"},
                    {EndDatePicker, "EndDatePicker"},
                    {Button4, "Button4"},
                    {AutonomCB, "AutonomCB"},
                    {RegistersButton, "RegistersButton"},
                    {RegistersMenu, "RegistersMenu"},
                    {Button7, "Button7"}});
    // Brings the empty models, footer and chart into their first state, so the page shows
    // consistent empty grids before any read.
    ShowTables();
}

TSalesPage::~TSalesPage() = default;

namespace {

// A column whose title sorts the grid.
TGridColumn SortingColumn(const char* Field, const char* Title, int Width) {
    // The trailing true is what lets a click on the title sort; see SalesDBGridTitleClick.
    return MakeGridColumn(Field, Title, Width, true);
}

} // namespace

// Each column's Field names both the field shown and the key that Tables.Sort receives. The
// register column must stay last, because CreateGrid and ShowTables find it as the last index.
QList<TGridColumn> TSalesPage::SalesColumns() {
    // Every title sorts: a user looking for the best sellers clicks "Сумма" or "Продано".
    return {
        SortingColumn("Serial", "Зав. номер", 75),
        SortingColumn("ZetNum", "Номер смены", 72),
        SortingColumn("Code", "Код", 52),
        SortingColumn("Name", "Наименование", 187),
        SortingColumn("Count", "Продано", 85),
        SortingColumn("Price", "Средняя цена", 85),
        SortingColumn("Sum", "Сумма", 85),
        SortingColumn("RetCount", "Возвраты", 85),
        SortingColumn("RetSum", "Сумма возвратов", 85),
        // Shown beside the serial number, and only when several registers are put together.
        SortingColumn("Register", "ЭККА", 90),
    };
}

QList<TGridColumn> TSalesPage::ShiftColumns() {
    return {SortingColumn("ZetNum", "Номер смены", 57), SortingColumn("Sum", "Сумма", 75),
            SortingColumn("RetSum", "Сумма возвратов", 75)};
}

// One entry per column of SalesColumns, in the same order. An empty string leaves the value
// unformatted. The sum's format keeps a trailing space, as its sample value in SampleValues does.
QList<QString> TSalesPage::SalesFormats() {
    return {QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("0.000"),
            QStringLiteral("0.00"),
            QStringLiteral("0.00 "),
            QStringLiteral("0.000"),
            QStringLiteral("0.00"),
            QString()};
}

QWidget* TSalesPage::CreateTopBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(34);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    SalesNavigator = new TDBNavigator(bar);
    // Only moving and reading again: the table is the result of a read, not edited.
    for (auto b : {TDBNavigator::nbInsert, TDBNavigator::nbDelete, TDBNavigator::nbEdit, TDBNavigator::nbPost,
                   TDBNavigator::nbCancel})
        SalesNavigator->Button(b)->hide();
    row->addWidget(SalesNavigator);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Вид:"), bar));
    ViewBox = new QComboBox(bar);
    for (const TSalesBy by : {TSalesBy::sbArticles, TSalesBy::sbDay, TSalesBy::sbWeek, TSalesBy::sbMonth,
                              TSalesBy::sbHour, TSalesBy::sbDepartment}) {
        QString caption = SalesByCaption(by);
        // Only the first letter is raised, so the lowercase captions that SalesByCaption returns
        // read as menu items.
        caption[0] = caption[0].toUpper();
        ViewBox->addItem(caption, static_cast<int>(by));
    }
    ViewBox->setToolTip(QStringLiteral("Продажи по товарам и сменам или суммы по дням, неделям, месяцам, часам или "
                                       "отделам."));
    row->addWidget(ViewBox);
    // The item's data, not its index, carries the TSalesBy value, so View and SetView do not
    // depend on the order of the items.
    connect(ViewBox, &QComboBox::currentIndexChanged, this, [this] {
        Guard([this] {
            ShowTables();
            // The shifts are those of the table: shown with it alone.
            ZetDetPanel->setVisible(View() == TSalesBy::sbArticles && Tables.ZetRows().size() > 1);
        });
    });
    ChartCB = new QCheckBox(QStringLiteral("Диаграмма"), bar);
    ChartCB->setChecked(true);
    row->addWidget(ChartCB);
    // Only hides the chart; it is still refilled by ShowTables while hidden.
    connect(ChartCB, &QCheckBox::toggled, this, [this](bool on) { SalesChart->setVisible(on); });
    LetShrink(bar);
    return bar;
}

void TSalesPage::CreateGrid() {
    SalesDBGrid = new TDBGrid(this);
    SalesDBGrid->setObjectName(QStringLiteral("SalesDBGrid"));
    QList<TGridColumn> columns = SalesColumns();
    // Widths come from the wider of the title and a sample value in SampleValues, measured in the
    // grid's and the header's fonts.
    FitColumnWidths(columns, SalesDBGrid->fontMetrics(), QFontMetrics(SalesDBGrid->horizontalHeader()->font()),
                    SampleValues());
    SalesModel = new TSalesTableModel(Tables, columns, this);
    SalesModel->SetFormats(SalesFormats());
    SalesDBGrid->SetDataModel(SalesModel);
    SalesDBGrid->ApplyColumns(SalesModel->Columns());
    // The register's name stands beside its serial number.
    SalesDBGrid->horizontalHeader()->moveSection(static_cast<int>(columns.size()) - 1, 1);
    // Hidden until ShowTables finds rows from several registers.
    SalesDBGrid->setColumnHidden(static_cast<int>(columns.size()) - 1, true);
    SalesDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SalesNavigator->SetGrid(SalesDBGrid);
    // The name takes the room a wider window gives, and gives way down to its title in a narrower
    // one before the last columns scroll out of view.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].Field == QStringLiteral("Name"))
            new TGrowingColumn(SalesDBGrid, c,
                               TitleWidth(columns[c], QFontMetrics(SalesDBGrid->horizontalHeader()->font())));
    // Guard turns an exception from sorting into an error shown by RunGuarded, instead of letting
    // it leave the slot.
    connect(SalesDBGrid, &TDBGrid::TitleClick, this,
            [this](int column) { Guard([&] { SalesDBGridTitleClick(column); }); });

    // The footer: one row under the grid, its columns as wide as the grid's.
    SalesFooter = new QTableView(this);
    FooterModel = new TSalesFooterModel(SalesFooter);
    SalesFooter->setModel(FooterModel);
    SalesFooter->horizontalHeader()->hide();
    SalesFooter->verticalHeader()->hide();
    SalesFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesFooter->setSelectionMode(QAbstractItemView::NoSelection);
    SalesFooter->setFocusPolicy(Qt::NoFocus);
    SalesFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SalesFooter->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    SalesFooter->verticalHeader()->setDefaultSectionSize(22);
    SalesFooter->setFixedHeight(24);
    // The footer keeps no widths of its own; each resize of a grid column is copied to the same
    // logical column of the footer.
    connect(SalesDBGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { SalesFooter->setColumnWidth(column, size); });
    connect(SalesDBGrid->horizontalScrollBar(), &QScrollBar::valueChanged, SalesFooter->horizontalScrollBar(),
            &QScrollBar::setValue);
    // The footer's cells start where the grid's do, after its row indicator.
    SalesFooter->verticalHeader()->show();
    connect(SalesDBGrid->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { AlignFooter(); });

    SalesPopupMenu = new QMenu(this);
    N2 = SalesPopupMenu->addAction(QStringLiteral("Удалить эту смену из таблицы"));
    connect(N2, &QAction::triggered, this, [this] { Guard([this] { N2Click(); }); });
    // Runs before each showing, so N2's state matches the cell the menu was opened on.
    connect(SalesPopupMenu, &QMenu::aboutToShow, this, [this] { Guard([this] { SalesPopupMenuPopup(); }); });
    AttachCellMenu(SalesDBGrid, SalesPopupMenu);
}

QWidget* TSalesPage::CreateZetDetPanel() {
    ZetDetPanel = new QWidget(this);
    ZetDetPanel->setObjectName(QStringLiteral("ZetDetPanel"));
    auto* column = new QVBoxLayout(ZetDetPanel);
    column->setContentsMargins(2, 2, 2, 2);
    ZetDetLabel = new QLabel(QStringLiteral("Детализация по сменам"), ZetDetPanel);
    ZetDetLabel->setStyleSheet(QStringLiteral("color: navy;"));
    column->addWidget(ZetDetLabel);
    DBGridEh4 = new TDBGrid(ZetDetPanel);
    DBGridEh4->setObjectName(QStringLiteral("DBGridEh4"));
    ZSumModel = new TZSumModel(Tables, DBGridEh4);
    DBGridEh4->SetDataModel(ZSumModel);
    DBGridEh4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FShiftColumns = ShiftColumns();
    FitColumnWidths(FShiftColumns, DBGridEh4->fontMetrics(), QFontMetrics(DBGridEh4->horizontalHeader()->font()),
                    SampleValues());
    DBGridEh4->ApplyColumns(FShiftColumns);
    connect(DBGridEh4, &TDBGrid::TitleClick, this, [this](int c) { Guard([&] { ZetDetTitleClick(c); }); });
    // Choosing a shift in the panel marks its rows in the grid and its bars in the chart.
    connect(DBGridEh4, &QAbstractItemView::clicked, this, [this](const QModelIndex& at) { ZetDetRowChosen(at.row()); });
    // StateChanged also fires for moves made by the keyboard, so moving through the panel with the
    // arrows chooses shifts as clicks do.
    connect(DBGridEh4, &TDBGrid::StateChanged, this, [this] {
        // Moves the tables make while they are shown again choose nothing.
        if (DBGridEh4->hasFocus() && !FShowingTables)
            ZetDetRowChosen(DBGridEh4->CurrentRow());
    });
    column->addWidget(DBGridEh4, 1);
    // As wide as its columns, so that no title or sum is cut.
    int width = DBGridEh4->verticalHeader()->sizeHint().width() + DBGridEh4->verticalScrollBar()->sizeHint().width() +
                2 * DBGridEh4->frameWidth() + column->contentsMargins().left() + column->contentsMargins().right();
    for (const TGridColumn& c : FShiftColumns)
        width += c.Width;
    ZetDetPanel->setFixedWidth(std::max(ZetDetPanelWidth, width));
    return ZetDetPanel;
}

QWidget* TSalesPage::CreateBottomBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("Дата:"), bar));
    SalesDatePicker = DatePicker(QDate::currentDate(), bar);
    row->addWidget(SalesDatePicker);
    EndDateCB = new QCheckBox(QStringLiteral("по"), bar);
    EndDateCB->setToolTip(QStringLiteral("Прочитать продажи за несколько дней, до указанной даты включительно."));
    row->addWidget(EndDateCB);
    EndDatePicker = DatePicker(QDate::currentDate(), bar);
    EndDatePicker->setEnabled(false);
    row->addWidget(EndDatePicker);
    // The end date is only read while the box is ticked (see LastDate), so the picker is disabled
    // otherwise.
    connect(EndDateCB, &QCheckBox::toggled, EndDatePicker, &QWidget::setEnabled);
    Button4 = new QPushButton(QStringLiteral("Прочитать продажи"), bar);
    row->addWidget(Button4);
    connect(Button4, &QPushButton::clicked, this, [this] { Guard([this] { Button4Click(); }); });
    AutonomCB = new QCheckBox(QStringLiteral("Автономный режим"), bar);
    AutonomCB->setToolTip(QStringLiteral("Использование данных последних сеансов обмена, без ЭККА."));
    row->addWidget(AutonomCB);
    // SetAutonomous is shared with other pages; Attached connects the change back, so the checkbox
    // follows it.
    connect(AutonomCB, &QCheckBox::toggled, this, [this](bool On) { SetAutonomous(On); });
    RegistersMenu = new QMenu(bar);
    RegistersButton = MenuButton(RegistersMenu, bar);
    RegistersButton->setToolTip(QStringLiteral("Продажи нескольких ЭККА списка вместе, по данным их опросов, без "
                                               "связи с ЭККА."));
    // The menu is rebuilt on each opening, so it reflects the register list as it is then.
    connect(RegistersMenu, &QMenu::aboutToShow, this, [this] { UpdateRegistersMenu(); });
    row->addWidget(RegistersButton);
    row->addStretch(1);
    Button7 = new QPushButton(QStringLiteral("Сформировать отчет"), bar);
    row->addWidget(Button7);
    connect(Button7, &QPushButton::clicked, this, [this] { Guard([this] { Button7Click(); }); });
    LetShrink(bar);
    return bar;
}

void TSalesPage::Attached() {
    // One autonomous switch, shown on every page it governs.
    if (TPageOptions* options = Context().Options)
        connect(options, &TPageOptions::AutonomousChanged, AutonomCB, &QCheckBox::setChecked);
    AutonomCB->setChecked(Autonomous());
    UpdateRegistersMenu();
}

void TSalesPage::ChooseRegisters(const QStringList& Names) {
    FChosen = Names;
    UpdateRegistersMenu();
}

void TSalesPage::ShowStoredSales(const QStringList& Names) {
    if (Names.isEmpty())
        return;
    // FChosen is set before the read, so the read takes the stored data of these registers rather
    // than the connected one.
    ChooseRegisters(Names);
    FQuiet = true;
    // The guard clears FQuiet however Button4Click ends, including by an exception, so later reads
    // by the user show their dialogs again.
    const TScopeGuard loud([this] { FQuiet = false; });
    Button4Click();
}

void TSalesPage::UpdateRegistersMenu() {
    // With no Registers callback the list is empty, so every chosen name is dropped below.
    const QList<TRegisterEntry> list = Context().Registers ? Context().Registers() : QList<TRegisterEntry>();
    // Names no longer in the list are forgotten.
    FChosen.removeIf([&](const QString& name) { return FindRegister(list, name) < 0; });
    RegistersMenu->clear();
    auto add = [&](const QString& Text, bool Checked, const QStringList& Choice) {
        QAction* a = RegistersMenu->addAction(Text);
        a->setCheckable(true);
        a->setChecked(Checked);
        connect(a, &QAction::triggered, this, [this, Choice] { ChooseRegisters(Choice); });
    };
    QStringList all;
    for (const TRegisterEntry& e : list)
        all << e.Name;
    add(QStringLiteral("Подключенный ЭККА"), FChosen.isEmpty(), {});
    // Checked only when every register of the list is chosen and at least one is. An empty list
    // with nothing chosen leaves only the first entry checked.
    add(QStringLiteral("Все ЭККА"), !FChosen.isEmpty() && FChosen.size() == all.size(), all);
    RegistersMenu->addSeparator();
    for (const TRegisterEntry& e : list) {
        // A tick adds the register to the choice or takes it out.
        QStringList choice = FChosen;
        if (choice.contains(e.Name))
            choice.removeAll(e.Name);
        else
            choice << e.Name;
        add(e.Name, FChosen.contains(e.Name), choice);
    }
    QString text = QStringLiteral("ЭККА: подключенный");
    // The "all" wording is used only for more than one register. A single chosen register of a
    // one-item list is shown by its name, as with three of three showing "ЭККА: все (3)".
    if (!FChosen.isEmpty())
        text = FChosen.size() == all.size() && all.size() > 1
                   ? QStringLiteral("ЭККА: все (%1)").arg(all.size())
                   : QStringLiteral("ЭККА: ") + FChosen.join(QStringLiteral(", "));
    // The full text stays in the tool tip when the caption is elided at 220 pixels.
    RegistersButton->setText(RegistersButton->fontMetrics().elidedText(text, Qt::ElideRight, 220));
    RegistersButton->setToolTip(text);
}

// Keeps the order of the register list, not the order of the choice. Names that SalesRegisters
// cannot resolve are added to Unknown for the caller.
QList<TSalesRegister> TSalesPage::ChosenSalesRegisters(QStringList& Unknown) const {
    const QList<TRegisterEntry> list = Context().Registers ? Context().Registers() : QList<TRegisterEntry>();
    QList<TRegisterEntry> chosen;
    for (const TRegisterEntry& e : list)
        if (FChosen.contains(e.Name))
            chosen << e;
    return SalesRegisters(chosen, Context().DataDir, &Unknown);
}

TSalesBy TSalesPage::View() const {
    return static_cast<TSalesBy>(ViewBox->currentData().toInt());
}

void TSalesPage::SetView(TSalesBy By) {
    ViewBox->setCurrentIndex(ViewBox->findData(static_cast<int>(By)));
}

void TSalesPage::CreateMemDS() {
    // The fields are fixed by the row types; the tables start empty.
    Tables.Clear();
    // A fresh list keeps the deletion of shifts and the report from reaching rows of an earlier
    // read.
    SalesList = std::make_unique<TSalesList>();
    ShowTables();
}

QDate TSalesPage::FirstDate() const {
    return SalesDatePicker->date();
}

QDate TSalesPage::LastDate() const {
    // The end date counts only if ticked, and never falls before the start. A start of the 10th
    // with an end of the 5th reads the 10th alone.
    return EndDateCB->isChecked() ? std::max(EndDatePicker->date(), SalesDatePicker->date()) : SalesDatePicker->date();
}

QString TSalesPage::DateText() const {
    return salesmessages::PeriodText(FirstDate(), LastDate());
}

void TSalesPage::AddToConsole(const QString& S) const {
    Console(S);
}

void TSalesPage::ShowError(const QString& Text) {
    TDialogs::Error(this, Text);
}

// Returns RunGuarded's result, so callers can tell whether the steps finished.
bool TSalesPage::Guard(const std::function<void()>& Steps) {
    return RunGuarded(this, Steps);
}

void TSalesPage::ShowResultNotice(TTvRROInit& Ecr) {
    if (SalesList->GetCount() > 0)
        ShowOperationDone(Ecr.Notifier());
    else
        TDialogs::Message(this, salesmessages::NoSales);
}

void TSalesPage::Button4Click() {
    TTvRROInit* service = Service();
    if (!service)
        return;
    AddToConsole(QStringLiteral("Чтение продаж..."));
    FMismatches.clear();
    // Registers of the list chosen: what their polls stored, put together, without a connection.
    QStringList unknown;
    // Without a choice, the connected register or the autonomous store is read, and no unknown
    // names can arise.
    const QList<TSalesRegister> chosen = FChosen.isEmpty() ? QList<TSalesRegister>() : ChosenSalesRegisters(unknown);
    if (!unknown.isEmpty() && !FQuiet) {
        QStringList texts;
        for (const QString& name : unknown)
            texts << UnknownSerialText(name);
        TDialogs::Warning(this, texts.join(u'\n'));
    }
    // Every chosen name was unknown, so there is nothing to read. Reading the connected register
    // instead would show sales that were not asked for.
    if (!FChosen.isEmpty() && chosen.isEmpty()) {
        AddToConsole(QStringLiteral("...чтение продаж завершено."));
        return;
    }
    // A choice of registers always reads stored data, even with the autonomous box unticked.
    // Download is then off, and the last cash serial is passed only in that case.
    const bool autonomous = Autonomous() || !chosen.isEmpty();
    const TSalesReadRequest request{
        .First = FirstDate(),
        .Last = LastDate(),
        .Registers = chosen,
        .Download = !autonomous,
        .ReplaceStored = !DevMode(),
        .Serial = autonomous && Context().LastCashSerial ? Context().LastCashSerial() : QString(),
    };
    const QDate first = request.First;
    const QDate last = request.Last;
    // The result is held outside Work, so Refresh can move it into the page after the work ends.
    std::optional<TSalesReadResult> result;
    TOperationRunner::TSteps steps;
    steps.Work = [&] { result = service->ReadSales(request); };
    // The tables are filled before any message of the operation appears.
    bool built = false;
    // Refresh runs whether or not the read succeeded. The journal is refreshed on a download even
    // on failure, and the shift panel is re-evaluated against whatever Tables now hold.
    steps.Refresh = [&] {
        if (!autonomous && Database())
            Database()->RefreshJournal();
        if (result && *result) {
            SalesList = std::move(result->Sales.List);
            Tables = std::move(result->Sales.Tables);
            FMismatches = std::move(result->Sales.Mismatches);
            Sums = std::move(result->Sales.Sums);
            // Days of the result a download did not read whole: their figures may lack documents.
            SetWarning(IncompleteLabel, result->IncompleteDays);
            // The period of this read is kept apart from the pickers, so the sums, chart and
            // report of a view still cover the dates that were read after the pickers are changed.
            FShownFirst = first;
            FShownLast = last;
            // Sorting and the chosen shift from the previous read do not carry over to the new
            // rows.
            ResetOrder();
            ShowTables();
            built = true;
        }
        ZetDetPanel->setVisible(View() == TSalesBy::sbArticles && Tables.ZetRows().size() > 1);
    };
    steps.KeptText = QStringLiteral("Записи журнала, прочитанные до остановки, сохранены в базе данных; продажи не "
                                    "сформированы.");
    // The notice is shown only after a run that succeeded and built tables, and never during
    // ShowStoredSales.
    if (TOperationRunner::Of(this).Run(this, *service, steps) && built && !FQuiet)
        ShowResultNotice(*service);
    AddToConsole(QStringLiteral("...чтение продаж завершено."));
    // FMismatches was cleared at the start, so mismatches from an earlier read are not reported
    // again.
    if (FMismatches.empty())
        return;
    const QString mismatches =
        salesmessages::SumMismatchText(FMismatches, salesmessages::ListedMismatches, Tables.Registers());
    // After a poll the page only shows what is stored; what does not add up is in the log.
    if (FQuiet)
        AddToConsole(mismatches);
    else
        TDialogs::Warning(this, mismatches);
}

void TSalesPage::FillMemDSFFromSalesList() {
    // The tables are rebuilt from the current list, so the earlier sort order and chosen shift no
    // longer apply.
    Tables.FillMemDSFFromSalesList(*SalesList);
    ResetOrder();
    ShowTables();
}

void TSalesPage::ZetDetRowChosen(int Row) {
    // Rows outside the panel's shifts, including -1 for no current row, choose nothing.
    if (Row < 0 || Row >= static_cast<int>(Tables.ZetRows().size()))
        return;
    SelectShift(Tables.ZetRows()[static_cast<size_t>(Row)].ZetNum);
}

void TSalesPage::SelectShift(std::optional<int32_t> ZetNum) {
    // The model and the chart take the shift, or nullopt to clear, before the early return, so
    // clearing also clears both.
    SalesModel->SetHighlightedShift(ZetNum);
    SalesChart->HighlightShift(ZetNum);
    if (!ZetNum)
        return;
    // The first row of the shift comes into view.
    for (int r = 0; r < SalesModel->rowCount(); ++r)
        if (SalesModel->ZetNumOf(r) == *ZetNum) {
            SalesDBGrid->scrollTo(SalesModel->index(r, 0));
            break;
        }
}

void TSalesPage::ResetOrder() {
    SelectShift(std::nullopt);
    // A new read starts with the grids' default order; the title buttons start over.
    for (int c = 0; c < SalesModel->Columns().size(); ++c)
        SalesModel->Column(c).Tag = 0;
    for (TGridColumn& c : FShiftColumns)
        c.Tag = 0;
    for (TDBGrid* grid : {SalesDBGrid, DBGridEh4})
        grid->horizontalHeader()->setSortIndicatorShown(false);
}

void TSalesPage::DeleteZetNumFromSalesDS(int32_t ZetNum) {
    // With several registers, the shift of the current row's register: each counts its own shifts.
    const int row = SalesDBGrid->CurrentRow();
    // With a single register the serial is empty, so the shift number alone picks the rows to
    // delete.
    const QString serial = Tables.SeveralRegisters() && row >= 0 && row < static_cast<int>(Tables.Rows().size())
                               ? Tables.Rows()[static_cast<size_t>(row)].Serial
                               : QString();
    Tables.DeleteZetNumFromSalesDS(ZetNum, *SalesList, serial);
    ShowTables();
}

void TSalesPage::SalesPopupMenuPopup() {
    const QString field = SalesDBGrid->SelectedField();
    // With no field selected, N2 keeps the state it had at the last opening.
    if (!field.isEmpty())
        N2->setEnabled(field == QStringLiteral("ZetNum"));
}

void TSalesPage::N2Click() {
    const QString field = SalesDBGrid->SelectedField();
    const int row = SalesDBGrid->CurrentRow();
    if (field.isEmpty() || row < 0 || row >= SalesModel->rowCount())
        return;
    int column = 0;
    // The column is found by field rather than by the visual position, since the register column
    // is drawn out of its logical place.
    while (column < SalesModel->columnCount() && SalesModel->Columns()[column].Field != field)
        ++column;
    if (column >= SalesModel->columnCount())
        return;
    const QString value = SalesModel->Text(row, column);
    bool ok = false;
    // Trimmed so that padding in the shown text does not fail the parse. A text that is not a
    // number deletes nothing.
    const int32_t zet = value.trimmed().toInt(&ok);
    if (ok)
        DeleteZetNumFromSalesDS(zet);
}

namespace {

// The order a title click asks for: the first click on a column descending, the next ascending;
// the title shows it with its arrow.
QString ToggleOrder(TDBGrid* Grid, int Column, TGridColumn& C) {
    // Tag alternates between 0 and 1. Starting from 0, the first click sets 1 and sorts "ZetNum
    // DESC", and the second sets 0 and sorts "ZetNum".
    C.Tag = (C.Tag ^ 1) & 127;
    QHeaderView* header = Grid->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(Column, C.Tag != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    return C.Tag != 0 ? C.Field + QStringLiteral(" DESC") : C.Field;
}

} // namespace

void TSalesPage::SalesDBGridTitleClick(int Column) {
    if (Column < 0 || Column >= SalesModel->Columns().size())
        return;
    // The sort key is the column's Field with an optional " DESC". The model and footer pick up
    // the new order through ShowTables.
    Tables.Sort(ToggleOrder(SalesDBGrid, Column, SalesModel->Column(Column)));
    ShowTables();
}

void TSalesPage::ZetDetTitleClick(int Column) {
    if (Column < 0 || Column >= FShiftColumns.size())
        return;
    Tables.SortShifts(ToggleOrder(DBGridEh4, Column, FShiftColumns[Column]));
    ShowTables();
}

// Values as wide as the widest the columns are expected to show, used only to size columns. Fields
// without a sample, such as Name, are sized by their titles.
QHash<QString, QString> TSalesPage::SampleValues() {
    return {
        {QStringLiteral("Serial"), QStringLiteral("ТЗ00000001")},
        {QStringLiteral("ZetNum"), QStringLiteral("99999")},
        {QStringLiteral("Code"), QStringLiteral("9999999")},
        {QStringLiteral("Count"), QStringLiteral("99999.999")},
        {QStringLiteral("Price"), QStringLiteral("999999.99")},
        {QStringLiteral("Sum"), QStringLiteral("9999999.99 ")},
        {QStringLiteral("RetCount"), QStringLiteral("9999.999")},
        {QStringLiteral("RetSum"), QStringLiteral("999999.99")},
        {QStringLiteral("Register"), QStringLiteral("Касса 10")},
    };
}

QString TSalesPage::SalesDBGridGetFooterParams(int Column) const {
    // QList::value yields a default column for an index out of range, so such a column, like any
    // field without a total, gets an empty cell.
    const QString field = SalesModel->Columns().value(Column).Field;
    if (field == QStringLiteral("Serial"))
        return QStringLiteral("Итого: ");
    // The totals use the same number of decimals as the column formats in SalesFormats.
    if (field == QStringLiteral("Count"))
        return Tables.TotalCount().ToFixed(3);
    if (field == QStringLiteral("Sum"))
        return Tables.TotalSum().ToFixed(2);
    if (field == QStringLiteral("RetCount"))
        return Tables.TotalRetCount().ToFixed(3);
    if (field == QStringLiteral("RetSum"))
        return Tables.TotalRetSum().ToFixed(2);
    return {};
}

void TSalesPage::UpdateFooter() {
    QStringList texts;
    for (int c = 0; c < SalesModel->columnCount(); ++c)
        texts << SalesDBGridGetFooterParams(c);
    FooterModel->SetTexts(texts);
    // The footer's cells stand in the grid's order (the register's name beside the serial) and
    // hide with the grid's columns.
    QHeaderView* gridHeader = SalesDBGrid->horizontalHeader();
    QHeaderView* footerHeader = SalesFooter->horizontalHeader();
    // For each visual position of the grid, the footer moves the section with the same logical
    // index there. The register column, logical 9 at visual 1 in the grid, goes to visual 1 in the
    // footer too.
    for (int v = 0; v < gridHeader->count() && v < footerHeader->count(); ++v)
        footerHeader->moveSection(footerHeader->visualIndex(gridHeader->logicalIndex(v)), v);
    for (int c = 0; c < SalesModel->columnCount(); ++c) {
        SalesFooter->setColumnHidden(c, SalesDBGrid->isColumnHidden(c));
        // Widths are copied here as well as on sectionResized, because hiding and moving columns
        // do not emit that signal for every column.
        SalesFooter->setColumnWidth(c, SalesDBGrid->columnWidth(c));
    }
    AlignFooter();
}

void TSalesPage::AlignFooter() {
    // The grid's row indicator widens with the row numbers; the footer's cells move with it (its
    // cells are laid out anew, or its widened indicator would cover the first of them).
    SalesFooter->verticalHeader()->setFixedWidth(SalesDBGrid->verticalHeader()->width());
    // updateGeometries is reached by name through the meta-object system, because it is not public
    // on QTableView.
    QMetaObject::invokeMethod(SalesFooter, "updateGeometries");
    SalesFooter->horizontalScrollBar()->setValue(SalesDBGrid->horizontalScrollBar()->value());
}

void TSalesPage::ShowTables() {
    FShowingTables = true;
    // FShowingTables stays true for the whole redraw, even if a step throws, so the moves that
    // Reset causes in the shift panel choose no shift.
    const TScopeGuard shown([this] { FShowingTables = false; });
    // The current row is read before Reset and put back clamped. Row 12 with 5 rows left becomes
    // row 4, and no current row (-1) becomes row 0.
    const int row = SalesDBGrid->CurrentRow();
    SalesModel->Reset();
    ZSumModel->Reset();
    if (SalesModel->rowCount() > 0)
        SalesDBGrid->SetCurrentRow(std::clamp(row, 0, SalesModel->rowCount() - 1));
    // The register column is the model's last. It shows only when Tables hold rows from more than
    // one register.
    SalesDBGrid->setColumnHidden(SalesModel->columnCount() - 1, !Tables.SeveralRegisters());
    UpdateFooter();
    // Another view shows its sums in place of the table, and on the chart.
    const TSalesBy by = View();
    FGridStack->setCurrentIndex(by == TSalesBy::sbArticles ? 0 : 1);
    if (Tables.SeveralRegisters())
        DBGridEh4->resizeColumnToContents(0);
    SalesChart->Fill(Tables);
    if (by != TSalesBy::sbArticles) {
        // With no rows, the sums view shows an empty grid and the chart keeps what Fill drew from
        // the empty tables.
        SumsModel->SetRows(by, Tables.IsEmpty() ? std::vector<TSalesSumRow>() : Sums.Rows(by, FShownFirst, FShownLast));
        SumsGrid->ApplyColumns(TSalesSumsModel::Columns(by));
        if (!Tables.IsEmpty())
            SalesChart->FillSums(Sums, Tables.Registers(), by, FShownFirst, FShownLast);
    }
    // The highlight kept by the model is reapplied to the chart, which Fill above redrew.
    const std::optional<int32_t> chosen = SalesModel->HighlightedShift();
    SalesChart->HighlightShift(chosen);
    // The panel stays on the chosen shift.
    for (size_t r = 0; chosen && r < Tables.ZetRows().size(); ++r)
        if (Tables.ZetRows()[r].ZetNum == *chosen)
            DBGridEh4->SetCurrentRow(static_cast<int>(r));
    SalesNavigator->UpdateButtons();
}

TReport TSalesPage::BuildReport() {
    // Sums and their heading use the period that was read. The articles report instead takes
    // DateText from the pickers as they stand now.
    if (View() != TSalesBy::sbArticles)
        return TSalesReport::BuildSums(Sums, Tables.Registers(), View(), FShownFirst, FShownLast,
                                       salesmessages::PeriodText(FShownFirst, FShownLast));
    return TSalesReport::Build(Tables, *SalesList, DateText());
}

void TSalesPage::Button7Click() {
    if (Tables.IsEmpty()) {
        TDialogs::Message(this, NoReportDataText());
        return;
    }
    // Guard shows a failure to build or preview as an error. The redraw after it runs in either
    // case.
    Guard([&] { PreviewReport(BuildReport()); });
    // The rows are kept in memory, so the grid looks as before once the report is closed.
    ShowTables();
}
