/*
 * Table model of per-article results: code, result, error text, and a field name read from the
 * error text. Append adds rows one at a time with insert signals, Recreate empties the table
 * inside a model reset, and SortByCode reorders rows between layout signals, so attached views
 * stay in step. The table is flat: any valid parent has no rows or columns.
 */
#include "ArtResultTable.h"

#include <QRegularExpression>
#include <iterator>

#include <QFont>
#include <algorithm>

TArtResultTable::TArtResultTable(QObject* parent) : QAbstractTableModel(parent) {}

void TArtResultTable::Recreate() {
    beginResetModel();
    FRows.clear();
    endResetModel();
}

// The new row always goes at the end. Its error text is cut to ErrtextSize after copying, so the
// stored text never exceeds that length.
void TArtResultTable::Append(const TArtResultRow& row) {
    const int at = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), at, at);
    FRows.append(row);
    FRows.last().Errtext.truncate(ErrtextSize);
    endInsertRows();
}

QString TArtResultTable::FieldName(const QString& Errtext) {
    // The fields of an article write, in the order the register numbers them after the command letter.
    static const char* const names[] = {"",           "Код",          "Налог",        "Отдел",
                                        "Группа",     "Тип цены",     "Цена",         "Режим количества",
                                        "Остаток",    "Штрихкод 1",   "Штрихкод 2",   "Штрихкод 3",
                                        "Штрихкод 4", "Наименование", "Связанный код"};
    // The pattern needs exactly two digits at the end of the trimmed text. "поля: 06" gives 6,
    // which is "Цена". "поля: 6" does not match, and "поля: 00" or "поля: 15" fall outside 1–14,
    // so both give an empty name.
    static const QRegularExpression numbered(QStringLiteral("поля: (\\d{2})$"));
    const QRegularExpressionMatch m = numbered.match(Errtext.trimmed());
    if (!m.hasMatch())
        return QString();
    const int field = m.captured(1).toInt();
    return field > 0 && field < int(std::size(names)) ? QString::fromUtf8(names[field]) : QString();
}

// stable_sort keeps rows with equal codes in their append order. Rows only move, so layout signals
// are used rather than a reset.
void TArtResultTable::SortByCode() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::stable_sort(FRows.begin(), FRows.end(),
                     [](const TArtResultRow& a, const TArtResultRow& b) { return a.Code < b.Code; });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TArtResultTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TArtResultTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TArtResultTable::data(const QModelIndex& index, int role) const {
    // An index from another model is refused before FRows is indexed.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const TArtResultRow& r = FRows[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case colCode:
            return r.Code;
        case colResult:
            return r.Result;
        case colField:
            return FieldName(r.Errtext);
        default:
            return r.Errtext;
        }
    }
    // Columns from colErrtext onward are left-aligned; the ones before it are right-aligned.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(index.column() >= colErrtext ? Qt::AlignLeft : Qt::AlignRight) |
                                   Qt::AlignVCenter);
    return QVariant();
}

QVariant TArtResultTable::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal headers within ColumnCount are answered, and the bounds are checked before
    // titles is indexed.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole) {
        static const char* const titles[] = {"Код", "Результат", "Ошибка", "Поле"};
        return QString::fromUtf8(titles[section]);
    }
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QVariant();
}
