/*
 * Builds the article page: a top bar with the navigator, find box and write buttons, a title bar,
 * the article grid over the database table, a hidden panel for the register's write refusals, and
 * a bottom bar of exchange buttons. The grid model calls back into the page for a new row's
 * defaults, the refusal of a row being posted and each row's tint. Model signals feed two chains.
 * One re-filters rows by the find text. The other merges a step's changes into one deferred
 * comparison with the register copy. Register switches reopen the table through a select of the
 * shown register's rows in FArtOrder.
 */
#include "ArticlesPage.h"

#include "AppError.h"
#include "ArtReport.h"
#include "ArtResultTable.h"
#include "ArticleRanges.h"
#include "BusyCursor.h"
#include "ChangesPreviewDialog.h"
#include "ColumnWidths.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataFolder.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "MainDatabase.h"
#include "Notifier.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "PickListDelegate.h"
#include "PriceMappingDialog.h"
#include "PricePreviewDialog.h"
#include "ScopeGuard.h"
#include "SlotGuard.h"
#include "TMyDB.h"
#include "TMyTable.h"
#include "TvRROInit.h"

#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The width a grid gives a field of this many characters when no width is set.
int DefaultWidth(const QFontMetrics& metrics, int chars) {
    // Example: with an average character of 7 pixels, 30 characters give 7 * 30 + 8 = 218 pixels.
    return metrics.averageCharWidth() * chars + 8;
}

} // namespace

// Each Create* call sets the member pointers its bar holds, so the widgets are added top to bottom
// in that order. Only the grid gets stretch 1, so it alone takes the spare height.
TArticlesPage::TArticlesPage(QWidget* parent) : TPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopBar());
    layout->addWidget(CreateTitleBar());
    CreateGrid();
    layout->addWidget(ArticlesDBGrid, 1);
    layout->addWidget(CreateErrPanel());
    layout->addWidget(CreateBottomBar());
    // Runs last because every named pointer is set only by the Create* calls above.
    SetObjectNames({{ArtNavigator, "ArtNavigator"},
                    {SpeedButton1, "SpeedButton1"},
                    {ArtActPopupMenu, "ArtActPopupMenu"},
                    {N1, "N1"},
                    {ArtErrPanel, "ArtErrPanel"},
                    {ArtErrLabel, "ArtErrLabel"},
                    {SpeedButton6, "SpeedButton6"},
                    {Button1, "Button1"},
                    {Button2, "Button2"},
                    {Button3, "Button3"},
                    {Button13, "Button13"},
                    {Button12, "Button12"},
                    {Button14, "Button14"},
                    {Button10, "Button10"},
                    {Button11, "Button11"},
                    {PriceListButton, "PriceListButton"},
                    {WriteChangedButton, "WriteChangedButton"},
                    {TableTitle, "TableTitle"},
                    {NotReadLabel, "NotReadLabel"},
                    {ReadNowButton, "ReadNowButton"}});
}

TArticlesPage::~TArticlesPage() = default;

