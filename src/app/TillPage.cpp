/*
 * Builds the till page: a payments grid, an exceptions view (per-shift totals, filtered exception
 * rows and the chosen row's printed receipt) and a journal audit grid, stacked and switched by
 * ViewBox. The date pickers give a period; ShowButtonClick and AuditButtonClick run the service on
 * the stored journal of that period through RunOnStored, which keeps the registers and the period
 * only when the work reached its end. Results are held in FResult and FAudit, and FillPayments,
 * FillFilters, ApplyFilters and FillTotals turn them into rows of text held by TTillRowsModel.
 * ApplyFilters keeps the exceptions that pass every filter in FShown, which the totals, the
 * receipt view and the exceptions report all read.
 */
#include "TillPage.h"

#include "DBGrid.h"
#include "Dialogs.h"
#include "MainDatabase.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "ReceiptSearch.h"
#include "SalesService.h"
#include "SlotGuard.h"
#include "TillReport.h"
#include "TvRROInit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <map>
#include <optional>
#include <set>

// Rows of text held in memory, only looked at: titles, the columns that hold numbers (aligned to
// the right) and rows that are totals (bold).
class TTillRowsModel : public QAbstractTableModel {
public:
    // Numbers holds the indexes of the columns drawn aligned to the right; Titles also fixes the
    // column count.
    TTillRowsModel(const QStringList& Titles, const QSet<int>& Numbers, QObject* Parent)
        : QAbstractTableModel(Parent), FTitles(Titles), FNumbers(Numbers) {}

