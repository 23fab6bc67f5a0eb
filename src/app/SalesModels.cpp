/*
 * Table models for the sales page. TSalesTableModel shows each row of the sales tables in the
 * grid's configured columns, formats the numeric fields by a per-column format and tints the rows
 * of one highlighted shift. TZSumModel lists each shift's sum and returns from the same tables.
 * TSalesSumsModel keeps its own grouped rows and adds a bold total row after them.
 * TSalesFooterModel is a single row of bold texts. The two models built on the tables read them on
 * every call, so their Reset must follow any change to the tables, and views then fetch every row
 * again.
 */
#include "SalesModels.h"

#include <QFont>

namespace {

// The number of decimals is the count of '0' characters right after the first point, and the rest
// of the format is appended. For example, "0.00 " gives ToFixed(2) followed by a blank, and "0"
// (no point) gives ToFixed(0) with nothing appended. An empty format falls back to the value's own
// ToString.
QString Formatted(Currency value, const QString& format) {
    if (format.isEmpty())
        return value.ToString();
    const qsizetype point = format.indexOf(u'.');
    int decimals = 0;
    if (point >= 0)
        while (point + 1 + decimals < format.size() && format[point + 1 + decimals] == u'0')
            ++decimals;
    // Text after the digits (a trailing blank) is kept.
    return value.ToFixed(decimals) + format.mid(point < 0 ? format.size() : point + 1 + decimals);
}

// Any field outside the six numeric ones yields a default-constructed Currency.
Currency FieldValue(const TSalesRow& r, TSalesField f) {
    switch (f) {
    case TSalesField::Count:
        return r.Count;
    case TSalesField::Sum:
        return r.Sum;
    case TSalesField::Price:
        return r.Price;
    case TSalesField::RetSum:
        return r.RetSum;
    case TSalesField::RetCount:
        return r.RetCount;
    case TSalesField::RetPrice:
        return r.RetPrice;
    default:
        return {};
    }
}

// These six fields are the ones that Text and the alignment pass through Formatted; every other
// field is shown by SalesFieldText.
bool IsMoney(TSalesField f) {
    return f == TSalesField::Count || f == TSalesField::Sum || f == TSalesField::Price || f == TSalesField::RetSum ||
           f == TSalesField::RetCount || f == TSalesField::RetPrice;
}

} // namespace

TSalesTableModel::TSalesTableModel(const TSalesTables& Tables, QList<TGridColumn> Columns, QObject* parent)
    : TTableModel(parent), FTables(Tables), FColumns(std::move(Columns)) {}

void TSalesTableModel::Reset() {
    beginResetModel();
    endResetModel();
}

// Only the values are repainted, since the row and column counts stay the same. It reports true in
// every case, and with no rows it emits nothing.
bool TSalesTableModel::Refresh() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return true;
}

// An out-of-range column gives an empty field name.
QString TSalesTableModel::FieldOf(int column) const {
    return column >= 0 && column < FColumns.size() ? FColumns[column].Field : QString();
}

int TSalesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTables.Rows().size());
}

int TSalesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

// A column without an entry in FFormats gets an empty format, so its value is shown by
// Currency::ToString.
QString TSalesTableModel::Text(int row, int column) const {
    const TSalesRow& r = FTables.Rows().at(static_cast<size_t>(row));
    const TSalesField f = SalesFieldByName(FColumns[column].Field);
    if (IsMoney(f))
        return Formatted(FieldValue(r, f), FFormats.value(column));
    return SalesFieldText(r, f);
}

int32_t TSalesTableModel::ZetNumOf(int row) const {
    return FTables.Rows().at(static_cast<size_t>(row)).ZetNum;
}

// An unchanged shift returns early, so nothing is repainted. Otherwise only BackgroundRole is
// announced, for all cells, because the old shift's rows lose their tint and the new shift's rows
// gain it.
void TSalesTableModel::SetHighlightedShift(std::optional<int32_t> ZetNum) {
    if (FHighlighted == ZetNum)
        return;
    FHighlighted = ZetNum;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QVariant TSalesTableModel::data(const QModelIndex& index, int role) const {
    // The row check keeps data from reading past the tables when they shrank before Reset was
    // called.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const TSalesField f = SalesFieldByName(FColumns[index.column()].Field);
        return QVariant::fromValue(IsMoney(f) || f == TSalesField::Code || f == TSalesField::ZetNum
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Only rows whose shift number equals the highlighted one are tinted, and with nullopt none
    // are.
    if (role == Qt::BackgroundRole && FHighlighted && ZetNumOf(index.row()) == *FHighlighted)
        return HighlightColor;
    return {};
}

QVariant TSalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers within the configured columns get a title; everything else
    // goes to the base model.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FColumns.size())
        return FColumns[section].Title;
    return TTableModel::headerData(section, orientation, role);
}

TZSumModel::TZSumModel(const TSalesTables& Tables, QObject* parent) : QAbstractTableModel(parent), FTables(Tables) {}

void TZSumModel::Reset() {
    beginResetModel();
    endResetModel();
}

int TZSumModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTables.ZetRows().size());
}

