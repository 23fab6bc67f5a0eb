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
    return metrics.averageCharWidth() * chars + 8;
}

} // namespace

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
    columns[6].PickList = {{1, QStringLiteral("А")}, {2, QStringLiteral("Б")}, {3, QStringLiteral("В")},
                           {4, QStringLiteral("Г")}, {5, QStringLiteral("Д")}, {6, QStringLiteral("Н")},
                           {7, QStringLiteral("М")}};
    columns[7].PickList = {
        {0, QStringLiteral("Фикс. цена")}, {1, QStringLiteral("Своб. цена")}, {2, QStringLiteral(">= фикс. цене")}};
    columns[2].Decimals = 2; // prices as in the printed list
    columns[3].Decimals = 3; // stock in the register's thousandths
    columns[7].WrapTitle = true;
    columns[12].Visible = false;
    columns[13].Visible = false;
    columns[13].PickList = {
        {0, QStringLiteral("Нет")}, {1, QStringLiteral("Да")}, {2, QStringLiteral("По группе ЭККА")}};
    // What the register holds is refused as typed: a longer name or barcode, a price below zero.
    for (TGridColumn& c : columns) {
        if (const std::optional<int> limit = ArticleTextLimit(c.Field))
            c.MaxLength = *limit;
        // A barcode of "0" means none, as an empty or missing one does.
        if (c.Field.startsWith(QLatin1String("BARCODE")))
            c.NoneText = QStringLiteral("0");
    }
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
    FitColumnWidths(columns, ArticlesDBGrid->fontMetrics(), QFontMetrics(ArticlesDBGrid->horizontalHeader()->font()),
                    samples);
    ArtModel->SetColumns(columns);
    ArtModel->OnNewRecord = [this](TMyTable& DataSet) { ArtTableNewRecord(DataSet); };
    ArtModel->OnError = [this](const QString& Text) { ShowError(Text); };
    ArtModel->CheckRow = [this](TMyTable& Row) { return ArticleRowRefusal(Row); };
    ArtModel->RowRole = [this](int Row, int Role) { return ChangeRole(Row, Role); };
    ArticlesDBGrid->SetDataModel(ArtModel);
    ArticlesDBGrid->ApplyColumns(ArtModel->Columns());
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
    const auto changedAll = [this, changed] {
        FCompareAll = true;
        changed();
    };
    connect(ArtModel, &QAbstractItemModel::modelReset, this, changedAll);
    connect(ArtModel, &QAbstractItemModel::rowsRemoved, this, changedAll);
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
    NameColumn = new TGrowingColumn(ArticlesDBGrid, name, ArtModel->Columns()[name].Width);
    ArticlesDBGrid->horizontalHeader()->setSortIndicatorShown(false);
    connect(ArticlesDBGrid, &TDBGrid::TitleClick, this, [this](int column) { ArticlesDBGridTitleClick(column); });

    ArtActPopupMenu = new QMenu(this);
    N1 = ArtActPopupMenu->addAction(QStringLiteral("Установить текущее значение для всей колонки"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    AttachCellMenu(ArticlesDBGrid, ArtActPopupMenu, [this] { ArtActPopupMenuPopup(); });
}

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
    TGridColumn code, result, text, field;
    code.Width = 67;
    result.Visible = false;
    text.Width = 671;
    field.Width = 130;
    DBGridEh3->ApplyColumns({code, result, text, field});
    // A double click on a refusal shows that article in the grid.
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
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

void TArticlesPage::Attached() {
    TMyTable* table = Database() ? Database()->Articles() : nullptr;
    // A row left in edit is written before the grid lets go of its table, as leaving it would.
    if (FArtTable && FArtTable != table)
        ArtModel->PostPending();
    FArtTable = table;
    ArtModel->SetTable(FArtTable);
    ArticlesDBGrid->ApplyColumns(ArtModel->Columns());
    NameColumn->Fit();
}

void TArticlesPage::FilterRows() {
    const QString text = FindEdit->text().trimmed();
    // The row in edit stays in view: a new article has none of the text yet.
    const int editing = ArtModel->EditRow();
    const int rows = ArtModel->rowCount();
    const int columns = ArtModel->columnCount();
    for (int r = 0; r < rows; ++r) {
        bool shown = text.isEmpty() || r == editing;
        for (int c = 0; !shown && c < columns; ++c)
            shown = !ArticlesDBGrid->isColumnHidden(c) &&
                    ArtModel->index(r, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
        if (ArticlesDBGrid->isRowHidden(r) == shown)
            ArticlesDBGrid->setRowHidden(r, !shown);
    }
}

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

void TArticlesPage::RefreshArtTable() {
    if (!FArtTable || FollowRegister())
        return;
    const int row = ArticlesDBGrid->CurrentRow();
    if (ArtModel->Refresh())
        ArticlesDBGrid->SetCurrentRow(row);
}

bool TArticlesPage::FollowRegister() {
    const TTvRROInit* service = Service();
    if (!FArtTable || !service)
        return false;
    const std::optional<TArticleRegister> now =
        service->FilterDataBySerial() ? std::optional(service->ArticleRegister()) : std::nullopt;
    if (now == FShownRegister)
        return false;
    ShowRegisterArticles();
    return true;
}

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
            AdoptUnkeyedArticles(service->Database(), FShownRegister->First ? FShownRegister->Serial : QString());
        });
    ReopenArticles();
}