    // Replaces every row in one reset; Totals holds indexes into the new Rows, so they must be
    // counted in those rows, not in the old ones.
    void SetRows(QList<QStringList> Rows, QSet<int> Totals = {}) {
        beginResetModel();
        FRows = std::move(Rows);
        FTotals = std::move(Totals);
        endResetModel();
    }
    // The rows are dropped with the old titles, since their cells would no longer match the
    // columns.
    void SetTitles(const QStringList& Titles, const QSet<int>& Numbers) {
        beginResetModel();
        FTitles = Titles;
        FNumbers = Numbers;
        FRows.clear();
        endResetModel();
    }
    // R must lie in 0..rowCount()-1.
    const QStringList& Row(int R) const { return FRows[R]; }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
        // A flat table: any valid parent has no children.
        return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
    }
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : static_cast<int>(FTitles.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        // Indexes past the rows (a view asking after a reset) give nothing.
        if (!Index.isValid() || Index.row() >= FRows.size())
            return {};
        switch (Role) {
        case Qt::DisplayRole:
            // value() gives an empty string for a row shorter than the titles, so short rows show
            // blank cells.
            return FRows[Index.row()].value(Index.column());
        case Qt::TextAlignmentRole:
            return int((FNumbers.contains(Index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::FontRole:
            // Only rows listed in Totals are bold; others keep the view's font.
            if (FTotals.contains(Index.row())) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default:
            return {};
        }
    }
    // Only the horizontal titles come from FTitles; row numbers and other roles go to the base
    // model.
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
            return FTitles.value(Section);
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    }

private:
    QStringList FTitles;
    QSet<int> FNumbers;
    QList<QStringList> FRows;
    QSet<int> FTotals;
};

namespace {

// The first item of every filter box; it carries no data, and ApplyFilters takes missing data as
// no filter.
const QString AllText = QStringLiteral("все");

// The model is parented to the grid so both go together; the grid is read only and selects whole
// rows.
TDBGrid* RowsGrid(const QString& Name, TTillRowsModel* Model, QWidget* Parent) {
    auto* grid = new TDBGrid(Parent);
    grid->setObjectName(Name);
    Model->setParent(grid);
    grid->SetDataModel(Model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// Starts with "все" alone; callers add the items, each carrying the value the filter compares.
QComboBox* FilterBox(QWidget* Parent) {
    auto* box = new QComboBox(Parent);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->addItem(AllText);
    return box;
}

// The item of a box whose data is Value, or the first ("все").
void Choose(QComboBox* Box, const QVariant& Value) {
    // A value no longer offered, such as a shift absent from a new result, falls back to index 0;
    // an invalid Value lands on "все" either way.
    const int i = Box->findData(Value);
    Box->setCurrentIndex(i < 0 ? 0 : i);
}

// Fixed decimals: 2 unless the caller asks for more, e.g. 1234.5 shows as "1234.50".
QString Shown(Currency Value, int Decimals = 2) {
    return Value.ToFixed(Decimals);
}

} // namespace

TTillPage::TTillPage(QWidget* parent) : TPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateTopBar());
    IncompleteLabel = WarningLabel(this);
    layout->addWidget(IncompleteLabel);
    NoteLabel = new QLabel(QStringLiteral("Деньги смен по формам оплаты, без служебного внесения и изъятия."), this);
    NoteLabel->setStyleSheet(QStringLiteral("QLabel { padding: 4px; }"));
    layout->addWidget(NoteLabel);

    Views = new QStackedWidget(this);
    // Right-aligned columns: shift, documents, received, change and total.
    PaymentsModel = new TTillRowsModel({QStringLiteral("Зав. номер"), QStringLiteral("ЭККА"), QStringLiteral("Смена"),
                                        QStringLiteral("Форма оплаты"), QStringLiteral("Документов"),
                                        QStringLiteral("Получено"), QStringLiteral("Сдача"), QStringLiteral("Итого")},
                                       {2, 4, 5, 6, 7}, this);
    PaymentsGrid = RowsGrid(QStringLiteral("PaymentsGrid"), PaymentsModel, Views);
    // The pages must be added in the order of ViewBox's items: the box's index goes to SetView as
    // a TView, which sets the stack to that same index.
    Views->addWidget(PaymentsGrid);
    Views->addWidget(CreateExceptionsView());
    // Right-aligned columns: the two document numbers.
    AuditModel =
        new TTillRowsModel({QStringLiteral("Зав. номер"), QStringLiteral("Замечание"), QStringLiteral("С документа"),
                            QStringLiteral("По документ"), QStringLiteral("Что найдено")},
                           {2, 3}, this);
    AuditGrid = RowsGrid(QStringLiteral("AuditGrid"), AuditModel, Views);
    AuditGrid->horizontalHeader()->setStretchLastSection(true);
    Views->addWidget(AuditGrid);
    layout->addWidget(Views, 1);
    layout->addWidget(CreateBottomBar());
    SetObjectNames({{IncompleteLabel, "IncompleteLabel"}, {NoteLabel, "NoteLabel"}, {Views, "Views"}});
    // With FResult still empty, FillPayments shows an empty grid.
    SetView(tvPayments);
    FillPayments();
}

TTillPage::~TTillPage() = default;

QWidget* TTillPage::CreateTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    ViewBox = new QComboBox(bar);
    ViewBox->addItems({QStringLiteral("Оплаты"), QStringLiteral("Исключения"), QStringLiteral("Проверка журнала")});
    row->addWidget(ViewBox);
    Filters = new QWidget(bar);
    auto* filters = new QHBoxLayout(Filters);
    filters->setContentsMargins(8, 0, 0, 0);
    RegisterFilter = FilterBox(Filters);
    ShiftFilter = FilterBox(Filters);
    KindFilter = FilterBox(Filters);
    // Each kind's item carries its enum value as an int, the value ApplyFilters compares with the
    // exception's kind; unlike the other filters, this list never changes.
    for (int k = 0; k < ExceptionKindCount; ++k)
        KindFilter->addItem(ExceptionKindName(static_cast<TExceptionKind>(k)), k);
    HourFilter = FilterBox(Filters);
    ArticleFilter = new QLineEdit(Filters);
    ArticleFilter->setPlaceholderText(QStringLiteral("код или название"));
    ArticleFilter->setClearButtonEnabled(true);
    ArticleFilter->setMaximumWidth(160);
    // Each filter follows its label in the row, in this order.
    const std::pair<const char*, QWidget*> labelled[] = {{"ЭККА:", RegisterFilter},
                                                         {"Смена:", ShiftFilter},
                                                         {"Вид:", KindFilter},
                                                         {"Час:", HourFilter},
                                                         {"Товар:", ArticleFilter}};
    for (const auto& [text, widget] : labelled) {
        filters->addWidget(new QLabel(QString::fromUtf8(text), Filters));
        filters->addWidget(widget);
    }
    row->addWidget(Filters);
    row->addStretch(1);
    AuditButton = FlatBoldButton(QStringLiteral("Проверить журнал"), bar);
    ReportButton = FlatBoldButton(QStringLiteral("Сформировать отчет"), bar);
    row->addWidget(AuditButton);
    row->addWidget(ReportButton);
    LetShrink(bar);
    SetObjectNames({{ViewBox, "ViewBox"},
                    {RegisterFilter, "RegisterFilter"},
                    {ShiftFilter, "ShiftFilter"},
                    {KindFilter, "KindFilter"},
                    {HourFilter, "HourFilter"},
                    {ArticleFilter, "ArticleFilter"},
                    {AuditButton, "AuditButton"},
                    {ReportButton, "ReportButton"}});
    connect(ViewBox, &QComboBox::currentIndexChanged, this, [this](int v) { SetView(static_cast<TView>(v)); });
    // Every filter change reapplies at once; FillFilters blocks these signals while it refills the
    // boxes.
    for (QComboBox* box : {RegisterFilter, ShiftFilter, KindFilter, HourFilter})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
    connect(ArticleFilter, &QLineEdit::textChanged, this, [this] { ApplyFilters(); });
    // The buttons run through RunGuarded, so anything they throw ends in an error box and the page
    // goes on.
    connect(AuditButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { AuditButtonClick(); }); });
    connect(ReportButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ReportButtonClick(); }); });
    return bar;
}