int TZSumModel::columnCount(const QModelIndex& parent) const {
    // Three fixed columns: the shift, the sum and the sum of returns.
    return parent.isValid() ? 0 : 3;
}

QVariant TZSumModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TZSumRow& r = FTables.ZetRows().at(static_cast<size_t>(index.row()));
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            // Each register counts its own shifts: with several, the register's name goes first.
            return r.Register.isEmpty() ? QString::number(r.ZetNum)
                                        : QStringLiteral("%1: %2").arg(r.Register).arg(r.ZetNum);
        case 1:
            // Sums are shown with two decimals.
            return r.Sum.ToFixed(2);
        default:
            return r.RetSum.ToFixed(2);
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TZSumModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // The titles are indexed by column in this order.
        static const char* titles[] = {"Номер смены", "Сумма", "Сумма возвратов"};
        return QString::fromUtf8(titles[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QList<TGridColumn> TSalesSumsModel::Columns(TSalesBy By) {
    // The key column's title is left empty here because it depends on the grouping, and it is set
    // from By below.
    QList<TGridColumn> columns = {MakeGridColumn("Key", "", 190, false),
                                  MakeGridColumn("Receipts", "Чеков", 60, false),
                                  MakeGridColumn("Count", "Продано", 95, false),
                                  MakeGridColumn("Sum", "Сумма", 105, false),
                                  MakeGridColumn("RetCount", "Возвраты", 95, false),
                                  MakeGridColumn("RetSum", "Сумма возвратов", 125, false)};
    columns[0].Title = SalesByTitle(By);
    return columns;
}

void TSalesSumsModel::SetRows(TSalesBy By, std::vector<TSalesSumRow> Rows) {
    beginResetModel();
    FBy = By;
    FRows = std::move(Rows);
    // The total is computed once per SetRows, and its Key is then overwritten with the total
    // caption.
    FTotal = SalesSumTotal(FRows);
    FTotal.Key = QStringLiteral("Итого:");
    endResetModel();
}

int TSalesSumsModel::rowCount(const QModelIndex& parent) const {
    // With no rows there is no total row either; otherwise the total comes last, as one extra row.
    return parent.isValid() || FRows.empty() ? 0 : static_cast<int>(FRows.size()) + 1;
}

int TSalesSumsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QString TSalesSumsModel::FieldOf(int column) const {
    static const char* fields[] = {"Key", "Receipts", "Count", "Sum", "RetCount", "RetSum"};
    return column >= 0 && column < 6 ? QString::fromLatin1(fields[column]) : QString();
}

QVariant TSalesSumsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The row just past the stored rows is the total row.
    const bool total = index.row() == static_cast<int>(FRows.size());
    const TSalesSumRow& r = total ? FTotal : FRows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return r.Key;
        case 1:
            return QString::number(r.Receipts);
        case 2:
            // Counts are shown with three decimals and sums with two, in both the data rows and
            // the total row.
            return r.Count.ToFixed(3);
        case 3:
            return r.Sum.ToFixed(2);
        case 4:
            return r.RetCount.ToFixed(3);
        default:
            return r.RetSum.ToFixed(2);
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    // Only the total row is bold.
    if (role == Qt::FontRole && total) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant TSalesSumsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return section == 0 ? SalesByTitle(FBy) : Columns(FBy)[section].Title;
    return TTableModel::headerData(section, orientation, role);
}

void TSalesFooterModel::SetTexts(const QStringList& Texts) {
    beginResetModel();
    FTexts = Texts;
    endResetModel();
}

int TSalesFooterModel::rowCount(const QModelIndex& parent) const {
    // There is always exactly one row, with one column per text.
    return parent.isValid() ? 0 : 1;
}

int TSalesFooterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTexts.size());
}

QVariant TSalesFooterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return FTexts.value(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role == Qt::FontRole) {
        QFont f(QStringLiteral("Tahoma"), 9);
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant TSalesFooterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // An empty vertical header text keeps the footer row from showing a row number.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}
