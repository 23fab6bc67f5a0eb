/*
 * Presents a TMyTable as a Qt table model, with columns from a TGridColumn list mapped to field
 * indexes by MapFields. Reload caches every record in FRows, each holding all field values, and
 * the view reads from that cache. The one row in edit is read live from the dataset, and a row
 * being inserted is only the extra row counted while FInserting is set. Edit and Delete walk the
 * dataset cursor to the row and run the table call under Guard. Typed values pass ToFieldValue, go
 * into the field buffer through setData and reach FRows when Post reads the record back.
 */
#include "DataSetModel.h"

#include "SlotGuard.h"

#include "DbOptions.h"
#include "TDataSetBase.h"
#include "TMyTable.h"
#include "UserText.h"

#include <QFont>
#include <QLocale>

namespace {

// Numbers are typed with "." as in the rest of the program; a "," is taken as the same.
double ParseNumber(QString text, bool* ok) {
    // Example: "3,5" becomes "3.5" and parses as 3.5 in the C locale, whatever the system locale
    // is.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return QLocale::c().toDouble(text, ok);
}

} // namespace

TDataSetModel::TDataSetModel(QObject* parent) : TTableModel(parent) {}

// A reset is needed because the column count changes; MapFields rebuilds FFieldIndex with one
// entry per column, which Value, flags and setData index directly.
void TDataSetModel::SetColumns(const QList<TGridColumn>& columns) {
    beginResetModel();
    FColumns = columns;
    MapFields();
    endResetModel();
}

// Compares without regard to case; the first matching column wins, and -1 means none.
int TDataSetModel::ColumnOfField(const QString& field) const {
    for (int c = 0; c < FColumns.size(); ++c)
        if (FColumns[c].Field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TDataSetModel::SetTable(TMyTable* table) {
    FTable = table;
    Reload();
}

// The cache and edit state are replaced inside one model reset, so the view never sees half-read
// rows; EditStateChanged is emitted every time because a row in edit may have been dropped.
void TDataSetModel::Reload() {
    beginResetModel();
    FRows.clear();
    FEditRow = -1;
    FInserting = false;
    // The error is shown once the view has its (empty) rows again.
    const QString error = GuardModelStep([this] {
        MapFields();
        ReadRows();
    });
    if (!error.isEmpty())
        FRows.clear();
    endResetModel();
    if (!error.isEmpty())
        ReportError(error);
    emit EditStateChanged();
}

void TDataSetModel::MapFields() {
    // -1 marks a column whose field the table lacks, or every column while the table is closed;
    // such cells show nothing and cannot be edited.
    FFieldIndex.assign(static_cast<size_t>(FColumns.size()), -1);
    if (!FTable || !FTable->Active())
        return;
    for (int c = 0; c < FColumns.size(); ++c)
        if (TMyField* f = FTable->FindField(FColumns[c].Field))
            FFieldIndex[static_cast<size_t>(c)] = f->Index();
}

void TDataSetModel::ReadRows() {
    if (!FTable || !FTable->Active())
        return;
    TDataSetBase* d = FTable->TableObject();
    // A dataset left in another state is cancelled before the walk, so only stored records are
    // read.
    if (d->State() != TDataSetState::dsBrowse)
        d->Cancel();
    const int n = d->FieldCount();
    FRows.reserve(static_cast<size_t>(d->RecordCount()));
    // Each cached row holds all n fields in field order, not column order; Value finds a column's
    // slot through FFieldIndex.
    for (d->First(); !d->Eof(); d->Next()) {
        std::vector<QVariant> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = d->FieldValue(i);
        FRows.push_back(std::move(row));
    }
}

// Walks from the first record, so the cost grows with row; this relies on FRows keeping the
// dataset's order, and the walk stops early at Eof.
void TDataSetModel::MoveTo(int row) {
    TDataSetBase* d = FTable->TableObject();
    d->First();
    for (int i = 0; i < row && !d->Eof(); ++i)
        d->Next();
}

void TDataSetModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // The vertical header is refreshed too, since it shows the row's "I" or "*" mark.
    emit headerDataChanged(Qt::Vertical, row, row);
}

bool TDataSetModel::Edit(int row) {
    if (!FTable || !FTable->Active() || row < 0 || row >= rowCount())
        return false;
    // Asking again for the row already in edit succeeds without touching the dataset.
    if (row == FEditRow)
        return true;
    // A pending row elsewhere must be written first; if that fails, the new edit does not start.
    if (!PostPending())
        return false;
    if (!Guard([&] {
            MoveTo(row);
            FTable->Edit();
        }))
        return false;
    // From here Value reads this row from the dataset's buffer, so typed values show before they
    // are posted.
    FEditRow = row;
    RowChanged(row);
    emit EditStateChanged();
    return true;
}

bool TDataSetModel::Insert() {
    if (!FTable || !FTable->Active() || !PostPending())
        return false;
    // OnNewRecord may fill in starting values; if it or the insert fails, the table is cancelled
    // so it leaves insert.
    if (!Guard([this] {
            FTable->Insert();
            if (OnNewRecord)
                OnNewRecord(*FTable);
        })) {
        FTable->Cancel();
        return false;
    }
    // The new row goes after all cached rows; rowCount counts it through FInserting, but it has no
    // slot in FRows until Post.
    const int row = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), row, row);
    FEditRow = row;
    FInserting = true;
    endInsertRows();
    emit EditStateChanged();
    return true;
}