QWidget* TTillPage::CreateExceptionsView() {
    auto* split = new QSplitter(Qt::Vertical, this);
    // The title row has serial, shift, then one column per exception kind: kind k sits in column
    // k+2, e.g. kind 0 in column 2, and each kind column is right-aligned with the shift.
    QStringList titles{QStringLiteral("Зав. номер"), QStringLiteral("Смена")};
    QSet<int> numbers{1};
    for (int k = 0; k < ExceptionKindCount; ++k) {
        titles << ExceptionKindName(static_cast<TExceptionKind>(k));
        numbers << k + 2;
    }
    TotalsModel = new TTillRowsModel(titles, numbers, this);
    TotalsGrid = RowsGrid(QStringLiteral("TotalsGrid"), TotalsModel, split);
    TotalsGrid->setToolTip(QStringLiteral("Строк каждого вида и их сумма по сменам"));
    auto* lower = new QSplitter(Qt::Horizontal, split);
    ExceptionsModel =
        new TTillRowsModel({QStringLiteral("Зав. номер"), QStringLiteral("Смена"), QStringLiteral("Документ"),
                            QStringLiteral("Дата и время"), QStringLiteral("Вид"), QStringLiteral("Код"),
                            QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")},
                           {1, 2, 5, 7, 8}, this);
    ExceptionsGrid = RowsGrid(QStringLiteral("ExceptionsGrid"), ExceptionsModel, lower);
    // Moving the current exception row shows that row's receipt; an error there is shown, not
    // thrown out of the slot.
    connect(ExceptionsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { RunGuarded(this, [&] { ShowReceipt(current.row()); }); });
    // The receipt as printed, in the receipts page's fixed-pitch view.
    ReceiptText = PrintedReceiptView(lower);
    ReceiptText->setPlaceholderText(QStringLiteral("Чек выбранной строки"));
    lower->addWidget(ExceptionsGrid);
    lower->addWidget(ReceiptText);
    // The exceptions grid takes any extra width; the receipt keeps its own, and neither can be
    // collapsed away.
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 0);
    lower->setChildrenCollapsible(false);
    split->addWidget(TotalsGrid);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // Starting heights: a short totals grid over the larger lower part.
    split->setSizes({130, 400});
    return split;
}