// The tweaks below address columns by position: 2 is PRICE, 3 AMOUNT, 6 TAX, 7 FLAG, 12 SERIAL and
// 13 AC0. Inserting or moving an entry in the list shifts these indexes.
QList<TGridColumn> TArticlesPage::ArticleColumns(const QFontMetrics& Metrics) {
    const auto column = MakeGridColumn;
    QList<TGridColumn> columns = {
        column("CODE", "Код", 52, true),
        column("NAME", "Наименование", DefaultWidth(Metrics, 30), true),
        column("PRICE", "Цена", DefaultWidth(Metrics, 10), true),
        column("AMOUNT", "Остаток", 55, true),
        column("NUMDEP", "Отдел", 50, true),
        column("AGROUP", "Группа", 50, true),
        column("TAX", "Налог", 50, true),
        column("FLAG", "Тип цены", 69, true),
        column("BARCODE", "Штрихкод 1", 95, true),
        column("BARCODE2", "Штрихкод 2", 95, false),
        column("BARCODE3", "Штрихкод 3", 95, false),
        column("BARCODE4", "Штрихкод 4", 95, false),
        column("SERIAL", "Зав. номер", 75, false),
        column("AC0", "Контроль кол-ва", 80, false),
    };
    // The TAX column stores the numbers 1 to 7 and shows their letters.
    columns[6].PickList = {{1, QStringLiteral("А")}, {2, QStringLiteral("Б")}, {3, QStringLiteral("В")},
                           {4, QStringLiteral("Г")}, {5, QStringLiteral("Д")}, {6, QStringLiteral("Н")},
                           {7, QStringLiteral("М")}};
    // FLAG stores 0, 1 or 2 and shows the price type's text.
    columns[7].PickList = {
        {0, QStringLiteral("Фикс. цена")}, {1, QStringLiteral("Своб. цена")}, {2, QStringLiteral(">= фикс. цене")}};
    columns[2].Decimals = 2; // prices as in the printed list
    columns[3].Decimals = 3; // stock in the register's thousandths
    columns[7].WrapTitle = true;
    // SERIAL and AC0 stay in the list but are hidden, after the visible columns.
    columns[12].Visible = false;
    columns[13].Visible = false;
    columns[13].PickList = {
        {0, QStringLiteral("Нет")}, {1, QStringLiteral("Да")}, {2, QStringLiteral("По группе ЭККА")}};
    // What the register holds is refused as typed: a longer name or barcode, a price below zero.
    for (TGridColumn& c : columns) {
        // Only fields with a known text limit get a MaxLength; the others keep the column's
        // default.
        if (const std::optional<int> limit = ArticleTextLimit(c.Field))
            c.MaxLength = *limit;
        // A barcode of "0" means none, as an empty or missing one does.
        if (c.Field.startsWith(QLatin1String("BARCODE")))
            c.NoneText = QStringLiteral("0");
    }
    // Only PRICE refuses a value below zero.
    columns[2].NotNegative = true;
    return columns;
}

QWidget* TArticlesPage::CreateTopBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(34);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    ArtNavigator = new TDBNavigator(bar);
    row->addWidget(ArtNavigator);
    row->addSpacing(12);
    auto* findLabel = new QLabel(QStringLiteral("&Найти:"), bar);
    FindEdit = new QLineEdit(bar);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setPlaceholderText(QStringLiteral("код, название, штрихкод"));
    FindEdit->setClearButtonEnabled(true);
    FindEdit->setMaximumWidth(260);
    findLabel->setBuddy(FindEdit);
    row->addWidget(findLabel);
    row->addWidget(FindEdit, 1);
    // Enter finds the next cell with the text, as the grid's own find does.
    connect(FindEdit, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    // Filtering follows every keystroke, while Enter only moves to the next match.
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { FilterRows(); });
    row->addStretch(1);
    // The bottom bar is full at the window's smallest width: the write of the changes sits here.
    WriteChangedButton = new QPushButton(QStringLiteral("Записать из&менённые"), bar);
    WriteChangedButton->setToolTip(QStringLiteral("Отправить в ЭККА только новые и изменённые товары и удалить в "
                                                  "ЭККА удалённые из таблицы"));
    connect(WriteChangedButton, &QPushButton::clicked, this, [this] { WriteChangedClick(); });
    row->addWidget(WriteChangedButton);
    row->addSpacing(12);
    SpeedButton1 = FlatBoldButton(QStringLiteral("&Очистить таблицу"), bar);
    row->addWidget(SpeedButton1);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    LetShrink(bar);
    return bar;
}

// The notice and its button start hidden. The button runs the same read as "Прочитать товары" in
// the bottom bar.
QWidget* TArticlesPage::CreateTitleBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 4, 2);
    TableTitle = new QLabel(bar);
    QFont bold = TableTitle->font();
    bold.setBold(true);
    TableTitle->setFont(bold);
    row->addWidget(TableTitle);
    row->addSpacing(16);
    // A register whose table was never read has nothing to compare with: it says so and offers the read.
    NotReadLabel = new QLabel(QString::fromUtf8(TableNotReadText), bar);
    NotReadLabel->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    ReadNowButton = new QPushButton(QStringLiteral("Прочитать товары"), bar);
    connect(ReadNowButton, &QPushButton::clicked, this, [this] { Button2Click(); });
    row->addWidget(NotReadLabel);
    row->addWidget(ReadNowButton);
    row->addStretch(1);
    NotReadLabel->hide();
    ReadNowButton->hide();
    LetShrink(bar);
    return bar;
}

