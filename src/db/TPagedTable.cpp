// A table view that reads its rows a block at a time.
#include "TPagedTable.h"

#include "BoundQuery.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"
#include "TTransactionContext.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

// Embedded quotes are doubled: a"b becomes "a""b".
QString Quoted(const QString& Name) {
    QString n = Name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// The table name is stored in upper case and used directly as the FROM of the select.
TPagedTable::TPagedTable(TMyDB* DB, const QString& Table, const QStringList& KeyFields)
    : FDB(DB), FTable(Table.toUpper()), FKeyFields(KeyFields),
      FTransaction(std::make_unique<TTransactionContext>(DB, true)) {
    FSelect.From = FTable;
}

// Close releases the transaction before the transaction object is destroyed.
TPagedTable::~TPagedTable() {
    Close();
    FTransaction.reset();
}

// The match ignores case; -1 means there is no such column.
int TPagedTable::FieldIndex(const QString& Name) const {
    for (size_t i = 0; i < FFieldNames.size(); ++i)
        if (FFieldNames[i].compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Only cached blocks are counted; rows held in FTail are not.
int TPagedTable::RowsInMemory() const {
    int rows = 0;
    for (const auto& [index, block] : FBlocks)
        rows += static_cast<int>(block.size());
    return rows;
}

// The cached rows and what is known of the row count are dropped. Field names and FRowsRead are
// kept.
void TPagedTable::Forget() {
    FBlocks.clear();
    FRecent.clear();
    FTail.clear();
    FKnownRows = 0;
    FAtEnd = false;
}

// FActive is set before FetchMore because FetchMore does nothing on an inactive view. Field names
// are cleared so the first select fills them again. A failed first read closes the view before the
// error passes on, and OnOpened is called only after a successful read.
void TPagedTable::Open() {
    if (FActive)
        return;
    FDB->CheckTableName(FTable);
    Forget();
    FRowsRead = 0;
    FFieldNames.clear();
    FFieldTypes.clear();
    FActive = true;
    try {
        FetchMore();
    } catch (...) {
        Close();
        throw;
    }
    if (OnOpened)
        OnOpened();
}

void TPagedTable::Close() {
    FActive = false;
    Forget();
    FTransaction->Release();
}

// A full close and open, so the cache, field names and first block are all read again.
void TPagedTable::Refresh() {
    Close();
    Open();
}

// WHERE is added only when the condition is not blank.
QString TPagedTable::WhereClause() const {
    return FSelect.Where.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE ") + FSelect.Where;
}

void TPagedTable::RunStatement(const QString& Text, const QVariantList& Values, const QString& Failure,
                               const std::function<void(QSqlQuery&)>& Take) {
    // Each statement runs in a transaction of its own on the view's connection (no attachment of
    // its own, which would cost more than the statement) that ends at once, so the view holds
    // nothing open between reads and always sees what others have committed.
    FTransaction->StartTransaction();
    {
        QSqlQuery q(FTransaction->Connection());
        if (!ExecBound(q, Text, Values)) {
            // The engine message is taken before finish and rollback, which may change lastError.
            // Failure holds %1 for the table and %2 for the location.
            const QString detail = EngineMessage(q.lastError());
            q.finish();
            FTransaction->Rollback();
            throw EDatabaseError(Failure.arg(FTable, FDB->Location()), detail);
        }
        if (Take)
            Take(q);
        q.finish();
    }
    // The query is finished in the inner scope before this commit.
    FTransaction->Commit();
}

void TPagedTable::RunSelect(const QString& Text, const QVariantList& Values,
                            const std::function<void(const QSqlQuery&)>& Take) {
    // Column names and types come from the first result only, while the list is empty. Every
    // fetched row is passed to Take.
    RunStatement(Text, Values, QStringLiteral("Ошибка чтения таблицы %1 (база данных %2)"), [&](QSqlQuery& q) {
        if (FFieldNames.empty()) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                FFieldNames.push_back(rec.field(i).name());
                FFieldTypes.push_back(rec.field(i).metaType());
            }
        }
        while (q.next())
            Take(q);
    });
}

TPagedTable::TBlock TPagedTable::ReadBlock(int Index) {
    // ROWS is 1-based and includes both ends. With a block size of 100, index 0 gives ROWS 1 TO
    // 100 and index 2 gives ROWS 201 TO 300. The ORDER BY keeps the pages stable between reads.
    const qint64 first = static_cast<qint64>(Index) * FBlockSize + 1;
    const qint64 last = first + FBlockSize - 1;
    const QString text = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 ROWS %5 TO %6")
                             .arg(FSelect.Columns, FSelect.From, WhereClause(), FSelect.Order.join(QLatin1String(", ")))
                             .arg(first)
                             .arg(last);
    return ReadRows(text);
}

TPagedTable::TBlock TPagedTable::ReadRows(const QString& Text) {
    TBlock rows;
    rows.reserve(static_cast<size_t>(FBlockSize));
    RunSelect(Text, FSelect.Values, [&rows](const QSqlQuery& q) {
        const int n = q.record().count();
        TRow row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = q.value(i);
        rows.push_back(std::move(row));
    });
    // FRowsRead counts every row fetched, tail reads and rereads of the same block included.
    FRowsRead += static_cast<qint64>(rows.size());
    return rows;
}

// FRecent holds block indexes, the most recent first. Past FMaxBlocks the oldest are dropped. For
// example, with FMaxBlocks 3 and recent [5,4,3], Keep(6) gives [6,5,4,3], and block 3 is erased.
void TPagedTable::Keep(int Index, TBlock Rows) {
    FBlocks[Index] = std::move(Rows);
    FRecent.remove(Index);
    FRecent.push_front(Index);
    while (static_cast<int>(FRecent.size()) > FMaxBlocks) {
        FBlocks.erase(FRecent.back());
        FRecent.pop_back();
    }
}

bool TPagedTable::FetchMore() {
    if (!FActive || FAtEnd)
        return false;
    // The next block follows the rows known so far. With a block size of 100 and FKnownRows 200,
    // index 2 is read; 37 rows coming back give FKnownRows 237 and mark the end. It returns true
    // only when rows came back.
    const int index = FKnownRows / FBlockSize;
    TBlock rows = ReadBlock(index);
    const int count = static_cast<int>(rows.size());
    FKnownRows = index * FBlockSize + count;
    if (count < FBlockSize)
        FAtEnd = true;
    Keep(index, std::move(rows));
    return count > 0;
}

// A count from the server gives the total and marks the end, so FetchMore stops and Value accepts
// any row below the count, reading its block when asked. At the end already, the known count is
// returned without a query.
int TPagedTable::CountAll() {
    if (!FActive)
        return 0;
    if (FAtEnd)
        return FKnownRows;
    int count = 0;
    RunSelect(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(FSelect.From, WhereClause()), FSelect.Values,
              [&count](const QSqlQuery& q) { count = q.value(0).toInt(); });
    FKnownRows = count;
    FAtEnd = true;
    return count;
}

namespace {

// An order item turned round: "ID" -> "ID DESC", "r.BYNUMBER DESC" -> "r.BYNUMBER".
QString Reversed(const QString& Item) {
    const QString t = Item.trimmed();
    if (t.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive))
        return t.left(t.size() - 5).trimmed();
    if (t.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive))
        return t.left(t.size() - 4).trimmed() + QStringLiteral(" DESC");
    // An item with no direction sorts ascending, so it gets DESC.
    return t + QStringLiteral(" DESC");
}

} // namespace