bool TDataSetModel::Post() {
    if (FEditRow < 0)
        return true;
    TDataSetBase* d = FTable->TableObject();
    if (CheckRow) {
        // A non-empty text from CheckRow refuses the row: it is reported, and the row stays in
        // edit for correction.
        if (const QString refusal = CheckRow(*FTable); !refusal.isEmpty()) {
            ReportError(refusal);
            return false;
        }
    }
    if (!Guard([d] { d->Post(); }))
        return false;
    // The cursor stays on the row written; read it back as stored.
    std::vector<QVariant> stored(static_cast<size_t>(d->FieldCount()));
    for (int i = 0; i < d->FieldCount(); ++i)
        stored[static_cast<size_t>(i)] = d->FieldValue(i);
    const int row = FEditRow;
    // For an inserted row, push_back fills the slot that rowCount already counted, so the row
    // count does not change.
    if (FInserting)
        FRows.push_back(std::move(stored));
    else
        FRows[static_cast<size_t>(row)] = std::move(stored);
    FEditRow = -1;
    FInserting = false;
    RowChanged(row);
    emit EditStateChanged();
    return true;
}

void TDataSetModel::Cancel() {
    if (FEditRow < 0)
        return;
    const int row = FEditRow;
    FTable->Cancel();
    // Out of edit before the view hears of the removal: moving its cursor off the row must not
    // post it.
    FEditRow = -1;
    // An inserted row has no slot in FRows and is removed from the view; an edited row shows its
    // cached values again.
    if (FInserting) {
        beginRemoveRows(QModelIndex(), row, row);
        FInserting = false;
        endRemoveRows();
    } else {
        RowChanged(row);
    }
    emit EditStateChanged();
}

bool TDataSetModel::Delete(int row) {
    if (!FTable || !FTable->Active() || row < 0 || row >= rowCount())
        return false;
    // Deleting the row being inserted only discards it, since nothing was stored.
    if (FInserting && row == FEditRow) {
        Cancel();
        return true;
    }
    // Unposted edits to the row being deleted are dropped first.
    if (row == FEditRow)
        Cancel();
    if (!PostPending())
        return false;
    if (!Guard([&] {
            MoveTo(row);
            FTable->Delete();
        }))
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
    return true;
}

// Any row in edit is posted before reading; if that or Read fails, nothing is reloaded and the
// cache stays as it was.
bool TDataSetModel::ReadAgain(const std::function<void()>& Read) {
    if (!FTable || !PostPending())
        return false;
    if (!Guard(Read))
        return false;
    Reload();
    return true;
}