QWidget* TTillPage::CreateBottomBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    // Both pickers start on today, so the first run covers one day.
    const QDate today = QDate::currentDate();
    row->addWidget(new QLabel(QStringLiteral("С:"), bar));
    FromPicker = DatePicker(today, bar);
    row->addWidget(FromPicker);
    row->addWidget(new QLabel(QStringLiteral("по:"), bar));
    ToPicker = DatePicker(today, bar);
    row->addWidget(ToPicker);
    ShowButton = new QPushButton(QStringLiteral("Показать"), bar);
    row->addWidget(ShowButton);
    row->addStretch(1);
    LetShrink(bar);
    SetObjectNames({{FromPicker, "FromPicker"}, {ToPicker, "ToPicker"}, {ShowButton, "ShowButton"}});
    connect(ShowButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ShowButtonClick(); }); });
    return bar;
}

void TTillPage::Attached() {}

// The stack's index is the view, in the order the pages were added.
TTillPage::TView TTillPage::View() const {
    return static_cast<TView>(Views->currentIndex());
}

void TTillPage::SetView(TView View) {
    if (ViewBox->currentIndex() != View)
        ViewBox->setCurrentIndex(View); // comes back here
    // Filters show only with exceptions, the note only with payments; the report button is off for
    // the audit alone.
    Views->setCurrentIndex(View);
    Filters->setVisible(View == tvExceptions);
    NoteLabel->setVisible(View == tvPayments);
    ReportButton->setEnabled(View != tvAudit);
}

// Only the pickers change; the shown period and PeriodText follow only after a run finishes.
void TTillPage::SetPeriod(const QDate& First, const QDate& Last) {
    FromPicker->setDate(First);
    ToPicker->setDate(Last);
}

QString TTillPage::PeriodText() const {
    // Names the period of the data on screen, not the pickers', so messages and reports agree with
    // the rows shown.
    return salesmessages::PeriodText(FShownFirst, FShownLast);
}

QList<TSalesRegister> TTillPage::Known() const {
    // Without a register list in the context, no register is known and the query gets an empty
    // list to match against.
    return Context().Registers ? SalesRegisters(Context().Registers(), Context().DataDir) : QList<TSalesRegister>();
}

bool TTillPage::RunOnStored(const QString& Status, const std::function<void(TTvRROInit&, const TTillQuery&)>& Work,
                            const std::function<void()>& Show) {
    // Without a service nothing runs and the caller gets false.
    TTvRROInit* service = Service();
    if (!service)
        return false;
    const QDate first = FromPicker->date();
    // The last day is never before the first: from the 10th to the 5th becomes the 10th alone.
    const QDate last = std::max(first, ToPicker->date());
    const QList<TSalesRegister> known = Known();
    TTillQuery query{first, last, {}};
    bool done = false;
    TOperationRunner::TSteps steps;
    // done turns true only when Work returns; a throw skips the rest, and the status stays as it
    // was. The steps capture these locals by reference, so they rely on running before Run
    // returns.
    steps.Work = [&] {
        service->UpdateStatus(Status, -1);
        query.Registers = service->StoredRegisters(first, last, known);
        Work(*service, query);
        service->UpdateStatus(QString(), -1);
        done = true;
    };
    // A run that did not finish leaves the former registers, period and rows untouched.
    steps.Refresh = [&] {
        if (!done)
            return;
        FRegisters = query.Registers;
        FShownFirst = first;
        FShownLast = last;
        Show();
    };
    // True only when the runner succeeded and the work reached its end.
    return TOperationRunner::Of(this).Run(this, *service, steps) && done;
}

