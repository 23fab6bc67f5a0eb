/*
 * Shows the register's receipts as a list, with the printed text of the current receipt beside it.
 * It also has a tab of raw receipt lines that is shown only in developer mode, a search bar, and
 * buttons that read, save or clear the stored journal. ApplyFilter sets one filter and order on
 * both tables. It refreshes the list at once and only marks the lines stale, so RefreshLines
 * rereads them when their tab is current. Attached binds the page to the database's tables and the
 * shared options. Reading and saving run through TOperationRunner, and other database calls run
 * inside Guard.
 */
#include "ReceiptsPage.h"

#include "OperationRunner.h"
#include "SlotGuard.h"

#include "AppError.h"
#include "Clock.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "MainDatabase.h"
#include "PageWidgets.h"
#include "PagedTableModel.h"
#include "ReceiptSearch.h"
#include "TPagedTable.h"
#include "TvRROInit.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The rows per read block while a search has words; unfiltered reading uses
// TPagedTable::DefaultBlockSize.
constexpr int SearchBlockSize = 2000;

// The list of receipts: the time and the total are taken out of the printed lines that hold them,
// and the receipts found by their number stand out.
class TReceiptListModel : public TPagedTableModel {
public:
    using TPagedTableModel::TPagedTableModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.model() != this)
            return QVariant();
        const QString& field = Columns()[index.column()].Field;
        const bool total = field == QLatin1String("TOTALLINE");
        // These two columns store whole printed lines. Only the display shows the time or total
        // taken from them, while other roles fall through to the stored line.
        if (role == Qt::DisplayRole && (total || field == QLatin1String("TIMELINE"))) {
            const QString line = Value(index.row(), index.column()).toString();
            return total ? ReceiptTotalOf(line) : ReceiptTimeOf(line);
        }
        if (role == Qt::TextAlignmentRole && total)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        // A row whose BYNUMBER field is 1 is bold in every column.
        if (role == Qt::FontRole && FoundByNumber(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return TPagedTableModel::data(index, role);
    }

private:
    bool FoundByNumber(int Row) const { return FieldValue(Row, QStringLiteral("BYNUMBER")).toInt() == 1; }
};

// A found count's words: "Найдено чеков: 5 — с номером 84: 1; текст «84» есть ещё в 4"; for a
// number no receipt has, "Найдено чеков: 2 — чека с номером 84 нет; текст «84» есть в 2".
QString FoundText(const TReceiptFilter& F, int Found, int ByNumber) {
    QString text = QStringLiteral("Найдено чеков: %1").arg(Found);
    // A negative Number means the search is not a receipt number, so only the count is shown.
    if (F.Number() < 0)
        return text;
    const QStringList words = F.Words();
    QStringList parts;
    // The first search word is quoted as the number.
    parts << (ByNumber > 0 ? QStringLiteral("с номером %1: %2").arg(words.first()).arg(ByNumber)
                           : QStringLiteral("чека с номером %1 нет").arg(words.first()));
    // The text part is added only when the search found more receipts than the number did. With
    // ByNumber 0 it drops "ещё".
    if (Found > ByNumber)
        parts << (ByNumber > 0 ? QStringLiteral("текст «%1» есть ещё в %2") : QStringLiteral("текст «%1» есть в %2"))
                     .arg(words.first())
                     .arg(Found - ByNumber);
    return text + QStringLiteral(" — ") + parts.join(QStringLiteral("; "));
}

} // namespace

TReceiptsPage::TReceiptsPage(QWidget* parent) : TPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopBar());
    layout->addWidget(CreateFindBar());
    CreateGrid();
    Views = new QTabWidget(this);
    Views->setDocumentMode(true);
    Views->addTab(CreateReceiptView(), QStringLiteral("Чеки"));
    Views->addTab(DBGridEh1, QStringLiteral("Строки чеков"));
    // The lines tab starts hidden; Attached shows it according to DevMode.
    ShowLineTable(false);
    layout->addWidget(Views, 1);
    layout->addWidget(CreateBottomBar());
    // The navigator moves through whichever table is in view.
    connect(Views, &QTabWidget::currentChanged, this, [this](int tab) {
        TextJournalNavigator->SetGrid(tab == 1 ? DBGridEh1 : ReceiptList);
        // Coming to the lines tab rereads them only if a filter or refresh left them stale.
        RefreshLinesIfShown();
    });
    TextJournalNavigator->SetGrid(ReceiptList);
    SetObjectNames({{TextJournalNavigator, "TextJournalNavigator"},
                    {SpeedButton8, "SpeedButton8"},
                    {FindEdit, "FindEdit"},
                    {PeriodCB, "PeriodCB"},
                    {FindFromPicker, "FindFromPicker"},
                    {FindToPicker, "FindToPicker"},
                    {FindButton, "FindButton"},
                    {ClearFindButton, "ClearFindButton"},
                    {FoundLabel, "FoundLabel"},
                    {Views, "Views"},
                    {Label10, "Label10"},
                    {ChecksTimePicker, "ChecksTimePicker"},
                    {Button15, "Button15"},
                    {AutonomCB, "AutonomCB"},
                    {Button17, "Button17"},
                    {Button16, "Button16"}});
}