bool TDataSetModel::Refresh() {
    return ReadAgain([this] {
        if (FTable->Active())
            FTable->Refresh();
        else
            FTable->Open();
    });
}

bool TDataSetModel::RefreshWith(TDataSetBase::TResult Rows) {
    // Rows is captured by reference and moved inside the lambda, which ReadAgain runs before
    // RefreshWith returns.
    return ReadAgain([&] { FTable->OpenWith(std::move(Rows)); });
}

QVariant TDataSetModel::Value(int row, int column) const {
    if (column < 0 || column >= FColumns.size() || row < 0 || row >= rowCount())
        return QVariant();
    const int field = FFieldIndex[static_cast<size_t>(column)];
    if (field < 0)
        return QVariant();
    // The row in edit comes from the dataset's current record, where Edit or Insert left the
    // cursor.
    if (row == FEditRow)
        return FTable->TableObject()->FieldValue(field);
    if (row >= static_cast<int>(FRows.size()))
        return QVariant();
    return FRows[static_cast<size_t>(row)][static_cast<size_t>(field)];
}

// The field is found by name in the dataset, so fields without a column can be read too.
QVariant TDataSetModel::FieldValue(int row, const QString& field) const {
    if (!FTable || !FTable->Active() || row < 0 || row >= rowCount())
        return QVariant();
    const int index = FTable->TableObject()->FieldIndex(field);
    if (index < 0)
        return QVariant();
    if (row == FEditRow)
        return FTable->TableObject()->FieldValue(index);
    if (row >= static_cast<int>(FRows.size()))
        return QVariant();
    return FRows[static_cast<size_t>(row)][static_cast<size_t>(index)];
}

