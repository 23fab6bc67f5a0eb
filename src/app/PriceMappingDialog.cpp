/*
 * Maps a price list's columns to article values. LoadRows reads the first rows of the chosen sheet
 * into a table and refills every value's box with "—" plus the column letters. It then takes a
 * mapping stored for the first row's titles, or else one guessed from them, and Show puts it into
 * the boxes. Each box change runs Check, which shows the mapping's refusal text. Mapping() reads
 * the boxes back, and Remember() writes them under the same layout key that LoadRows looks up.
 */
#include "PriceMappingDialog.h"

#include "PriceListReader.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

// The number of rows read for the preview table.
constexpr int ShownRows = 10;

// The captions of the article values, in PriceListColumns order.
const QStringList& Captions() {
    // There are eleven captions, and a caption's index is also its index in PriceListColumns,
    // ColumnBoxes and TPriceMapping::Columns.
    static const QStringList captions = {
        QStringLiteral("Код"),        QStringLiteral("Наименование"), QStringLiteral("Цена"),
        QStringLiteral("Штрихкод 1"), QStringLiteral("Штрихкод 2"),   QStringLiteral("Штрихкод 3"),
        QStringLiteral("Штрихкод 4"), QStringLiteral("Остаток"),      QStringLiteral("Отдел"),
        QStringLiteral("Группа"),     QStringLiteral("Налог")};
    return captions;
}

} // namespace

TPriceMappingDialog::TPriceMappingDialog(QString FileName, QString Remembered, QWidget* parent)
    : QDialog(parent), FFileName(std::move(FileName)), FRemembered(std::move(Remembered)) {
    setWindowTitle(QStringLiteral("Загрузка прайс-листа: %1").arg(QFileInfo(FFileName).fileName()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Первые строки файла:"), this));
    Rows = new QTableWidget(this);
    Rows->setObjectName(QStringLiteral("PriceRows"));
    Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows->setMinimumSize(640, 220);
    layout->addWidget(Rows, 1);

    auto* options = new QHBoxLayout;
    SheetBox = new QSpinBox(this);
    SheetBox->setRange(1, 255);
    HeaderBox = new QSpinBox(this);
    HeaderBox->setRange(0, 100);
    SheetBox->setObjectName(QStringLiteral("SheetBox"));
    HeaderBox->setObjectName(QStringLiteral("HeaderBox"));
    auto* sheetLabel = new QLabel(QStringLiteral("Лист:"), this);
    options->addWidget(sheetLabel);
    options->addWidget(SheetBox);
    options->addSpacing(16);
    options->addWidget(new QLabel(QStringLiteral("Строк заголовка:"), this));
    options->addWidget(HeaderBox);
    options->addStretch(1);
    layout->addLayout(options);

    auto* form = new QFormLayout;
    auto* grid = new QHBoxLayout;
    auto* second = new QFormLayout;
    for (int i = 0; i < Captions().size(); ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Map") + PriceListColumns()[i]);
        ColumnBoxes << box;
        (i < 6 ? form : second)->addRow(Captions()[i] + u':', box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Check(); });
    }
    grid->addLayout(form);
    grid->addSpacing(24);
    grid->addLayout(second);
    layout->addLayout(grid);
    Problem = new QLabel(this);
    Problem->setObjectName(QStringLiteral("MappingProblem"));
    Problem->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(Problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Просмотр изменений"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Changing the sheet rereads the rows and resets every choice.
    connect(SheetBox, &QSpinBox::valueChanged, this, [this] { LoadRows(); });
    // A text file has no sheets.
    SheetBox->setVisible(PriceListFormatOf(FFileName) != TPriceListFormat::pfCsv);
    // isVisibleTo(this) gives the box's own setting even before the dialog is shown.
    sheetLabel->setVisible(SheetBox->isVisibleTo(this));
    LoadRows();
}

void TPriceMappingDialog::LoadRows() {
    QList<QStringList> rows;
    int columns = 0;
    TPriceListReader reader(FFileName, SheetBox->value());
    reader.Read([&](qint64, const QStringList& Cells) {
        rows << Cells;
        columns = std::max(columns, static_cast<int>(Cells.size()));
        // The callback returns false once ten rows are held, and columns ends as the widest row's
        // cell count.
        return rows.size() < ShownRows;
    });
    Rows->clear();
    Rows->setRowCount(static_cast<int>(rows.size()));
    Rows->setColumnCount(columns);
    // Choice 0 is "—", meaning no column, and choice c+1 is column c, so a box's index minus one
    // is the column number, or -1 for none.
    QStringList letters{QStringLiteral("—")};
    for (int c = 0; c < columns; ++c) {
        Rows->setHorizontalHeaderItem(c, new QTableWidgetItem(ColumnLetters(c)));
        letters << ColumnLetters(c);
    }
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            Rows->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    Rows->resizeColumnsToContents();
    for (QComboBox* box : std::as_const(ColumnBoxes)) {
        // Signals are blocked so that refilling does not run Check on half-filled boxes; Show runs
        // it once at the end.
        box->blockSignals(true);
        box->clear();
        box->addItems(letters);
        box->blockSignals(false);
    }
    Problem->setText(reader.Error());
    // An empty file gives empty titles.
    FTitles = rows.value(0);
    // A layout met before gets the mapping chosen then; another one is guessed from its titles.
    TPriceMapping m = TPriceMapping::Guess(FTitles);
    if (!FRemembered.isEmpty()) {
        QSettings stored(FRemembered, QSettings::IniFormat);
        const QString key = QStringLiteral("layouts/") + TPriceMapping::LayoutKey(FTitles);
        QString error;
        // A stored map that Parse rejects is ignored and the guess stays. When no header-row count
        // is stored, the guessed one is kept.
        if (const auto remembered =
                TPriceMapping::Parse(stored.value(key + QStringLiteral("/map")).toString(), error)) {
            m = *remembered;
            m.HeaderRows = stored.value(key + QStringLiteral("/header-rows"), m.HeaderRows).toInt();
        }
    }
    // The sheet always comes from the spin box, never from the stored or guessed mapping.
    m.Sheet = SheetBox->value();
    Show(m);
}

void TPriceMappingDialog::Show(const TPriceMapping& M) {
    for (int i = 0; i < ColumnBoxes.size(); ++i)
        ColumnBoxes[i]->setCurrentIndex(std::min(M.Columns[i] + 1, ColumnBoxes[i]->count() - 1));
    HeaderBox->setValue(M.HeaderRows);
    Check();
}

void TPriceMappingDialog::Check() {
    Problem->setText(Mapping().Refusal());
}

TPriceMapping TPriceMappingDialog::Mapping() const {
    TPriceMapping m;
    for (int i = 0; i < ColumnBoxes.size(); ++i)
        m.Columns[i] = ColumnBoxes[i]->currentIndex() - 1;
    m.Sheet = SheetBox->value();
    m.HeaderRows = HeaderBox->value();
    return m;
}

void TPriceMappingDialog::Remember() const {
    if (FRemembered.isEmpty())
        return;
    QSettings stored(FRemembered, QSettings::IniFormat);
    // The key is built from the titles as in LoadRows, so a later file with the same first row
    // finds this mapping.
    const QString key = QStringLiteral("layouts/") + TPriceMapping::LayoutKey(FTitles);
    stored.setValue(key + QStringLiteral("/map"), Mapping().Text());
    stored.setValue(key + QStringLiteral("/header-rows"), HeaderBox->value());
}