void TTillPage::ShowButtonClick() {
    TTillResult result;
    const bool done = RunOnStored(
        QStringLiteral("Формирование оплат и исключений..."),
        [&](TTvRROInit& Service, const TTillQuery& Query) { result = Service.Till(Query); },
        [&] {
            // A result that tests false leaves the previous one on screen.
            if (!result)
                return;
            FResult = std::move(result);
            // Order matters: FRegisters is already set for the incomplete-day names, and the
            // filter boxes are refilled from the new result before the rows are filtered.
            ShowIncomplete(FResult.Incomplete);
            FillPayments();
            FillFilters();
            ApplyFilters();
        });
    // A run that did not finish shows no further message.
    if (!done)
        return;
    if (!result.Error.isEmpty())
        TDialogs::Warning(this, result.Error);
    else if (FRegisters.isEmpty())
        TDialogs::Message(this, QStringLiteral("В базе данных нет журнала за %1.").arg(PeriodText()));
}

void TTillPage::AuditButtonClick() {
    TAuditResult audit;
    const bool done = RunOnStored(
        QStringLiteral("Проверка журнала..."),
        [&](TTvRROInit& Service, const TTillQuery& Query) { audit = Service.AuditJournal(Query); },
        [&] {
            // The audit view opens only after its rows are filled.
            if (!audit)
                return;
            FAudit = std::move(audit);
            FillAudit();
            SetView(tvAudit);
        });
    if (!done)
        return;
    if (!audit.Error.isEmpty())
        TDialogs::Warning(this, audit.Error);
    else
        TDialogs::Message(this, QStringLiteral("Проверка журнала за %1: %2").arg(PeriodText(), FAudit.Summary.Text()));
}

void TTillPage::ReportButtonClick() {
    // Payments report every payment row; the exceptions report only those the filters keep, in
    // FShown.
    const bool payments = View() == tvPayments;
    // Nothing to report: a notice, and no preview.
    if (payments ? FResult.Payments.empty() : FShown.empty()) {
        TDialogs::Message(this, NoReportDataText());
        return;
    }
    PreviewReport(payments ? TTillReport::BuildPayments(FResult.Payments, FRegisters, PeriodText())
                           : TTillReport::BuildExceptions(FShown, FRegisters, PeriodText()));
}

// One line per day not read whole, naming its register from FRegisters; no days hides the warning.
void TTillPage::ShowIncomplete(const std::vector<TJournalDay>& Days) {
    QStringList lines;
    for (const TJournalDay& d : Days)
        lines << IncompleteDayText(RegisterOf(FRegisters, d.Serial), d);
    SetWarning(IncompleteLabel, lines);
}

// The payment rows must come grouped by register: closeRegister runs whenever the serial changes,
// so a register seen again later would get its totals twice.
void TTillPage::FillPayments() {
    QList<QStringList> rows;
    QSet<int> totals;
    // The money of each register's forms, then of all the registers' forms.
    std::map<std::pair<QString, QString>, TPaymentRow> byForm;
    std::optional<QString> serial;
    // One bold row per form of the register just finished, carrying its sums so far.
    const auto closeRegister = [&] {
        if (!serial)
            return;
        for (const auto& [key, sum] : byForm) {
            if (key.first != *serial)
                continue;
            // The index the next row will get, marked as a total.
            totals << static_cast<int>(rows.size());
            rows << QStringList{QString(),
                                QStringLiteral("Итого по ЭККА"),
                                QString(),
                                sum.PayName,
                                QString::number(sum.Documents),
                                Shown(sum.Received),
                                Shown(sum.Change),
                                Shown(sum.Net())};
        }
    };
    for (const TPaymentRow& r : FResult.Payments) {
        // The first row finds serial unset, and closeRegister returns at once.
        if (serial != r.Serial) {
            closeRegister();
            serial = r.Serial;
        }
        rows << QStringList{r.Serial,
                            RegisterOf(FRegisters, r.Serial).Name,
                            QString::number(r.ZetNum),
                            r.PayName,
                            QString::number(r.Documents),
                            Shown(r.Received),
                            Shown(r.Change),
                            Shown(r.Net())};
        // Each row adds to its register's form and to the all-register form. Example: A pays Card
        // 50 and Cash 100, B pays Cash 30; A's totals are Card 50 and Cash 100, B's Cash 30, and
        // the last rows are Card 50 and Cash 130.
        for (const QString& key : {r.Serial, QString()}) {
            TPaymentRow& sum = byForm[{key, r.PayName}];
            sum.PayName = r.PayName;
            sum.Documents += r.Documents;
            sum.Received += r.Received;
            sum.Change += r.Change;
        }
    }
    // The last register has no following serial to close it.
    closeRegister();
    // Only the all-register sums, after every register's rows.
    for (const auto& [key, sum] : byForm) {
        if (!key.first.isEmpty())
            continue;
        totals << static_cast<int>(rows.size());
        rows << QStringList{QStringLiteral("Итого:"),       QString(),           QString(),         sum.PayName,
                            QString::number(sum.Documents), Shown(sum.Received), Shown(sum.Change), Shown(sum.Net())};
    }
    PaymentsModel->SetRows(rows, totals);
    PaymentsGrid->resizeColumnsToContents();
}

