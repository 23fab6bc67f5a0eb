// The view component under TMyTable and TMyQuery: runs its statement in its own transactions,
// holds the fetched rows, navigates and edits them, and writes edits back through parameters.
#pragma once

#include "TMyField.h"
#include "TTransactionContext.h"

#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TMyDB;

enum class TDataSetState { dsInactive, dsBrowse, dsInsert, dsEdit };

class TDataSetBase {
public:
    explicit TDataSetBase(TMyDB* DB);
    ~TDataSetBase();
    TDataSetBase(const TDataSetBase&) = delete;
    TDataSetBase& operator=(const TDataSetBase&) = delete;

    TMyDB* Connection() const { return FDB; }
    TTransactionContext* Transaction() const { return FTransaction.get(); }
    TTransactionContext* UpdateTransaction() const { return FUpdateTransaction.get(); }

    // Provider options by name ("GeneratorMode", "KeyGenerator", "AutoCommit", "Params", "FetchAll").
    QMap<QString, QString>& SpecificOptions() { return FOptions; }
    QString SpecificOption(const QString& Name) const { return FOptions.value(Name); }

    // The select statement (or, for a statement object, any statement) and the write statements.
    // Write statements name their values as :FIELD and the old values as :OLD_FIELD; when they are
    // empty and a table name is set, the view writes with statements of its own.
    QStringList SQL, InsertSQL, UpdateSQL, DeleteSQL, RefreshSQL;
    QString TableName() const { return FTableName; }
    void SetTableName(const QString& Value) { FTableName = Value; }
    QString KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value) { FKeyFields = Value; }
    // Set by a view whose table name or statements say it may not write.
    bool ReadOnly = false;

    // Parameters of the statement: by name (":NAME" in the text) or by position ("?").
    void SetParam(const QString& Name, const QVariant& Value) { FNamedParams.insert(Name, Value); }
    void SetParams(const QVariantList& Values) { FPositionalParams = Values; }
    void ClearParams();

    // Filter conditions joined with AND into the select when the view is opened. Values are
    // bound as parameters ("?" in Text, in order).
    void AddCondition(const QString& Text, const QVariantList& Values = {});
    void ClearConditions();

    void Open();
    // Runs SQL; a select opens its result, anything else reports the rows it touched.
    void Execute();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }
    int RowsAffected() const;

    // Navigation over the fetched rows.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRows.empty(); }
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    int RecNo() const { return FRecNo; }

    // A select's result handed from one view to another, whatever connection and thread read it:
    // an operation's worker reads what the window's view shows next, and the window only takes
    // the rows over instead of reading them itself.
    struct TResult {
        struct TColumn {
            QString Name;
            QMetaType Type;
            int Size = 0;
            bool Required = false;
        };
        std::vector<TColumn> Columns;
        std::vector<std::vector<QVariant>> Rows;
    };
    // The select that Open runs, with its values, for a view on another connection.
    struct TSelect {
        QString Text;
        QVariantList Values;
        QVariantMap Named;
    };
    TSelect SelectStatement() const;
    // Makes S the view's select (without conditions of its own); it is run at the next Open.
    void SetSelect(const TSelect& S);
    // The rows of the open view, moved out; the view is closed afterwards.
    TResult TakeResult();
    // Opens the view with Result instead of running its select; an open view is read again this
    // way as by Refresh, its cursor keeping its row number.
    void OpenWith(TResult Result);

    // Editing: the new or changed row is written by Post in the update transaction.
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TMyField& Fields(int Index);
    TMyField* FindField(const QString& Name);
    TMyField& FieldByName(const QString& Name);

    QVariant FieldValue(int Index) const;
    // A fetched row's stored value without moving the cursor; null outside the rows or fields.
    QVariant RowValue(int Row, int Field) const;
    // The index of a field by name (any case); -1 when there is none.
    int FieldIndex(const QString& Name) const;
    void SetFieldValue(int Index, const QVariant& Value);

    // Effective automatic commit: the connection's, unless the view's "AutoCommit" option says "False".
    bool AutoCommit() const;

private:
    struct TCondition {
        QString Text;
        QVariantList Values;
    };

    static bool IsSelectText(const QString& Text);
    QString SelectText(QVariantList& Values) const;
    void Run(TTransactionContext* T, const QString& Text, const QVariantList& Values, bool Prepared);
    void LoadResult(QSqlQuery& Q);
    void BeginStatement(TTransactionContext* T);
    void CheckBrowse();
    void CheckActive() const;
    void CheckWritable() const;
    void FillKeyFromGenerator(const QString& Mode);
    QStringList KeyList() const;
    void WriteInsert();
    void WriteUpdate();
    void WriteDelete();
    // OneRow: the statement must touch exactly one row (unless the "StrictUpdate" option is "False").
    void RunWrite(const QString& Text, const QVariantList& Values, bool OneRow);
    void RunWriteStatement(const QString& Template, const std::vector<QVariant>& NewRow,
                           const std::vector<QVariant>& OldRow);
    QString Where(const std::vector<QVariant>& Row, QVariantList& Values) const;
    void SetPosition(int RecNo);
    [[noreturn]] void Fail(const QString& Text, const QString& Detail) const;
    [[noreturn]] void FailWrite(QSqlQuery& Q, TTransactionContext* T, bool StartedHere);

    TMyDB* FDB;
    std::unique_ptr<TTransactionContext> FTransaction;
    std::unique_ptr<TTransactionContext> FUpdateTransaction;
    std::unique_ptr<QSqlQuery> FQuery; // prepared statement, kept for repeated runs
    QString FPreparedText;
    unsigned FPreparedEpoch = 0;
    TTransactionContext* FPreparedOn = nullptr;

    QMap<QString, QString> FOptions;
    QString FTableName;
    QString FKeyFields = QStringLiteral("ID");
    std::vector<TCondition> FConditions;
    QVariantMap FNamedParams;
    QVariantList FPositionalParams;

    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<TMyField> FFields;
    std::vector<std::vector<QVariant>> FRows;
    std::vector<QVariant> FBuffer; // the row being inserted or edited
    int FRecNo = -1;
    bool FEof = true;
    bool FBof = true;
    int FRowsAffected = 0;
};

// Sets one provider option of a view; a value that is blank after trimming removes the option.
void SetSpecificOption(TDataSetBase& View, const QString& Name, const QString& Value);
