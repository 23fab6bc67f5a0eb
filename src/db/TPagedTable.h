// A view of a table too large to hold in memory (a year of the register's journal): rows are read
// a block at a time, in a fixed order, as they are asked for, and only a bounded number of blocks
// is kept. The last rows are read by the order turned round, without counting the rows before
// them; the total is counted only when someone needs it.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QSqlQuery;
class TMyDB;
class TTransactionContext;

// What a paged view selects: "SELECT Columns FROM From [WHERE Where] ORDER BY Order". Every text is
// written by the program; outside values go into Values, bound to the "?" marks of From and Where
// in the order they appear.
// The order must identify a row, so that each block continues where the one before it ended.
struct TPagedSelect {
    QString Columns = QStringLiteral("*");
    QString From;
    QString Where;
    QVariantList Values;
    QStringList Order;
};

class TPagedTable {
public:
    static constexpr int DefaultBlockSize = 100;
    static constexpr int DefaultMaxBlocks = 40;

    // Table: the table the view shows and writes; its rows are found again by KeyFields.
    TPagedTable(TMyDB* DB, const QString& Table, const QStringList& KeyFields = {});
    ~TPagedTable();
    TPagedTable(const TPagedTable&) = delete;
    TPagedTable& operator=(const TPagedTable&) = delete;

    TMyDB* DB() const { return FDB; }
    const QString& TableName() const { return FTable; }
    const QStringList& KeyFields() const { return FKeyFields; }
    // A new select takes effect at the next Open or Refresh.
    void SetSelect(const TPagedSelect& Select) { FSelect = Select; }
    const TPagedSelect& Select() const { return FSelect; }
    void SetBlockSize(int Rows) { FBlockSize = Rows > 0 ? Rows : 1; }
    int BlockSize() const { return FBlockSize; }
    // Blocks kept in memory; older ones are read again when needed.
    void SetMaxBlocks(int Blocks) { FMaxBlocks = Blocks > 1 ? Blocks : 2; }

    // Reads the first block. Database errors raise EDatabaseError.
    void Open();
    void Close();
    // Forgets every row read and opens again, with the select as it is now.
    void Refresh();
    bool Active() const { return FActive; }

    int FieldCount() const { return static_cast<int>(FFieldNames.size()); }
    const QString& FieldName(int Field) const { return FFieldNames[static_cast<size_t>(Field)]; }
    QMetaType FieldType(int Field) const { return FFieldTypes[static_cast<size_t>(Field)]; }
    // -1 when no field has the name (letter case ignored).
    int FieldIndex(const QString& Name) const;

    // Rows known to exist: those read from the start so far, or all of them once the end was met
    // or the rows were counted.
    int KnownRows() const { return FKnownRows; }
    // True when KnownRows is the number of rows of the select.
    bool AtEnd() const { return FAtEnd; }
    bool IsEmpty() const { return FAtEnd && FKnownRows == 0; }
    // Reads the block after the known rows; false when there was none.
    bool FetchMore();
    // Counts the rows of the select (a query of its own) and returns the count; AtEnd afterwards.
    // The last rows read by ReadTail keep their place at the end.
    int CountAll();

    // Reads the last block of rows by the order turned round (each order item descending where it
    // was ascending and the other way round): as quick as the first block, however many rows come
    // before. Their number is unknown until CountAll; until then they are TailValue's. The number
    // of rows read; a select with fewer rows than a block is then wholly known (AtEnd).
    int ReadTail();
    int TailRows() const { return static_cast<int>(FTail.size()); }
    // A value of the I-th of the last rows read (0: the first of them); null beyond them.
    QVariant TailValue(int I, int Field) const;

    // The value of a field in a row; the row's block is read when it is not in memory. Null for a
    // row beyond the end.
    QVariant Value(int Row, int Field);

    // Writes one value of a row of the table, found by its key fields, and reads its block again.
    void UpdateValue(int Row, int Field, const QVariant& Value);
    // Deletes a row of the table, found by its key fields; the rows are read again.
    void DeleteRow(int Row);
    // Adds a row with the table's defaults (its key from the table's own generator); the rows are
    // read again.
    void InsertDefaultRow();

    // Called after every Open (also through Refresh), so that whatever shows the view can follow
    // when someone else reads it again.
    std::function<void()> OnOpened;

    // Diagnostics for tests and benchmarks: rows read from the database since Open, rows in memory.
    qint64 RowsRead() const { return FRowsRead; }
    int RowsInMemory() const;

private:
    using TRow = std::vector<QVariant>;
    using TBlock = std::vector<TRow>;

    // Reads block number Index; returns its rows (fewer than a block at the end).
    TBlock ReadBlock(int Index);
    // The rows of a select of the view's columns with its values.
    TBlock ReadRows(const QString& Text);
    // Runs a select in a short transaction of its own and hands each row to Take.
    // Runs Text with Values in a transaction of its own; Take (when given) reads the result. A
    // failure raises EDatabaseError with Failure, its %1 the table and %2 the database.
    void RunStatement(const QString& Text, const QVariantList& Values, const QString& Failure,
                      const std::function<void(QSqlQuery&)>& Take);
    void RunSelect(const QString& Text, const QVariantList& Values, const std::function<void(const QSqlQuery&)>& Take);
    void RunWrite(const QString& Text, const QVariantList& Values);
    const TBlock& Block(int Index);
    void Keep(int Index, TBlock Rows);
    QString WhereClause() const;
    QString KeyCondition(int Row, QVariantList& Values);
    void Forget();
    void RequireKey() const;

    TMyDB* FDB;
    QString FTable;
    QStringList FKeyFields;
    TPagedSelect FSelect;
    std::unique_ptr<TTransactionContext> FTransaction;
    int FBlockSize = DefaultBlockSize;
    int FMaxBlocks = DefaultMaxBlocks;
    bool FActive = false;
    bool FAtEnd = false;
    int FKnownRows = 0;
    qint64 FRowsRead = 0;
    std::vector<QString> FFieldNames;
    std::vector<QMetaType> FFieldTypes;
    std::map<int, TBlock> FBlocks;
    // The last rows of the select in its order, read by ReadTail; once the rows are counted they
    // stand at the end, from row FKnownRows - FTail.size().
    TBlock FTail;
    std::list<int> FRecent; // block numbers, most recently used first
};