void TArticlesPage::UseArticlesSelect(const QString& Order) {
    FArtOrder = Order;
    Database()->SelectArticles(FShownRegister, Order);
}

void TArticlesPage::ReopenArticles() {
    Guard([&] {
        FArtTable->Close();
        UseArticlesSelect(FArtOrder);
        FArtTable->Open();
    });
    ArtModel->Reload();
}

void TArticlesPage::SetArtOrder(const QString& Order) {
    if (!FArtTable || !ArtModel->PostPending())
        return;
    FArtOrder = Order;
    ReopenArticles();
    ShowSortIndicator(Order);
}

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

void TArticlesPage::ArticlesDBGridTitleClick(int Column) {
    TGridColumn& c = ArtModel->Column(Column);
    c.Tag = (c.Tag ^ 1) & 127;
    SetArtOrder(c.Tag != 0 ? c.Field + QStringLiteral(" DESC") : c.Field);
}

void TArticlesPage::ArtActPopupMenuPopup() {
    const QString field = ArticlesDBGrid->SelectedField();
    if (field.isEmpty())
        return;
    const TMyField* f = FArtTable && FArtTable->Active() ? FArtTable->FindField(field) : nullptr;
    const bool text = f ? f->IsText() : false;
    N1->setEnabled(!text && field != QStringLiteral("CODE"));
}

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

bool TArticlesPage::SetColumnValue(const QString& Field, const QVariant& Value) {
    TTvRROInit* service = Service();
    if (!service || !FArtTable)
        return false;
    bool done = false;
    Guard([&] {
        const int column = ArtModel->ColumnOfField(Field);
        const QString caption = column >= 0 ? ArtModel->Columns()[column].Title : Field;
        done = service->SetArticlesColumnValue(Field, Value, caption);
    });
    if (done)
        RefreshArtTable();
    return done;
}

QString TArticlesPage::ColumnValueQuestion(const QString& Field) const {
    const int column = ArtModel->ColumnOfField(Field);
    const QString caption = column >= 0 ? ArtModel->Columns()[column].Title : Field;
    return QStringLiteral("Установить текущее значение колонки \"%1\" для всех товаров?").arg(caption);
}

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

QString TArticlesPage::ArticleRowRefusal(TMyTable& Row) {
    TTvRROInit* service = Service();
    const TMyField& code = Row.FieldByName(QStringLiteral("CODE"));
    if (!service || code.IsNull())
        return QString();
    if (FShownRegister && FShownRegister->Serial.isEmpty() && !FShownRegister->First)
        return UnknownArticleSerialMessage(FShownRegister->Name);
    QString refusal;
    Guard([&] {
        refusal = service->ArticleCodeRefusal(code.AsInt64(), Row.FieldByName(QStringLiteral("SERIAL")).Value(),
                                              Row.FieldByName(QStringLiteral("ID")).Value());
    });
    return refusal;
}

void TArticlesPage::FillArtErrors(const TArtResults& R) {
    ArtResultTable->Recreate();
    for (const TArtResult& r : R)
        ArtResultTable->Append({r.Code, r.Result, r.ErrText});
    ArtResultTable->SortByCode();
}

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

void TArticlesPage::Button13Click() {
    if (!FArtTable || !FArtTable->Active() || FArtTable->IsEmpty()) {
        TDialogs::Warning(this, QStringLiteral("Нет данных для формирования отчета!"));
        return;
    }
    if (!ArtModel->PostPending())
        return;
    Guard([&] {
        const TReport report = TArtReport::Build(*FArtTable);
        PreviewReport(report);
    });
}