// The last FBlockSize rows are read by turning every order item round and taking the first rows,
// then reversed back into forward order. With a block size of 100 and 250 rows, the select returns
// rows 250 down to 151, and after the reverse they run 151 to 250.
int TPagedTable::ReadTail() {
    if (!FActive)
        return 0;
    if (FAtEnd) {
        FTail.clear();
        return 0;
    }
    QStringList order;
    for (const QString& item : FSelect.Order)
        order << Reversed(item);
    const QString text = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 ROWS 1 TO %5")
                             .arg(FSelect.Columns, FSelect.From, WhereClause(), order.join(QLatin1String(", ")))
                             .arg(FBlockSize);
    TBlock rows = ReadRows(text);
    std::reverse(rows.begin(), rows.end());
    if (static_cast<int>(rows.size()) < FBlockSize) {
        // Every row of the select is here: they are the rows from the first on.
        Forget();
        FKnownRows = static_cast<int>(rows.size());
        FAtEnd = true;
        Keep(0, std::move(rows));
        return FKnownRows;
    }
    // A full block is kept as the tail. Value places it at the end of FKnownRows only once FAtEnd
    // is set, for example by CountAll.
    FTail = std::move(rows);
    return static_cast<int>(FTail.size());
}

QVariant TPagedTable::TailValue(int I, int Field) const {
    // Out-of-range arguments give an invalid QVariant.
    if (I < 0 || I >= static_cast<int>(FTail.size()) || Field < 0 || Field >= FieldCount())
        return QVariant();
    return FTail[static_cast<size_t>(I)][static_cast<size_t>(Field)];
}