TReceiptsPage::~TReceiptsPage() = default;

QList<TGridColumn> TReceiptsPage::ReceiptColumns(const QFontMetrics& Cells, const QFontMetrics& Titles) {
    // The designed widths, widened where this system's fonts need more for the title or for a
    // ten-character serial number and a date.
    auto column = [&](const char* field, const char* title, int width, bool button, const QString& sample) {
        TGridColumn c = MakeGridColumn(field, title, width, button);
        // For example, a title 60 px wide needs 72, so a designed 70 becomes 72. The cell sample
        // adds 10 px, and an empty sample never raises the designed width.
        c.Width = std::max({width, Titles.horizontalAdvance(c.Title) + 12, Cells.horizontalAdvance(sample) + 10});
        return c;
    };
    return {column("SERIAL", "Зав. номер", 75, true, QStringLiteral("ЖЖ00000000")),
            column("SDATE", "Дата", 70, true, QStringLiteral("00.00.0000")),
            column("DOCNUM", "Номер чека", 80, false, QString()), column("STRNUM", "№ строки", 70, false, QString()),
            column("TRANSSTRING", "Строка чека", 500, false, QString())};
}

QList<TGridColumn> TReceiptsPage::ReceiptListColumns(const QFontMetrics& Cells, const QFontMetrics& Titles) {
    auto column = [&](const char* field, const char* title, bool button, const QString& sample) {
        TGridColumn c;
        c.Field = QString::fromLatin1(field);
        c.Title = QString::fromUtf8(title);
        // Room for the sample in bold too: the receipts found by their number are drawn bold.
        c.Width = std::max(Titles.horizontalAdvance(c.Title) + 16, Cells.horizontalAdvance(sample) * 6 / 5 + 12);
        c.TitleButton = button;
        return c;
    };
    TGridColumn type = column("CHECKTYPE", "Тип", false, QStringLiteral("Документ N"));
    // The pick list turns the stored CHECKTYPE numbers into the texts shown.
    type.PickList = {{0, QStringLiteral("Продажа")},     {1, QStringLiteral("Возврат")},
                     {-1, QStringLiteral("Документ P")}, {-2, QStringLiteral("Документ N")},
                     {-3, QStringLiteral("Z-отчёт")},    {255, QStringLiteral("Другой")}};
    return {column("DOCNUM", "Номер чека", false, QStringLiteral("0000000")),
            column("SDATE", "Дата", true, QStringLiteral("00.00.0000")),
            column("TIMELINE", "Время", false, QStringLiteral("00:00:00")),
            column("SERIAL", "Зав. номер", true, QStringLiteral("ЖЖ00000000")),
            column("TOTALLINE", "Сумма", false, QStringLiteral("0000000.00")),
            type};
}