// --- Exchanges with the register and files ---

namespace {

const QString ClearRegisterQuestion = QStringLiteral("Удалить все товары в ЭККА? Это действие нельзя отменить.");
const QString ClearTableQuestion = QStringLiteral("Очистить таблицу товаров в базе данных?");
const QString CsvFilter = QStringLiteral("Файлы CSV (*.csv)");
const QString XmlFilter = QStringLiteral("Файлы XML (*.xml)");
const QString FileUntouched = QStringLiteral("Файл не записан; прежний файл с этим именем не изменён.");

// The name a saved article file is proposed under: "Товары 2026-12-13.csv".
QString SuggestedArticlesName(const QString& Suffix) {
    return QStringLiteral("Товары %1.%2").arg(QDate::currentDate().toString(Qt::ISODate), Suffix);
}

} // namespace

void TArticlesPage::Button2Click() {
    TTvRROInit* ecr = Service();
    if (!ecr || !ArtModel->PostPending())
        return;
    TArticleReadResult read;
    bool reading = false;
    TOperationRunner::TSteps steps;
    steps.Work = [&] {
        const TScopeGuard after([&] { ecr->Disconnect(); });
        if (!ecr->Connect())
            return;
        // A read replaces what was changed and not yet sent: the user says so first.
        const int64_t unsent = ecr->UnsentChangeCount();
        reading = unsent == 0 || ecr->Notifier().Confirm(UnsentChangesQuestion(unsent));
        if (reading)
            read = ecr->ReadArticles();
    };
    // The grid shows what was read before any message appears.
    ReadAgainOnWorker(steps);
    CompareOnWorker(steps);
    steps.KeptText = QStringLiteral("Товары, прочитанные до остановки, записаны в базу данных; остальные остались "
                                    "как были.");
    if (!TOperationRunner::Of(this).Run(this, *ecr, steps))
        return;
    // A read the user declined says nothing of a count.
    if (!reading)
        return;
    ecr->Notifier().Status(QStringLiteral("Прочитано: %1").arg(read.Count), -1);
    if (read)
        ShowOperationDone(ecr->Notifier());
}

void TArticlesPage::Button1Click() {
    TTvRROInit* ecr = Service();
    if (!ecr)
        return;
    ArtErrPanel->hide();
    // What the grid holds in edit is written to the register too.
    if (!ArtModel->PostPending())
        return;
    bool connected = false;
    TArticleWriteResult written;
    const bool finished = RunArticleWrite(
        *ecr, [&](TArticleWriteResult& R) { ecr->WriteArticles(false, &R); }, connected, written,
        QStringLiteral("Товары, отправленные до остановки, записаны в ЭККА; список непринятых верен, "
                       "остальные товары не отправлялись."));
    if (!connected)
        return;
    const qint64 refused = written.Refusals.size();
    const QString summary = QStringLiteral("Записано: %1, не принято: %2").arg(written.Count - refused).arg(refused);
    ecr->Notifier().Status(summary, -1);
    // A write that stopped (a lost link, "Отмена") has said how far it got in its one message.
    if (!finished || written.Summary.Stopped)
        return;
    const TRepeatedCodes& repeated = written.Summary.Repeated;
    if (!repeated.isEmpty())
        ecr->Notifier().ShowMessage(QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записана одна "
                                                   "строка каждого):\n") +
                                    RepeatedCodesLines(repeated).join(u'\n'));
    if (refused > 0)
        TDialogs::Warning(this, summary);
    else if (written)
        TDialogs::Message(this, summary);
}

bool TArticlesPage::RunArticleWrite(TTvRROInit& Ecr, const std::function<void(TArticleWriteResult&)>& Write,
                                    bool& Connected, TArticleWriteResult& Result, const QString& KeptText) {
    TOperationRunner::TSteps steps;
    steps.Work = [&] {
        const TScopeGuard after([&] { Ecr.Disconnect(); });
        Connected = Ecr.Connect();
        if (Connected)
            Write(Result);
    };
    // The refusals are listed before any message appears, a stopped write's too.
    steps.Refresh = [&] {
        if (Connected && !Result.Refusals.isEmpty()) {
            FillArtErrors(Result.Refusals);
            ArtErrPanel->show();
        }
    };
    CompareOnWorker(steps);
    steps.KeptText = KeptText;
    return TOperationRunner::Of(this).Run(this, Ecr, steps);
}