// Refills the register, shift and hour boxes from the new result and keeps each choice that is
// still offered; the caller must run ApplyFilters afterwards, since the signals are blocked here.
void TTillPage::FillFilters() {
    const QVariant registerNow = RegisterFilter->currentData();
    const QVariant shiftNow = ShiftFilter->currentData();
    const QVariant hourNow = HourFilter->currentData();
    const QSignalBlocker r(RegisterFilter), s(ShiftFilter), h(HourFilter);
    for (QComboBox* box : {RegisterFilter, ShiftFilter, HourFilter})
        while (box->count() > 1)
            box->removeItem(1);
    // Sets keep each shift and hour once, in ascending order; exceptions without a valid time add
    // no hour.
    std::set<int32_t> shifts;
    std::set<int> hours;
    for (const TTillException& e : FResult.Exceptions) {
        shifts.insert(e.Document.ZetNum);
        if (e.Document.Time.isValid())
            hours.insert(e.Document.Time.hour());
    }
    // A register without a name is shown by its serial; the item's data is the serial either way.
    for (const TSalesRegister& reg : FRegisters)
        RegisterFilter->addItem(reg.Name.isEmpty() ? reg.Serial : reg.Name, reg.Serial);
    for (const int32_t z : shifts)
        ShiftFilter->addItem(QString::number(z), z);
    for (const int hour : hours)
        HourFilter->addItem(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')), hour);
    // A choice that is gone falls back to "все".
    Choose(RegisterFilter, registerNow);
    Choose(ShiftFilter, shiftNow);
    Choose(HourFilter, hourNow);
}

// Keeps in FShown the exceptions that pass every filter whose box holds data; "все" and an empty
// article text pass everything.
void TTillPage::ApplyFilters() {
    const QVariant serial = RegisterFilter->currentData();
    const QVariant shift = ShiftFilter->currentData();
    const QVariant kind = KindFilter->currentData();
    const QVariant hour = HourFilter->currentData();
    const QString article = ArticleFilter->text().trimmed();
    // Text that parses as a whole number is matched against the code exactly: "42" finds code 42,
    // not names holding "42"; any other text is looked for in the name, case ignored.
    bool isCode = false;
    const int32_t code = article.toInt(&isCode);
    FShown.clear();
    for (const TTillException& e : FResult.Exceptions) {
        if (serial.isValid() && e.Document.Serial != serial.toString())
            continue;
        if (shift.isValid() && e.Document.ZetNum != shift.toInt())
            continue;
        if (kind.isValid() && static_cast<int>(e.Kind) != kind.toInt())
            continue;
        // With an hour chosen, exceptions without a valid time are left out.
        if (hour.isValid() && (!e.Document.Time.isValid() || e.Document.Time.hour() != hour.toInt()))
            continue;
        if (!article.isEmpty() && !(isCode ? e.Code == code : e.Name.contains(article, Qt::CaseInsensitive)))
            continue;
        FShown.push_back(e);
    }
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(FShown.size()));
    for (const TTillException& e : FShown) {
        QStringList fields = ExceptionFields(e);
        rows << fields;
    }
    ExceptionsModel->SetRows(rows);
    ExceptionsGrid->resizeColumnsToContents();
    FillTotals();
    // The receipt follows the current row after the refill; a row out of range clears it.
    ShowReceipt(ExceptionsGrid->CurrentRow());
}