// Widths are fitted before SetColumns so the model and grid get the final values. The callbacks
// tie row defaults, row checks, errors and tints to this page.
void TArticlesPage::CreateGrid() {
    ArticlesDBGrid = new TDBGrid(this);
    ArticlesDBGrid->setObjectName(QStringLiteral("ArticlesDBGrid"));
    ArtModel = new TDataSetModel(this);
    QList<TGridColumn> columns = ArticleColumns(ArticlesDBGrid->fontMetrics());
    // Typical values that have to show whole, whatever font the system gives.
    const QHash<QString, QString> samples = {
        {QStringLiteral("CODE"), QStringLiteral("999999")},
        {QStringLiteral("AMOUNT"), QStringLiteral("9999.999")},
        {QStringLiteral("NUMDEP"), QStringLiteral("99")},
        {QStringLiteral("AGROUP"), QStringLiteral("99")},
        {QStringLiteral("BARCODE"), QStringLiteral("4820000000001")},
        {QStringLiteral("BARCODE2"), QStringLiteral("4820000000001")},
        {QStringLiteral("BARCODE3"), QStringLiteral("4820000000001")},
        {QStringLiteral("BARCODE4"), QStringLiteral("4820000000001")},
        {QStringLiteral("SERIAL"), QStringLiteral("ТЗ00000001")},
    };
    // Cell text and header titles are measured with separate font metrics, since the header may
    // use another font.
    FitColumnWidths(columns, ArticlesDBGrid->fontMetrics(), QFontMetrics(ArticlesDBGrid->horizontalHeader()->font()),
                    samples);
    ArtModel->SetColumns(columns);
    ArtModel->OnNewRecord = [this](TMyTable& DataSet) { ArtTableNewRecord(DataSet); };
    ArtModel->OnError = [this](const QString& Text) { ShowError(Text); };
    ArtModel->CheckRow = [this](TMyTable& Row) { return ArticleRowRefusal(Row); };
    ArtModel->RowRole = [this](int Row, int Role) { return ChangeRole(Row, Role); };
    ArticlesDBGrid->SetDataModel(ArtModel);
    ArticlesDBGrid->ApplyColumns(ArtModel->Columns());
    // Only the columns with a pick list get a TPickListDelegate: TAX, FLAG and AC0.
    for (int c = 0; c < ArtModel->Columns().size(); ++c)
        if (!ArtModel->Columns()[c].PickList.isEmpty())
            ArticlesDBGrid->setItemDelegateForColumn(c, new TPickListDelegate(ArtModel->Columns()[c], ArticlesDBGrid));
    ArtNavigator->SetGrid(ArticlesDBGrid);
    // Rows read again or added are filtered like the others.
    connect(ArtModel, &QAbstractItemModel::modelReset, this, [this] { FilterRows(); });
    connect(ArtModel, &QAbstractItemModel::layoutChanged, this, [this] { FilterRows(); });
    connect(ArtModel, &QAbstractItemModel::rowsInserted, this, [this] { FilterRows(); });
    // Whatever changed the table (a read, an import, a row posted or deleted) changes the states;
    // they are found once the changes of one step are all in.
    FChangesLabel = new QLabel(this);
    FChangesLabel->setObjectName(QStringLiteral("ArticleChangesLabel"));
    FChangesLabel->setTextFormat(Qt::RichText);
    // The first signal of a step sets FChangesPending and queues a zero-delay timer. Later signals
    // in the same step return early, so the comparison runs once, after control is back in the
    // event loop.
    const auto changed = [this] {
        if (FChangesPending)
            return;
        FChangesPending = true;
        QTimer::singleShot(0, this, [this] {
            // Unless a comparison was shown meanwhile.
            if (FChangesPending)
                UpdateChanges();
        });
    };
    // A read or a deletion may touch any row, so the next comparison covers the whole table.
    const auto changedAll = [this, changed] {
        FCompareAll = true;
        changed();
    };
    connect(ArtModel, &QAbstractItemModel::modelReset, this, changedAll);
    connect(ArtModel, &QAbstractItemModel::rowsRemoved, this, changedAll);
    // Example: editing the price of the row with ID 15 adds 15 to FEditedIds once, however often
    // it is reported. A change spanning rows 3 to 5, or a row with no ID yet, sets FCompareAll
    // instead.
    connect(ArtModel, &QAbstractItemModel::dataChanged, this,
            [this, changed](const QModelIndex& From, const QModelIndex& To) {
                // An edited row costs its own comparison only.
                const QVariant id =
                    From.row() == To.row() ? ArtModel->FieldValue(From.row(), QStringLiteral("ID")) : QVariant();
                if (id.isNull())
                    FCompareAll = true;
                else if (!FEditedIds.contains(id.toLongLong())) // a post tells of its row more than once
                    FEditedIds << id.toLongLong();
                changed();
            });
    // The name takes the room a wider window gives.
    const int name = ArtModel->ColumnOfField(QStringLiteral("NAME"));
    // Starts from the NAME column's fitted width and grows it with the grid.
    NameColumn = new TGrowingColumn(ArticlesDBGrid, name, ArtModel->Columns()[name].Width);
    // No arrow shows until a title click chooses an order; ShowSortIndicator sets it then.
    ArticlesDBGrid->horizontalHeader()->setSortIndicatorShown(false);
    connect(ArticlesDBGrid, &TDBGrid::TitleClick, this, [this](int column) { ArticlesDBGridTitleClick(column); });

    ArtActPopupMenu = new QMenu(this);
    N1 = ArtActPopupMenu->addAction(QStringLiteral("Установить текущее значение для всей колонки"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    // The popup callback runs before the menu shows, so N1's enabled state matches the clicked
    // column.
    AttachCellMenu(ArticlesDBGrid, ArtActPopupMenu, [this] { ArtActPopupMenuPopup(); });
}

// The panel has a fixed height of 151 and starts hidden; only the "X" button here hides it again.
QWidget* TArticlesPage::CreateErrPanel() {
    ArtErrPanel = new QWidget(this);
    ArtErrPanel->setFixedHeight(151);
    auto* box = new QVBoxLayout(ArtErrPanel);
    box->setContentsMargins(0, 2, 0, 0);
    box->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 4, 0);
    ArtErrLabel = new QLabel(QStringLiteral("Ошибки при записи товаров:"), ArtErrPanel);
    QFont bold = ArtErrLabel->font();
    bold.setBold(true);
    ArtErrLabel->setFont(bold);
    ArtErrLabel->setStyleSheet(QStringLiteral("color: red;"));
    head->addWidget(ArtErrLabel);
    head->addStretch(1);
    SpeedButton6 = FlatBoldButton(QStringLiteral("X"), ArtErrPanel);
    SpeedButton6->setFixedSize(23, 22);
    head->addWidget(SpeedButton6);
    box->addLayout(head);

    ArtResultTable = new TArtResultTable(this);
    DBGridEh3 = new TDBGrid(ArtErrPanel);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->SetDataModel(ArtResultTable);
    DBGridEh3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The four columns follow TArtResultTable's TColumn order: code, result (hidden), text, field
    // name.
    TGridColumn code, result, text, field;
    code.Width = 67;
    result.Visible = false;
    text.Width = 671;
    field.Width = 130;
    DBGridEh3->ApplyColumns({code, result, text, field});
    // A double click on a refusal shows that article in the grid.
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        // QList::value returns a default row with Code 0 for an index out of range, so no row
        // throws here.
        if (at.isValid())
            SelectArticle(ArtResultTable->Rows().value(at.row()).Code);
    });
    box->addWidget(DBGridEh3, 1);

    connect(SpeedButton6, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });
    ArtErrPanel->hide();
    return ArtErrPanel;
}