QString TDataSetModel::DisplayText(int column, const QVariant& value) const {
    if (value.isNull())
        return QString();
    const TGridColumn& c = FColumns[column];
    // Example: with NoneText "0", a stored " 0 " trims to "0" and shows as empty.
    if (!c.NoneText.isEmpty() && value.toString().trimmed() == c.NoneText)
        return QString();
    if (!c.PickList.isEmpty())
        return c.PickText(value);
    // Example: 2.5 with Decimals 2 shows "2.50"; with Decimals below 0, 0.1 + 0.2 shows "0.3",
    // since 15 significant digits hide the binary rounding.
    if (IsFloatType(value.typeId()))
        return c.Decimals >= 0 ? QString::number(value.toDouble(), 'f', c.Decimals)
                               : QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // One more than the cache while a row is being inserted.
    return static_cast<int>(FRows.size()) + (FInserting ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const QVariant value = Value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // EditRole returns the shown text, so an editor opens with what the cell displays rather
        // than the raw value.
        return DisplayText(index.column(), value);
    case Qt::TextAlignmentRole: {
        // Numbers are right-aligned unless a pick list shows them as text.
        const bool number = FColumns[index.column()].PickList.isEmpty() &&
                            (IsIntegerType(value.typeId()) || IsFloatType(value.typeId()));
        return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ToolTipRole:
        // Background and tooltip come per row from the RowRole callback when one is set.
        return RowRole ? RowRole(index.row(), role) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == FEditRow ? (FInserting ? QStringLiteral("*") : QStringLiteral("I")) : QString();
        return QVariant();
    }
    if (section < 0 || section >= FColumns.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return FColumns[section].Title;
    case Qt::TextAlignmentRole: {
        int align = Qt::AlignCenter;
        if (FColumns[section].WrapTitle)
            align |= Qt::TextWordWrap;
        return align;
    }
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only when its column maps to a field of the table.
    if (FTable && FFieldIndex[static_cast<size_t>(index.column())] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::ToFieldValue(int column, const QVariant& input, QVariant& value, QString& error) const {
    const TGridColumn& c = FColumns[column];
    const TMyField& field = FTable->GetFields(FFieldIndex[static_cast<size_t>(column)]);
    const int type = field.DataType().id();
    // NULL input stores NULL for every field type.
    if (input.isNull()) {
        value = QVariant();
        return true;
    }
    const QString text = input.toString();
    if (field.IsText()) {
        // A TAB or another control character would split the value into fields on its way to
        // the register, or end it early in a file: refused as it is typed.
        if (const QString why = ControlCharacterRefusal(text); !why.isEmpty()) {
            error = QStringLiteral("Поле \"%1\": %2").arg(c.Title, why);
            return false;
        }
        // The database counts characters, and one outside the basic plane is one character.
        if (const qsizetype length = text.toUcs4().size(); c.MaxLength > 0 && length > c.MaxLength) {
            error = QStringLiteral("Поле \"%1\": не больше %2 символов, введено %3")
                        .arg(c.Title)
                        .arg(c.MaxLength)
                        .arg(length);
            return false;
        }
        value = text;
        return true;
    }
    // Other types ignore surrounding spaces, and blank input stores NULL.
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        value = QVariant();
        return true;
    }
    // A pick-list entry is converted to the field's type; text that matches no entry is parsed as
    // typed.
    if (!c.PickList.isEmpty()) {
        const QVariant picked = c.PickValue(typed);
        if (picked.isValid()) {
            value = picked;
            value.convert(field.DataType());
            return true;
        }
    }
    bool ok = false;
    if (IsIntegerType(type)) {
        const qlonglong n = QLocale::c().toLongLong(typed, &ok);
        value = n;
        // The number must convert to the field's type and still equal n afterwards, so a
        // conversion that fails or alters it is refused.
        ok = ok && value.convert(field.DataType()) && value.toLongLong() == n;
        if (!ok)
            error = QStringLiteral("\"%1\" - недопустимое целое значение для поля \"%2\"").arg(typed, c.Title);
    } else if (IsFloatType(type)) {
        value = ParseNumber(typed, &ok);
        if (!ok)
            error = QStringLiteral("\"%1\" - недопустимое числовое значение для поля \"%2\"").arg(typed, c.Title);
    } else {
        value = input;
        ok = true;
    }
    // Checked after any successful branch, so "-1" is refused in an integer or a float column
    // alike.
    if (ok && c.NotNegative && value.toDouble() < 0) {
        error = QStringLiteral("Поле \"%1\": значение не может быть меньше 0, введено %2").arg(c.Title, typed);
        ok = false;
    }
    return ok;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || !FTable)
        return false;
    const int field = FFieldIndex[static_cast<size_t>(index.column())];
    if (field < 0)
        return false;
    QVariant stored;
    QString error;
    if (!ToFieldValue(index.column(), value, stored, error)) {
        ReportError(error);
        return false;
    }
    // Example: "abc" over "abc", or NULL over NULL, returns at the first check; "" over NULL
    // returns at the second.
    const QVariant old = Value(index.row(), index.column());
    // An edit that changes nothing writes nothing; NULL and an empty text stay apart, and an
    // empty cell left empty stays NULL.
    if (old.isNull() == stored.isNull() && (old.isNull() || old == stored))
        return true;
    if (old.isNull() && stored.typeId() == QMetaType::QString && stored.toString().isEmpty())
        return true;
    // A cell that shows empty for "nothing" and is left empty keeps its stored form.
    if (DisplayText(index.column(), old).isEmpty() && (stored.isNull() || stored.toString().isEmpty()))
        return true;
    // Puts the row in edit, first posting any other row in edit; the value goes only into the
    // dataset's buffer and is stored when the row is posted.
    if (!Edit(index.row()))
        return false;
    FTable->TableObject()->SetFieldValue(field, stored);
    // The view re-reads the row, now from the buffer, and its header shows the edit mark.
    RowChanged(index.row());
    return true;
}

QString TDataSetModel::FieldOf(int column) const {
    return column >= 0 && column < FColumns.size() ? FColumns[column].Field : QString();
}
