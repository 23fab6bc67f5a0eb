/*
 * Maps a paged table view onto Qt's item model. FRows is the number of rows the grid may show:
 * fetchMore grows it as the view reads blocks, and it is reset whenever the view is refreshed,
 * written or reopened elsewhere. GoLast reads the view's last block ahead of the rows in between
 * and marks where that block starts in FTailStart. Until CompleteCount learns the whole count,
 * rows from that point are taken from the view's tail, and fetching and editing stop; then the gap
 * is filled in or the overlap removed. Database calls go through Guard, and its result decides how
 * the model recovers.
 */
#include "PagedTableModel.h"

#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "TPagedTable.h"

#include <QDate>
#include <QTimer>

namespace {

bool IsNumberType(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

TPagedTableModel::TPagedTableModel(QObject* parent) : TTableModel(parent) {}

TPagedTableModel::~TPagedTableModel() {
    // Clearing the callback keeps the view from calling into a model that no longer exists.
    if (FTable)
        FTable->OnOpened = nullptr;
}

void TPagedTableModel::SetColumns(const QList<TGridColumn>& columns) {
    beginResetModel();
    FColumns = columns;
    // An empty list means the columns follow the view's fields; MapFields rebuilds them for each
    // new view and each refresh.
    FDefaultColumns = columns.isEmpty();
    MapFields();
    endResetModel();
}

void TPagedTableModel::SetTable(TPagedTable* table) {
    beginResetModel();
    if (FTable)
        FTable->OnOpened = nullptr;
    // A view that is not open is treated as none, so the model shows no rows rather than reading
    // from it.
    FTable = table && table->Active() ? table : nullptr;
    if (FTable)
        // The view read again by someone else (the sales page refreshes the journal): the grid
        // starts over from its first rows.
        FTable->OnOpened = [this] {
            // Refresh already wraps the view's own refresh in a model reset, so a second reset
            // from here, nested inside it, is skipped.
            if (FOwnReset)
                return;
            beginResetModel();
            FRows = FTable->KnownRows();
            FFetchFailed = false;
            FTailStart = -1;
            endResetModel();
        };
    FFetchFailed = false;
    FTailStart = -1;
    FRows = FTable ? FTable->KnownRows() : 0;
    MapFields();
    endResetModel();
}

void TPagedTableModel::MapFields() {
    if (FDefaultColumns) {
        FColumns.clear();
        for (int f = 0; FTable && f < FTable->FieldCount(); ++f) {
            TGridColumn c;
            c.Field = FTable->FieldName(f);
            c.Title = c.Field;
            FColumns << c;
        }
    }
    // Each column maps to its field's index in the view, or to -1 when the view has no such field
    // or there is no view; such a column shows empty cells and cannot be edited.
    FFieldIndex.assign(static_cast<size_t>(FColumns.size()), -1);
    for (int c = 0; FTable && c < FColumns.size(); ++c)
        FFieldIndex[static_cast<size_t>(c)] = FTable->FieldIndex(FColumns[c].Field);
}

bool TPagedTableModel::Refresh() {
    if (!FTable)
        return false;
    beginResetModel();
    FFetchFailed = false;
    FTailStart = -1;
    FOwnReset = true;
    const bool ok = Guard([this] { FTable->Refresh(); });
    FOwnReset = false;
    FRows = ok ? FTable->KnownRows() : 0;
    MapFields();
    endResetModel();
    return ok;
}

void TPagedTableModel::GrowTo(int rows) {
    // Growth is announced as an insertion at the end, so the grid keeps its scroll position and
    // selection; a drop in rows resets the whole model.
    if (rows > FRows) {
        beginInsertRows(QModelIndex(), FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    } else if (rows < FRows) {
        beginResetModel();
        FRows = rows;
        endResetModel();
    }
}

int TPagedTableModel::CountAll() {
    if (!FTable)
        return 0;
    // While the last rows are still uncounted, the pending count is finished now instead of at the
    // event loop's next turn.
    if (FTailStart >= 0) {
        CompleteCount();
        return FRows;
    }
    int count = FRows;
    if (Guard([&] { count = FTable->CountAll(); }))
        GrowTo(count);
    return FRows;
}

int TPagedTableModel::GoLast() {
    if (!FTable)
        return -1;
    // When the view has already read to its end, no tail is needed: the model catches up to all of
    // the view's rows and returns the last one.
    if (FTailStart < 0 && FTable->AtEnd())
        GrowTo(FTable->KnownRows());
    if (FTailStart >= 0 || FTable->AtEnd())
        return FRows - 1;
    int read = 0;
    if (!Guard([&] { read = FTable->ReadTail(); }))
        return FRows - 1;
    if (FTable->AtEnd()) {
        // Fewer rows than a block: all of them are known now.
        GrowTo(FTable->KnownRows());
        return FRows - 1;
    }
    // Marked first: nothing may read on from the rows known while the last ones are put after them.
    FTailStart = FRows;
    // With 200 rows known and a block of 100 read from the tail, FTailStart is 200, rows 200 to
    // 299 show the view's last rows, and FRows becomes 300.
    beginInsertRows(QModelIndex(), FRows, FRows + read - 1);
    FRows += read;
    endInsertRows();
    // A zero-delay timer lets the grid show the last row first; the count runs at the event loop's
    // next turn.
    QTimer::singleShot(0, this, [this] { CompleteCount(); });
    return FRows - 1;
}

void TPagedTableModel::CompleteCount() {
    if (FTailStart < 0 || !FTable)
        return;
    const int start = FTailStart;
    int count = 0;
    // When counting fails, the tail is dropped and the model falls back to the rows read from the
    // start, with fetching stopped until the next refresh.
    if (!Guard([&] { count = FTable->CountAll(); })) {
        beginResetModel();
        FTailStart = -1;
        FRows = FTable->KnownRows();
        FFetchFailed = true;
        endResetModel();
        return;
    }
    // Between the rows read from the start and the last rows: the rows not read, or (when both
    // met) the last rows that were read from the start too.
    const int between = count - FRows;
    // With 300 rows shown, FTailStart 200 and a count of 1000, 700 rows are inserted at row 200
    // and the tail moves to rows 900 to 999. With a count of 250, the tail overlapped the start by
    // 50 rows, so rows 200 to 249 are removed.
    if (between > 0) {
        beginInsertRows(QModelIndex(), start, start + between - 1);
        // FTailStart is cleared before endInsertRows, so the grid, reacting to the change, reads
        // every row by its number in the view.
        FTailStart = -1;
        FRows = count;
        endInsertRows();
    } else if (between < 0) {
        beginRemoveRows(QModelIndex(), start, start - between - 1);
        FTailStart = -1;
        FRows = count;
        endRemoveRows();
    } else {
        FTailStart = -1;
    }
}

bool TPagedTableModel::DeleteRow(int row) {
    if (!FTable || row < 0 || row >= FRows)
        return false;
    beginResetModel();
    FTailStart = -1;
    const bool ok = Guard([&] { FTable->DeleteRow(row); });
    FRows = FTable->KnownRows();
    endResetModel();
    // The rows up to the one deleted are known again, so the cursor can stay where it was.
    while (ok && FRows < row && canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    return ok;
}

bool TPagedTableModel::InsertRow() {
    if (!FTable)
        return false;
    beginResetModel();
    FTailStart = -1;
    const bool ok = Guard([&] { FTable->InsertDefaultRow(); });
    FRows = FTable->KnownRows();
    endResetModel();
    return ok;
}

QVariant TPagedTableModel::Value(int row, int column) const {
    if (!FTable || row < 0 || row >= FRows || column < 0 || column >= FColumns.size())
        return QVariant();
    return ValueOf(row, FFieldIndex[static_cast<size_t>(column)]);
}

QVariant TPagedTableModel::FieldValue(int row, const QString& field) const {
    if (!FTable || row < 0 || row >= FRows)
        return QVariant();
    return ValueOf(row, FTable->FieldIndex(field));
}

QVariant TPagedTableModel::ValueOf(int row, int field) const {
    if (field < 0)
        return QVariant();
    // Rows from FTailStart on belong to the tail and are read by their place in the last block:
    // with FTailStart 200, row 205 is the tail's sixth row.
    if (FTailStart >= 0 && row >= FTailStart)
        return FTable->TailValue(row - FTailStart, field);
    try {
        return FTable->Value(row, field);
    } catch (const EDatabaseError&) {
        // A read failing while the grid paints shows an empty cell; the next refresh reports it.
        return QVariant();
    }
}

QString TPagedTableModel::DisplayText(int column, const QVariant& value) const {
    if (value.isNull())
        return QString();
    const TGridColumn& c = FColumns[column];
    if (!c.PickList.isEmpty())
        return c.PickText(value);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(ShortDateDisplayFormat());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

int TPagedTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TPagedTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TPagedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.column(), Value(index.row(), index.column()));
    case Qt::EditRole:
        return Value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const int field = FFieldIndex[static_cast<size_t>(index.column())];
        // Number fields align right so their digits line up down the column; a column with no
        // field aligns left.
        const bool number = field >= 0 && IsNumberType(FTable->FieldType(field).id());
        return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant TPagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical || section < 0 || section >= FColumns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return FColumns[section].Title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

Qt::ItemFlags TPagedTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The last rows read ahead of the count are only looked at until their rows are numbered.
    if (FEditable && FTailStart < 0 && FFieldIndex[static_cast<size_t>(index.column())] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TPagedTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!FEditable || !FTable || role != Qt::EditRole || !index.isValid())
        return false;
    const int field = FFieldIndex[static_cast<size_t>(index.column())];
    if (field < 0)
        return false;
    const QVariant old = FTable->Value(index.row(), field);
    // A value is written only when it differs in text or in nullness, and an empty new text counts
    // as null, so leaving an empty cell empty writes nothing.
    if (old.toString() == value.toString() && old.isNull() == (value.isNull() || value.toString().isEmpty()))
        return false;
    // An emptied cell stores NULL; the database converts the text to the column's type.
    const QVariant stored = value.toString().isEmpty() ? QVariant() : value;
    if (!Guard([&] { FTable->UpdateValue(index.row(), field, stored); }))
        return false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

bool TPagedTableModel::canFetchMore(const QModelIndex& parent) const {
    // Rows are not read between the first and the last ones until they are counted.
    return !parent.isValid() && FTable && FTable->Active() && !FTable->AtEnd() && !FFetchFailed && FTailStart < 0;
}

void TPagedTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    if (Guard([this] { FTable->FetchMore(); }))
        GrowTo(FTable->KnownRows());
    else
        FFetchFailed = true;
}

QString TPagedTableModel::FieldOf(int column) const {
    return column >= 0 && column < FColumns.size() ? FColumns[column].Field : QString();
}