QWidget* TArticlesPage::CreateBottomBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(33);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 3, 4, 3);
    // Each button calls its handler through a member pointer, with `this` captured by the
    // connection.
    auto add = [&](const char* text, void (TArticlesPage::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), bar);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        row->addWidget(b);
        return b;
    };
    Button1 = add("&Записать товары", &TArticlesPage::Button1Click);
    Button2 = add("&Прочитать товары", &TArticlesPage::Button2Click);
    Button3 = add("&Удалить все товары в ЭККА", &TArticlesPage::Button3Click);
    Button13 = add("Пе&чать", &TArticlesPage::Button13Click);
    row->addStretch(1);
    Button12 = add("&Сохранить в XML", &TArticlesPage::Button12Click);
    Button14 = add("За&грузить из XML", &TArticlesPage::Button14Click);
    Button10 = add("&Экспорт в CSV", &TArticlesPage::Button10Click);
    Button11 = add("&Импорт из CSV", &TArticlesPage::Button11Click);
    PriceListButton = add("П&райс-лист", &TArticlesPage::PriceListClick);
    LetShrink(bar);
    return bar;
}

// Runs when the page gets a database. With none, the table and model are set to null.
void TArticlesPage::Attached() {
    TMyTable* table = Database() ? Database()->Articles() : nullptr;
    // A row left in edit is written before the grid lets go of its table, as leaving it would.
    if (FArtTable && FArtTable != table)
        ArtModel->PostPending();
    FArtTable = table;
    ArtModel->SetTable(FArtTable);
    ArticlesDBGrid->ApplyColumns(ArtModel->Columns());
    // Refits the NAME column after the columns are applied again.
    NameColumn->Fit();
}