// One row per register and shift, sorted by serial then shift, with each kind's cell as "rows:
// sum", e.g. three rows summing 12.50 give "3: 12.50", with the decimals each kind uses; a kind
// absent from a shift stays blank.
void TTillPage::FillTotals() {
    // Per register and shift, the rows and the sum of each kind.
    TExceptionSums sums;
    for (const TTillException& e : FShown)
        sums.Add(e);
    std::map<std::pair<QString, int32_t>, QStringList> byShift;
    for (const TExceptionSumRow& r : sums.Rows(TExceptionsBy::ebShift)) {
        QStringList& row = byShift[{r.Serial, r.ZetNum}];
        // A new row gets serial, shift and a blank cell for every kind.
        if (row.isEmpty()) {
            row << r.Serial << QString::number(r.ZetNum);
            for (int k = 0; k < ExceptionKindCount; ++k)
                row << QString();
        }
        row[2 + static_cast<int>(r.Kind)] =
            QStringLiteral("%1: %2").arg(r.Rows).arg(r.Sum.ToFixed(ExceptionSumDecimals(r.Kind)));
    }
    QList<QStringList> rows;
    for (auto& [key, row] : byShift)
        rows << row;
    // The period's totals of the rows shown.
    QStringList all{QStringLiteral("Итого:"), QString()};
    for (int k = 0; k < ExceptionKindCount; ++k)
        all << QString();
    for (const TExceptionSumRow& r : sums.Rows(TExceptionsBy::ebKind))
        all[2 + static_cast<int>(r.Kind)] =
            QStringLiteral("%1: %2").arg(r.Rows).arg(r.Sum.ToFixed(ExceptionSumDecimals(r.Kind)));
    QSet<int> totals;
    // The total row is added only under shift rows, so filters that keep nothing leave the grid
    // empty.
    if (!rows.isEmpty()) {
        totals << static_cast<int>(rows.size());
        rows << all;
    }
    TotalsModel->SetRows(rows, totals);
    TotalsGrid->resizeColumnsToContents();
}

void TTillPage::ShowReceipt(int Row) {
    QStringList lines;
    // Text is read only for a row in range while the database is connected; otherwise the view is
    // cleared.
    if (Row >= 0 && Row < static_cast<int>(FShown.size()) && Database() && Database()->Connection()) {
        const TTillDocument& d = FShown[static_cast<std::size_t>(Row)].Document;
        lines = ::ReceiptText(*Database()->Connection(), d.Serial, d.Date, static_cast<int>(d.DocNum));
        // The journal row exists but its printed text was not loaded; the note points to where it
        // is read.
        if (lines.isEmpty())
            lines
                << QStringLiteral("Текст чека № %1 не загружен (страница \"Чеки\", \"Прочитать чеки\").").arg(d.DocNum);
    }
    const QString text = lines.join(u'\n');
    // Replacing equal text would move the view back to the top, so it changes only when the
    // receipt does.
    if (ReceiptText->toPlainText() != text)
        ReceiptText->setPlainText(text);
}

void TTillPage::FillAudit() {
    QList<QStringList> rows;
    // One row per finding, in the order the audit gave them.
    for (const TAuditFinding& f : FAudit.Findings) {
        const QStringList fields = AuditFields(f);
        rows << fields;
    }
    AuditModel->SetRows(rows);
    AuditGrid->resizeColumnsToContents();
}