// Builds a grid that cannot be edited and has no context menu. Columns gets the grid's cell font
// and a bold header font so that the widths fit bold titles. The columns are set on the model
// before ApplyColumns takes them back from it.
TDBGrid* TReceiptsPage::ReadOnlyGrid(const QString& Name, TPagedTableModel* Model,
                                     QList<TGridColumn> (*Columns)(const QFontMetrics&, const QFontMetrics&)) {
    auto* grid = new TDBGrid(this);
    grid->setObjectName(Name);
    grid->setAlternatingRowColors(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    Model->SetColumns(Columns(grid->fontMetrics(), QFontMetrics(bold)));
    // Errors reported by the model appear as error dialogs over the page.
    Model->OnError = [this](const QString& Text) { TDialogs::Error(this, Text); };
    grid->SetDataModel(Model);
    grid->ApplyColumns(Model->Columns());
    return grid;
}

QWidget* TReceiptsPage::CreateReceiptView() {
    auto* split = new QSplitter(Qt::Horizontal, this);
    ReceiptListModel = new TReceiptListModel(this);
    ReceiptList = ReadOnlyGrid(QStringLiteral("ReceiptList"), ReceiptListModel, &ReceiptListColumns);
    ReceiptList->setParent(split);
    connect(ReceiptList, &TDBGrid::TitleClick, this, [this](int column) {
        // A click on the date title orders by date and any other title orders by serial. The
        // current search is then applied again with that order.
        FByDate = ReceiptListModel->Columns().value(column).Field == QStringLiteral("SDATE");
        ApplyFilter(FShown);
    });
    connect(ReceiptList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowReceipt(current.row()); });

    ReceiptText = PrintedReceiptView(split);
    split->addWidget(ReceiptList);
    split->addWidget(ReceiptText);
    // The list is as wide as its columns, none of them cut; the receipt takes the rest.
    int listWidth =
        2 * ReceiptList->frameWidth() +
        std::max(ReceiptList->verticalHeader()->sizeHint().width(), ReceiptList->verticalHeader()->minimumWidth()) +
        ReceiptList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ReceiptList) + 4;
    // The total is frames, row header, scroll bar, 4 px and every column's width.
    for (int c = 0; c < ReceiptListModel->columnCount(); ++c)
        listWidth += ReceiptList->columnWidth(c);
    // Only the receipt text grows when the splitter widens; the list keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({listWidth, ReceiptText->minimumWidth()});
    // Neither side can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    return split;
}

void TReceiptsPage::ShowLineTable(bool On) {
    // Tab 1 is the lines grid.
    Views->setTabVisible(1, On);
    // One tab needs no tab bar.
    Views->tabBar()->setVisible(On);
}

void TReceiptsPage::ShowReceipt(int Row) {
    QStringList lines;
    // With no list, or a row out of range such as -1, lines stays empty and the text is cleared.
    if (FList && Row >= 0 && Row < ReceiptListModel->rowCount()) {
        const TPagedTableModel* m = ReceiptListModel;
        Guard([&] {
            // The receipt is looked up by the row's serial, date and receipt number.
            lines = ::ReceiptText(*FList->DB(), m->FieldValue(Row, QStringLiteral("SERIAL")).toString(),
                                  m->FieldValue(Row, QStringLiteral("SDATE")).toDate(),
                                  m->FieldValue(Row, QStringLiteral("DOCNUM")).toInt());
        });
    }
    const QString text = lines.join(u'\n');
    // Setting only a changed text keeps the view's scroll position when the same receipt is shown
    // again.
    if (ReceiptText->toPlainText() != text)
        ReceiptText->setPlainText(text);
}

void TReceiptsPage::RefreshLinesIfShown() {
    if (Views->currentIndex() == 1)
        RefreshLines();
}

void TReceiptsPage::RefreshLines() {
    // FLinesStale is set by a new search or refresh and cleared here, so repeated tab switches do
    // not reread the lines.
    if (!FTable || !FLinesStale)
        return;
    FLinesStale = false;
    TextJournalModel->Refresh();
}