// Only visible columns count. Example: "482" shows a row whose first barcode is 4820000000001, but
// not one matching only in the hidden SERIAL column.
void TArticlesPage::FilterRows() {
    const QString text = FindEdit->text().trimmed();
    // The row in edit stays in view: a new article has none of the text yet.
    const int editing = ArtModel->EditRow();
    const int rows = ArtModel->rowCount();
    const int columns = ArtModel->columnCount();
    for (int r = 0; r < rows; ++r) {
        // The row in edit is shown before any cell is checked, so the inner loop is skipped for
        // it.
        bool shown = text.isEmpty() || r == editing;
        for (int c = 0; !shown && c < columns; ++c)
            shown = !ArticlesDBGrid->isColumnHidden(c) &&
                    ArtModel->index(r, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
        // A row's hidden state is set only when it differs from the wanted state, so unchanged
        // rows are not touched.
        if (ArticlesDBGrid->isRowHidden(r) == shown)
            ArticlesDBGrid->setRowHidden(r, !shown);
    }
}

// An empty find box returns false at once, without a message.
bool TArticlesPage::FindNext() {
    const QString text = FindEdit->text().trimmed();
    if (text.isEmpty())
        return false;
    if (ArticlesDBGrid->FindNext(text))
        return true;
    TDialogs::Message(this, QStringLiteral("Текст \"%1\" не найден.").arg(text));
    return false;
}

void TArticlesPage::ShowError(const QString& Text) {
    TDialogs::Error(this, Text);
}

void TArticlesPage::Guard(const std::function<void()>& Steps) {
    RunGuarded(this, Steps);
}

// Does nothing when FollowRegister has just reread the rows for a new register. Otherwise it
// restores the current row by position, not by article, after a successful Refresh.
void TArticlesPage::RefreshArtTable() {
    if (!FArtTable || FollowRegister())
        return;
    const int row = ArticlesDBGrid->CurrentRow();
    if (ArtModel->Refresh())
        ArticlesDBGrid->SetCurrentRow(row);
}

// The register compared is nullopt unless the service filters data by serial. So a change between
// filtered and unfiltered also counts as a switch.
bool TArticlesPage::FollowRegister() {
    const TTvRROInit* service = Service();
    if (!FArtTable || !service)
        return false;
    const std::optional<TArticleRegister> now =
        service->FilterDataBySerial() ? std::optional(service->ArticleRegister()) : std::nullopt;
    if (now == FShownRegister) {
        // The same rows, under another name or address.
        ShowTableTitle();
        return false;
    }
    ShowRegisterArticles();
    return true;
}

// A busy operation runner also leaves the title alone.
void TArticlesPage::ShowTableTitle() {
    TTvRROInit* service = Service();
    // While an operation runs, the service is its own and the title stays as it was.
    if (!FArtTable || !service || TOperationRunner::Of(this).Busy())
        return;
    QString title;
    // The title changes only when GuardModelStep returns empty text; otherwise the old title
    // stays.
    if (GuardModelStep([&] { title = service->ArticleTableTitle(); }).isEmpty())
        TableTitle->setText(title);
}

// Stops when PostPending fails, so a row in edit that cannot be stored keeps the old view.
// FShownRegister is cleared first, and stays empty unless the service filters by serial.
void TArticlesPage::ShowRegisterArticles() {
    const TTvRROInit* service = Service();
    if (!FArtTable || !service || !ArtModel->PostPending())
        return;
    FShownRegister.reset();
    if (service->FilterDataBySerial())
        FShownRegister = service->ArticleRegister();
    // The rows kept without a serial number go to the register they belong to, once it is known.
    if (FShownRegister)
        Guard([&] {
            // Only the first register takes the unkeyed rows under its serial; for any other, an
            // empty serial is passed.
            AdoptUnkeyedArticles(service->Database(), FShownRegister->First ? FShownRegister->Serial : QString());
        });
    ReopenArticles();
}

// Stores the order before the select, so ReopenArticles and a later switch reuse it.
void TArticlesPage::UseArticlesSelect(const QString& Order) {
    FArtOrder = Order;
    Database()->SelectArticles(FShownRegister, Order);
}

// The model is reloaded even when Guard reported an error on close, select or open. This keeps the
// grid consistent with whatever state the table was left in.
void TArticlesPage::ReopenArticles() {
    Guard([&] {
        FArtTable->Close();
        UseArticlesSelect(FArtOrder);
        FArtTable->Open();
    });
    ArtModel->Reload();
}

// A row in edit is posted first. If it cannot be stored, the order and the arrow stay as they
// were.
void TArticlesPage::SetArtOrder(const QString& Order) {
    if (!FArtTable || !ArtModel->PostPending())
        return;
    FArtOrder = Order;
    ReopenArticles();
    ShowSortIndicator(Order);
}

// The field name is uppercased before lookup. An empty order, or one naming no grid field, hides
// the arrow.
void TArticlesPage::ShowSortIndicator(const QString& Order) {
    // "PRICE DESC" shows the arrow on the price column pointing down; "CODE" up on the code column.
    const QStringList parts = Order.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int column = parts.isEmpty() ? -1 : ArtModel->ColumnOfField(parts.first().toUpper());
    QHeaderView* header = ArticlesDBGrid->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column,
                                 parts.size() > 1 && parts[1].compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0
                                     ? Qt::DescendingOrder
                                     : Qt::AscendingOrder);
}