void TArticlesPage::WriteChangedClick() {
    TTvRROInit* ecr = Service();
    if (!ecr || !ArtModel->PostPending())
        return;
    ArtErrPanel->hide();
    std::optional<TArticleChanges> changes;
    Guard([&] {
        const TBusyCursor busy;
        changes = ecr->ArticleChanges();
    });
    if (!changes)
        return;
    if (!changes->TableKnown) {
        TDialogs::Message(this, changes->Title + QStringLiteral(": таблица ещё не прочитана, отправлять нечего. "
                                                                "Прочитайте товары из ЭККА или запишите в неё все "
                                                                "товары кнопкой \"Записать товары\"."));
        return;
    }
    if (changes->Empty()) {
        TDialogs::Message(this, QStringLiteral("Неотправленных изменений нет: таблица совпадает с ЭККА."));
        return;
    }
    TChangesPreviewDialog preview(*changes, this);
    if (!RunDialog(preview))
        return;
    bool connected = false;
    TArticleWriteResult written;
    const bool finished = RunArticleWrite(
        *ecr, [&](TArticleWriteResult& R) { ecr->WriteChangedArticles(*changes, &R); }, connected, written,
        QStringLiteral("Изменения, отправленные до остановки, записаны в ЭККА; остальные остались "
                       "неотправленными."));
    if (!connected)
        return;
    const TArticleWriteSummary& w = written.Summary;
    const QString summary =
        QStringLiteral("Записано: %1, удалено: %2, не принято: %3").arg(w.Written).arg(w.Cleared).arg(w.Refused);
    ecr->Notifier().Status(summary, -1);
    if (!finished || w.Stopped)
        return;
    if (w.Refused > 0)
        TDialogs::Warning(this, summary);
    else if (written)
        TDialogs::Message(this, summary);
}

void TArticlesPage::UpdateChanges() {
    FChangesPending = false;
    TTvRROInit* ecr = Service();
    const QList<int64_t> edited = std::exchange(FEditedIds, {});
    const bool all = std::exchange(FCompareAll, false);
    FChangesError.clear();
    if (FHandedChanges) {
        FChanges = std::move(*FHandedChanges);
        FHandedChanges.reset();
    } else if (!ecr || !FArtTable || TOperationRunner::Of(this).Busy()) {
        // While an operation runs the service is its own; the states follow when it has ended.
        FChanges = TArticleChanges{};
        FCompareAll = true;
    } else {
        FChangesError = GuardModelStep([&] {
            // Rows edited one by one are compared alone: ten thousand rows are not read for one.
            bool alone = !all && !edited.isEmpty();
            for (const int64_t id : edited)
                if (alone)
                    alone = ecr->ArticleChangesAfterEdit(FChanges, id);
            if (!alone)
                FChanges = ecr->ArticleChanges();
        });
        // No states meanwhile; the label says why.
        if (!FChangesError.isEmpty()) {
            FChanges = TArticleChanges{};
            FCompareAll = true;
        }
    }
    ShowChangeCounts();
    ArticlesDBGrid->viewport()->update();
}

namespace {

const QColor NewTint(220, 242, 220);
const QColor ChangedTint(255, 238, 190);
const QColor DeletedTint(246, 214, 214);

QString Swatch(const QColor& Tint, const QString& Text) {
    return QStringLiteral("<span style=\"background-color:%1\">&nbsp;%2&nbsp;</span>").arg(Tint.name(), Text);
}

} // namespace