// A cached block moves to the front of the recent list. A missing block is read and kept, which
// may push out the oldest other block.
const TPagedTable::TBlock& TPagedTable::Block(int Index) {
    const auto found = FBlocks.find(Index);
    if (found != FBlocks.end()) {
        if (FRecent.front() != Index) {
            FRecent.remove(Index);
            FRecent.push_front(Index);
        }
        return found->second;
    }
    Keep(Index, ReadBlock(Index));
    return FBlocks[Index];
}

QVariant TPagedTable::Value(int Row, int Field) {
    // An inactive view or an out-of-range row or field gives an invalid QVariant.
    if (!FActive || Row < 0 || Row >= FKnownRows || Field < 0 || Field >= FieldCount())
        return QVariant();
    const int tailStart = FKnownRows - static_cast<int>(FTail.size());
    // The tail is used only once the end is known. With 250 rows and 100 in the tail, tailStart is
    // 150, so row 150 is FTail[0].
    if (FAtEnd && !FTail.empty() && Row >= tailStart)
        return FTail[static_cast<size_t>(Row - tailStart)][static_cast<size_t>(Field)];
    // Row 237 with a block size of 100 is entry 37 of block 2.
    const TBlock& block = Block(Row / FBlockSize);
    const auto at = static_cast<size_t>(Row % FBlockSize);
    if (at >= block.size())
        return QVariant(); // rows deleted by others since the count
    return block[at][static_cast<size_t>(Field)];
}

void TPagedTable::RequireKey() const {
    // Without key fields no row can be addressed, so the view is read-only.
    if (FKeyFields.isEmpty())
        throw EDatabaseError(QStringLiteral("Таблица %1 показана только для чтения").arg(FTable));
}

QString TPagedTable::KeyCondition(int Row, QVariantList& Values) {
    RequireKey();
    QStringList parts;
    for (const QString& key : FKeyFields) {
        const int field = FieldIndex(key);
        // Value returns an invalid QVariant for field -1, so a missing key column fails the same
        // check as a NULL key.
        const QVariant v = Value(Row, field);
        if (field < 0 || v.isNull())
            throw EDatabaseError(QStringLiteral("Строка %1 таблицы %2 не найдена").arg(Row + 1).arg(FTable));
        // Key values are appended after any already in Values. For UpdateValue the new value stays
        // first, matching the SET ? that comes before the WHERE ?s.
        parts << Quoted(key.toUpper()) + QStringLiteral(" = ?");
        Values << v;
    }
    return parts.join(QLatin1String(" AND "));
}

void TPagedTable::RunWrite(const QString& Text, const QVariantList& Values) {
    RunStatement(Text, Values, QStringLiteral("Ошибка записи в таблицу %1 (база данных %2)"), {});
}

void TPagedTable::UpdateValue(int Row, int Field, const QVariant& Value) {
    if (Field < 0 || Field >= FieldCount())
        throw EDatabaseError(QStringLiteral("Нет поля с номером %1").arg(Field));
    QVariantList values{Value};
    const QString where = KeyCondition(Row, values);
    // The column name is checked against the schema because it is spliced into the UPDATE.
    FDB->CheckColumnName(FTable, FieldName(Field));
    RunWrite(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(FTable, Quoted(FieldName(Field).toUpper()), where),
             values);
    // Only the changed row's block is dropped, so it is read again on the next access.
    const int index = Row / FBlockSize;
    FBlocks.erase(index);
    FRecent.remove(index);
    // A last row read ahead is read again with its block.
    if (FAtEnd && Row >= FKnownRows - static_cast<int>(FTail.size()))
        FTail.clear();
}

void TPagedTable::DeleteRow(int Row) {
    QVariantList values;
    const QString where = KeyCondition(Row, values);
    RunWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(FTable, where), values);
    // The rows after the deleted one move up, so the whole cache is dropped and reading starts
    // again from the first block; the total must be counted again.
    Forget();
    FetchMore();
}

void TPagedTable::InsertDefaultRow() {
    RequireKey();
    // The new row gets only the column defaults and whatever the database sets on insert. The
    // cache is reset as for a delete, because where the row lands depends on the order.
    RunWrite(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(FTable), {});
    Forget();
    FetchMore();
}