// The low bit of the column's Tag flips and bits above 127 are cleared. Example: Tag 0 becomes 1
// and the order is "PRICE DESC"; a second click makes it 0 and the order "PRICE".
void TArticlesPage::ArticlesDBGridTitleClick(int Column) {
    TGridColumn& c = ArtModel->Column(Column);
    c.Tag = (c.Tag ^ 1) & 127;
    SetArtOrder(c.Tag != 0 ? c.Field + QStringLiteral(" DESC") : c.Field);
}

// N1 is enabled only for non-text columns other than CODE. When the table is not active, no field
// is found, and N1 is enabled unless the column is CODE.
void TArticlesPage::ArtActPopupMenuPopup() {
    const QString field = ArticlesDBGrid->SelectedField();
    if (field.isEmpty())
        return;
    const TMyField* f = FArtTable && FArtTable->Active() ? FArtTable->FindField(field) : nullptr;
    const bool text = f ? f->IsText() : false;
    N1->setEnabled(!text && field != QStringLiteral("CODE"));
}

// Asks first, then posts the row in edit. The value set is the current cell's, as stored in the
// model after that post.
void TArticlesPage::N1Click() {
    const QString field = ArticlesDBGrid->SelectedField();
    if (field.isEmpty())
        return;
    if (!TDialogs::Confirm(this, ColumnValueQuestion(field)))
        return;
    if (!ArtModel->PostPending())
        return;
    const QModelIndex current = ArticlesDBGrid->currentIndex();
    SetColumnValue(field, ArtModel->Value(current.row(), current.column()));
}

// The column's title, or the raw field name when the grid lacks it, goes to the service for its
// messages. The table is refreshed only when the service reports Ok.
bool TArticlesPage::SetColumnValue(const QString& Field, const QVariant& Value) {
    TTvRROInit* service = Service();
    if (!service || !FArtTable)
        return false;
    bool done = false;
    Guard([&] {
        const int column = ArtModel->ColumnOfField(Field);
        const QString caption = column >= 0 ? ArtModel->Columns()[column].Title : Field;
        done = service->SetArticlesColumnValue(Field, Value, caption).Ok;
    });
    if (done)
        RefreshArtTable();
    return done;
}