void TArticlesPage::ShowChangeCounts() {
    const TArticleChanges& c = FChanges;
    if (!FArtTable) {
        FChangesLabel->clear();
        return;
    }
    // Whose table it is; while an operation runs, the title stays as it was.
    if (!c.Title.isEmpty())
        TableTitle->setText(c.Title);
    NotReadLabel->setVisible(!c.TableKnown && FChangesError.isEmpty());
    ReadNowButton->setVisible(!c.TableKnown && FChangesError.isEmpty());
    if (!FChangesError.isEmpty()) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: неизвестно"));
        FChangesLabel->setToolTip(QStringLiteral("Таблицу не удалось сравнить с товарами ЭККА: ") + FChangesError);
        return;
    }
    if (!c.TableKnown) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: нет (таблица ЭККА не прочитана)"));
        FChangesLabel->setToolTip(QStringLiteral("Не отправлено в ЭККА: нет. %1: сравнивать изменения не с чем.")
                                      .arg(QString::fromUtf8(TableNotReadText)));
        return;
    }
    // The tooltip holds the whole text, with what the counts mean.
    if (c.Empty()) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: нет"));
        FChangesLabel->setToolTip(FChangesLabel->text());
        return;
    }
    const QString counts[] = {QStringLiteral("новых %1").arg(c.New), QStringLiteral("изменённых %1").arg(c.Changed),
                              QStringLiteral("удалённых %1").arg(c.Deleted)};
    FChangesLabel->setText(
        QStringLiteral("Не отправлено в ЭККА: %1 %2 %3")
            .arg(Swatch(NewTint, counts[0]), Swatch(ChangedTint, counts[1]), Swatch(DeletedTint, counts[2])));
    FChangesLabel->setToolTip(QStringLiteral("Не отправлено в ЭККА: %1, %2, %3.\nУдалённые из таблицы товары удаляются "
                                             "в ЭККА кнопкой \"Записать изменённые\"; в таблице их уже нет.")
                                  .arg(counts[0], counts[1], counts[2]));
}

QVariant TArticlesPage::ChangeRole(int Row, int Role) const {
    if (FChanges.RowStates.isEmpty())
        return QVariant();
    const QVariant id = ArtModel->FieldValue(Row, QStringLiteral("ID"));
    if (id.isNull())
        return QVariant();
    const auto state = FChanges.RowStates.constFind(id.toLongLong());
    if (state == FChanges.RowStates.constEnd())
        return QVariant();
    const bool isNew = *state == TArticleState::asNew;
    if (!isNew && *state != TArticleState::asChanged)
        return QVariant();
    if (Role == Qt::BackgroundRole)
        return isNew ? NewTint : ChangedTint;
    return isNew ? QStringLiteral("Новый: в ЭККА ещё нет")
                 : QStringLiteral("Изменено: ") + FChanges.RowFields.value(id.toLongLong()).join(QStringLiteral(", "));
}

void TArticlesPage::Button3Click() {
    TTvRROInit* ecr = Service();
    if (!ecr)
        return;
    // The register keeps no copy: once gone, its articles are gone.
    if (!TDialogs::Confirm(this, ClearRegisterQuestion))
        return;
    bool cleared = false;
    TOperationRunner::TSteps steps;
    steps.Work = [&] {
        const TScopeGuard after([&] { ecr->Disconnect(); });
        cleared = ecr->Connect() && ecr->ClearArticles();
    };
    CompareOnWorker(steps);
    if (TOperationRunner::Of(this).Run(this, *ecr, steps) && cleared)
        ShowOperationDone(ecr->Notifier());
}

void TArticlesPage::SpeedButton1Click() {
    TTvRROInit* ecr = Service();
    if (!ecr || !TDialogs::Confirm(this, ClearTableQuestion))
        return;
    // The rows are going; one in edit is not written first.
    ArtModel->Cancel();
    TOperationRunner::TSteps steps;
    steps.Work = [ecr] { ecr->ClearArticlesTable(); };
    ReadAgainOnWorker(steps);
    CompareOnWorker(steps);
    TOperationRunner::Of(this).Run(this, *ecr, steps);
}

void TArticlesPage::RunFileOperation(const QString& FileName, bool (TTvRROInit::*Operation)(const QString&),
                                     const QString& OrderAfter, bool Refresh, const QString& KeptText) {
    TTvRROInit* ecr = Service();
    if (!ecr || FileName.isEmpty() || !ArtModel->PostPending())
        return;
    TOperationRunner::TSteps steps;
    steps.Work = [&] { (ecr->*Operation)(FileName); };
    steps.KeptText = KeptText;
    if (Refresh || !OrderAfter.isEmpty()) {
        ReadAgainOnWorker(steps, OrderAfter);
        CompareOnWorker(steps);
    }
    // The notice follows whatever the operation returned; an error it raised was shown instead.
    if (TOperationRunner::Of(this).Run(this, *ecr, steps))
        ShowOperationDone(ecr->Notifier());
}