void TReceiptsPage::ShowFound() {
    FFound = ReceiptListModel->rowCount();
    // With no search or no list, the label is cleared and FFound is the number of rows loaded.
    if (FShown.IsEmpty() || !FList) {
        FoundLabel->clear();
        return;
    }
    int byNumber = 0;
    if (ReceiptListModel->rowCount() > 0) {
        // With a search, the first row's FOUND and NUMBERHITS fields give the totals. With no rows
        // both stay 0, and so does FFound.
        FFound = ReceiptListModel->FieldValue(0, QStringLiteral("FOUND")).toInt();
        byNumber = ReceiptListModel->FieldValue(0, QStringLiteral("NUMBERHITS")).toInt();
    }
    FoundLabel->setText(FoundText(FShown, FFound, byNumber));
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
    // This leaves five slots of 27 px for the five buttons that stay visible.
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
    FindEdit->setMaximumWidth(320);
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
    row->addWidget(FoundLabel, 2);
    for (QDateEdit* d : {FindFromPicker, FindToPicker})
        connect(d, &QDateEdit::dateChanged, this, [this] { PeriodCB->setChecked(true); });
    // Enter in the field searches just as the button does.
    connect(FindEdit, &QLineEdit::returnPressed, this, [this] { FindButtonClick(); });
    connect(FindButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
    connect(ClearFindButton, &QPushButton::clicked, this, [this] { ClearFindClick(); });
    // The bar's height is fixed to what its widgets need.
    bar->setFixedHeight(bar->sizeHint().height());
    LetShrink(bar);
    return bar;
}

void TReceiptsPage::CreateGrid() {
    TextJournalModel = new TPagedTableModel(this);
    DBGridEh1 = ReadOnlyGrid(QStringLiteral("DBGridEh1"), TextJournalModel, &ReceiptColumns);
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
    connect(AutonomCB, &QCheckBox::toggled, this, [this](bool On) { SetAutonomous(On); });
    connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
    LetShrink(bar);
    return bar;
}

void TReceiptsPage::Attached() {
    if (TPageOptions* options = Context().Options) {
        // One autonomous switch, shown on every page it governs.
        connect(options, &TPageOptions::AutonomousChanged, AutonomCB, &QCheckBox::setChecked);
        connect(options, &TPageOptions::DevModeChanged, this, [this](bool On) { ShowLineTable(On); });
    }
    AutonomCB->setChecked(Autonomous());
    ShowLineTable(DevMode());
    // With no database, or no lines table, both grids stay empty and FList stays null.
    FTable = Database() ? Database()->ReceiptLines() : nullptr;
    TextJournalModel->SetTable(FTable);
    // The list model lets go of the old list before FList.reset() destroys it.
    ReceiptListModel->SetTable(nullptr);
    FList.reset();
    FLinesStale = false;
    if (FTable) {
        FList = Database()->NewReceiptList();
        Guard([this] { FList->Open(); });
        ReceiptListModel->SetTable(FList.get());
        // Each attach starts at the first receipt with no search shown.
        ReceiptList->SetCurrentRow(0);
    }
    ShowReceipt(ReceiptList->CurrentRow());
    // Saving found receipts stays off until a search is applied.
    Button17->setEnabled(false);
}

bool TReceiptsPage::Guard(const std::function<void()>& Steps) {
    return RunGuarded(this, Steps);
}

// After a read or a clear, the lines are marked stale and reread only if their tab is in view. The
// list, the found count and the current receipt's text are refreshed at once.
void TReceiptsPage::RefreshTable() {
    if (!FTable)
        return;
    FLinesStale = true;
    RefreshLinesIfShown();
    if (FList)
        ReceiptList->Refresh();
    ShowFound();
    ShowReceipt(ReceiptList->CurrentRow());
}

void TReceiptsPage::Button15Click() {
    Console(QStringLiteral("Чтение чеков..."));
    const QDate d = ChecksTimePicker->date();
    TTvRROInit* service = Service();
    if (Autonomous()) {
        // Nothing is asked of the register, and the message says so rather than "done".
        const QString notice = QStringLiteral("Автономный режим: чеки из ЭККА не читаются");
        Console(notice);
        TDialogs::Warning(this, notice);
        return;
    } else if (service) {
        bool read = false;
        TOperationRunner::TSteps steps;
        // Work and Refresh capture d, service and read by reference; they run only inside Run,
        // while these locals live.
        steps.Work = [&] { read = service->ReadTextJournalToDB(d, d, true).Ok; };
        // The grid shows what was read before any message appears.
        steps.Refresh = [&] { RefreshTable(); };
        steps.KeptText = QStringLiteral("Чеки, прочитанные до остановки целиком, сохранены в базе данных.");
        // The done message appears only when Run succeeded and the service reported the read as
        // Ok.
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
    if (ReceiptListModel->rowCount() == 0 && (OnlyShown || FShown.IsEmpty())) {
        TDialogs::Warning(this, OnlyShown ? QStringLiteral("Найденных чеков нет: сохранять нечего.")
                                          : QStringLiteral("Таблица чеков пуста: сохранять нечего."));
        return;
    }
    // Proposed as "Чеки TZ00000001 2026-12-13.txt": the register of the last stored journal, today.
    QString serial;
    // An empty serial, stored as none, is dropped: simplified() collapses the doubled space,
    // giving "Чеки" followed by today's date.
    Guard([&] { serial = service->GetLastDBCashSerial().trimmed(); });
    const QString suggested = QStringList{QStringLiteral("Чеки"), serial, QDate::currentDate().toString(Qt::ISODate)}
                                  .join(u' ')
                                  .simplified() +
                              QStringLiteral(".txt");
    const QString name =
        TDialogs::SaveFileAs(this, QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"), suggested);
    // Cancelling the file dialog gives an empty name, and nothing is written.
    if (name.isEmpty())
        return;
    // The lines are read from the database straight through; the grid keeps what it shows.
    const TReceiptFilter filter = OnlyShown ? FShown : TReceiptFilter();
    TOperationRunner::TSteps steps;
    steps.Work = [&] { service->SaveReceiptsToFile(name, filter); };
    // The cursor ends on the last row, where reading the table through leaves it.
    steps.Refresh = [&] {
        RefreshLines();
        DBGridEh1->Last();
    };
    steps.KeptText = QStringLiteral("Файл не записан; прежний файл с этим именем не изменён.");
    // The done message appears only when Run reports success.
    if (TOperationRunner::Of(this).Run(this, *service, steps))
        ShowOperationDone(service->Notifier());
}

void TReceiptsPage::SpeedButton8Click() {
    // ClearTableConfirmed gets the clearing step for the service and the refresh to run after it.
    ClearTableConfirmed([](TTvRROInit& S) { S.ClearTextJournalTable(); }, [this] { RefreshTable(); });
}

TReceiptFilter TReceiptsPage::Filter() const {
    TReceiptFilter f;
    f.Text = FindEdit->text().trimmed();
    // Dates count only while the period box is ticked; otherwise From and To keep their defaults.
    if (PeriodCB->isChecked()) {
        f.From = FindFromPicker->date();
        f.To = FindToPicker->date();
    }
    return f;
}

void TReceiptsPage::ApplyFilter(const TReceiptFilter& F) {
    // A filter with a problem is refused before anything changes, so FShown and both selects keep
    // the previous search.
    if (const QString why = F.Problem(); !why.isEmpty()) {
        TDialogs::Error(this, why);
        return;
    }
    // FShown is kept even without a table, so a title click applies it again later.
    FShown = F;
    if (!FTable)
        return;
    // The order comes from the last title clicked on either grid.
    const TReceiptOrder order = FByDate ? TReceiptOrder::ByDate : TReceiptOrder::BySerial;
    // Each read of a search passes over every stored line, so what it finds is read in large
    // blocks: usually all of it at once.
    const int block = F.Words().isEmpty() ? TPagedTable::DefaultBlockSize : SearchBlockSize;
    FTable->SetSelect(ReceiptLinesSelect(F, order));
    FTable->SetBlockSize(block);
    // The lines are read when their tab is looked at: a search then passes over the lines once.
    FLinesStale = true;
    RefreshLinesIfShown();
    if (FList) {
        FList->SetBlockSize(block);
        if (F.Number() >= 0) {
            // The receipts with the number are found by its index and shown at once, before the
            // pass over every line for the text; they stay first when the text's receipts join them.
            FList->SetSelect(ReceiptNumberSelect(F, order));
            ReceiptListModel->Refresh();
            ReceiptList->SetCurrentRow(0);
            ShowReceipt(ReceiptList->CurrentRow());
            FoundLabel->setText(
                QStringLiteral("С номером %1: %2; поиск текста…").arg(F.Number()).arg(ReceiptListModel->rowCount()));
            // Repainting now shows the number's results while the text search below still holds
            // the event loop.
            for (QWidget* w : {static_cast<QWidget*>(FoundLabel), ReceiptList->viewport(), ReceiptText->viewport()})
                w->repaint();
        }
        // The full select replaces the number-only one, and the cursor goes back to the first row.
        FList->SetSelect(ReceiptListSelect(F, order));
        ReceiptListModel->Refresh();
        ReceiptList->SetCurrentRow(0);
    }
    ShowFound();
    ShowReceipt(ReceiptList->CurrentRow());
    // "Сохранить найденные" is enabled only while a search is applied.
    Button17->setEnabled(!F.IsEmpty());
}

void TReceiptsPage::FindButtonClick() {
    ApplyFilter(Filter());
}

void TReceiptsPage::ClearFindClick() {
    FindEdit->clear();
    // Unticking the period too means the reset filter carries no dates.
    PeriodCB->setChecked(false);
    ApplyFilter(TReceiptFilter());
}

void TReceiptsPage::DBGridEh1TitleClick(int Column) {
    const QString field = TextJournalModel->Columns().value(Column).Field;
    // This follows the same rule as the receipt list's titles: SDATE orders by date and any other
    // field by serial.
    FByDate = field == QStringLiteral("SDATE");
    ApplyFilter(FShown);
}