// Uses the same caption rule as SetColumnValue, so the question and the service's messages name
// the column alike.
QString TArticlesPage::ColumnValueQuestion(const QString& Field) const {
    const int column = ArtModel->ColumnOfField(Field);
    const QString caption = column >= 0 ? ArtModel->Columns()[column].Title : Field;
    return QStringLiteral("Установить текущее значение колонки \"%1\" для всех товаров?").arg(caption);
}

// The code is the service's next free code, or 1 without a service. Group, department, tax and
// price type default to 1, and stock to 0.
void TArticlesPage::ArtTableNewRecord(TMyTable& DataSet) {
    TTvRROInit* service = Service();
    DataSet.FieldByName(QStringLiteral("CODE")).SetValue(service ? service->GetNextFreeCode() : 1);
    // Kept per register, a new article is the shown register's.
    if (FShownRegister && !FShownRegister->Serial.isEmpty())
        DataSet.FieldByName(QStringLiteral("SERIAL")).SetValue(FShownRegister->Serial);
    DataSet.FieldByName(QStringLiteral("AGROUP")).SetValue(1);
    DataSet.FieldByName(QStringLiteral("NUMDEP")).SetValue(1);
    DataSet.FieldByName(QStringLiteral("AMOUNT")).SetValue(0.0);
    DataSet.FieldByName(QStringLiteral("TAX")).SetValue(1);
    DataSet.FieldByName(QStringLiteral("FLAG")).SetValue(1);
}

// A row without a code, or with no service, is never refused here. A shown register with no serial
// yet, other than the first one, refuses every row. Rows cannot be kept under a register whose
// serial is unknown.
QString TArticlesPage::ArticleRowRefusal(TMyTable& Row) {
    TTvRROInit* service = Service();
    const TMyField& code = Row.FieldByName(QStringLiteral("CODE"));
    if (!service || code.IsNull())
        return QString();
    if (FShownRegister && FShownRegister->Serial.isEmpty() && !FShownRegister->First)
        return UnknownArticleSerialMessage(FShownRegister->Name);
    QString refusal;
    // The service checks the code against other rows using the row's serial and ID, so a row does
    // not clash with itself.
    Guard([&] {
        refusal = service->ArticleCodeRefusal(code.AsInt64(), Row.FieldByName(QStringLiteral("SERIAL")).Value(),
                                              Row.FieldByName(QStringLiteral("ID")).Value());
    });
    return refusal;
}

// The list is emptied first, so only the last write's refusals remain. Sorting after all rows are
// appended keeps results with the same code in their original order.
void TArticlesPage::FillArtErrors(const TArtResults& R) {
    ArtResultTable->Recreate();
    for (const TArtResult& r : R)
        ArtResultTable->Append({r.Code, r.Result, r.ErrText});
    ArtResultTable->SortByCode();
}

// Scans the model rows in order and selects the first with this code, in the CODE column.
bool TArticlesPage::SelectArticle(qint64 Code) {
    const int column = ArtModel->ColumnOfField(QStringLiteral("CODE"));
    for (int row = 0; row < ArtModel->rowCount(); ++row)
        if (ArtModel->Value(row, column).toLongLong() == Code) {
            ArticlesDBGrid->setCurrentIndex(ArtModel->index(row, column));
            ArticlesDBGrid->scrollTo(ArticlesDBGrid->currentIndex());
            ArticlesDBGrid->setFocus();
            return true;
        }
    return false;
}

void TArticlesPage::SpeedButton6Click() {
    ArtErrPanel->hide();
}

// Warns and stops when the table is closed or has no rows. The row in edit is posted first, so the
// report includes it.
void TArticlesPage::Button13Click() {
    if (!FArtTable || !FArtTable->Active() || FArtTable->IsEmpty()) {
        TDialogs::Warning(this, NoReportDataText());
        return;
    }
    if (!ArtModel->PostPending())
        return;
    Guard([&] {
        const TReport report = TArtReport::Build(*FArtTable);
        PreviewReport(report);
    });
}