void TArticlesPage::CompareOnWorker(TOperationRunner::TSteps& Steps) {
    TTvRROInit* ecr = Service();
    if (!FArtTable || !ecr)
        return;
    auto compared = std::make_shared<std::optional<TArticleChanges>>();
    Steps.Prepare = [ecr, compared, before = Steps.Prepare] {
        // A read that failed here is read again by the window, which shows its error: the
        // comparison goes on either way.
        if (before)
            GuardModelStep(before);
        *compared = ecr->ArticleChanges();
    };
    Steps.Refresh = [this, compared, before = Steps.Refresh] {
        if (*compared)
            FHandedChanges = std::move(**compared);
        if (before)
            before();
        UpdateChanges();
    };
}

void TArticlesPage::ReadAgainOnWorker(TOperationRunner::TSteps& Steps, const QString& Order) {
    TTvRROInit* ecr = Service();
    if (!FArtTable || !ecr)
        return;
    auto rows = std::make_shared<std::optional<TMyDataSet::TResult>>();
    TMyDataSet::TSelect select = TMainDatabase::ArticlesSelect(FShownRegister, Order);
    if (Order.isEmpty() && !RunGuarded(this, [&] { select = FArtTable->TableObject()->SelectStatement(); }))
        return;
    Steps.Prepare = [rows, select, address = ecr->Database()] { *rows = TMainDatabase::ReadRows(address, select); };
    Steps.Refresh = [this, rows, Order] {
        if (!*rows) {
            // Not read on the worker: the window reads for itself.
            if (Order.isEmpty())
                RefreshArtTable();
            else
                SetArtOrder(Order);
            return;
        }
        if (!ArtModel->PostPending())
            return;
        if (!Order.isEmpty()) {
            FArtTable->Close();
            UseArticlesSelect(Order);
            ArtModel->RefreshWith(std::move(**rows));
            ShowSortIndicator(Order);
            return;
        }
        const int row = ArticlesDBGrid->CurrentRow();
        if (ArtModel->RefreshWith(std::move(**rows)))
            ArticlesDBGrid->SetCurrentRow(row);
    };
}

void TArticlesPage::Button10Click() {
    RunFileOperation(
        TDialogs::SaveFileAs(this, CsvFilter, QStringLiteral("csv"), SuggestedArticlesName(QStringLiteral("csv"))),
        &TTvRROInit::WriteArticlesToCSV, QString(), true, FileUntouched);
}

void TArticlesPage::Button11Click() {
    RunFileOperation(TDialogs::OpenFile(this, CsvFilter, QStringLiteral("csv")), &TTvRROInit::ReadArticlesFromCSV,
                     QStringLiteral("CODE"), true,
                     QStringLiteral("Строки файла до остановки записаны в базу данных; следующие не загружались."));
}

void TArticlesPage::Button12Click() {
    RunFileOperation(
        TDialogs::SaveFileAs(this, XmlFilter, QStringLiteral("xml"), SuggestedArticlesName(QStringLiteral("xml"))),
        &TTvRROInit::WriteArticlesToXML, QString(), false, FileUntouched);
}

void TArticlesPage::Button14Click() {
    RunFileOperation(TDialogs::OpenFile(this, XmlFilter, QStringLiteral("xml")), &TTvRROInit::ReadArticlesFromXML,
                     QStringLiteral("CODE"), true,
                     QStringLiteral("Файл XML загружается только целиком: база данных не изменена."));
}

void TArticlesPage::PriceListClick() {
    TTvRROInit* service = Service();
    if (!service || !ArtModel->PostPending())
        return;
    const QString file = TDialogs::OpenFile(
        this, QStringLiteral("Прайс-листы (*.xlsx *.ods *.csv *.txt);;Все файлы (*)"), QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    TPriceMappingDialog mapping(
        file, FPriceMappingsFile.isEmpty() ? DataDir() + QStringLiteral("/PriceLists.ini") : FPriceMappingsFile, this);
    if (!RunDialog(mapping))
        return;
    TPricePreview preview;
    Guard([&] {
        const TBusyCursor busy;
        preview = service->PreviewPriceList(file, mapping.Mapping());
    });
    if (!preview.Ok()) {
        ShowError(preview.Error);
        return;
    }
    TPricePreviewDialog shown(preview, this);
    // The list goes into the table of the register in view.
    Guard([&] { shown.SetHeading(service->ArticleTableTitle()); });
    if (!RunDialog(shown))
        return;
    mapping.Remember();
    Guard([&] {
        const TBusyCursor busy;
        service->ApplyPriceList(preview);
    });
    RefreshArtTable();
}
