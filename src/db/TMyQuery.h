// A statement on a TMyDB, run in a transaction of its own; values from outside go in as parameters.
#pragma once

#include "DbOptions.h"
#include "TDataSetBase.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <memory>

class TMyDB;

class TMyQuery {
public:
    explicit TMyQuery(TMyDB* ADB);
    virtual ~TMyQuery();
    TMyQuery(const TMyQuery&) = delete;
    TMyQuery& operator=(const TMyQuery&) = delete;

    // Runs SQL with the parameters set; a select opens its result. A statement run again with the
    // same text reuses its prepared form.
    void Execute();
    void ExecQuery() { Execute(); }
    // SQL := S, parameters := Values ("?" in order), Execute; returns 0.
    qint32 ExecuteSQL(const QString& S, const QVariantList& Values = {});
    // Commits the statement's transaction if it is active, then closes the result.
    void Close();
    void Next() { FQuery->Next(); }
    // Next, then nullptr at the end of the result, else this object.
    TMyQuery* NextEx();
    bool Eof() const { return FQuery->Eof(); }
    TMyField& FieldByName(const QString& FieldName) { return FQuery->FieldByName(FieldName); }
    qint64 FieldByNameAsInt64(const QString& FieldName) { return FieldByName(FieldName).AsInt64(); }
    quint32 FieldByNameAsLong(const QString& FieldName) {
        return static_cast<quint32>(FieldByName(FieldName).AsInt64());
    }

    // Parameters: ":NAME" in the text, or "?" by position.
    void SetParam(const QString& Name, const QVariant& Value) { FQuery->SetParam(Name, Value); }
    void SetParams(const QVariantList& Values) { FQuery->SetParams(Values); }
    void ClearParams() { FQuery->ClearParams(); }
    // Rows touched by the last statement that was not a select.
    int RowsAffected() const { return FQuery->RowsAffected(); }

    bool Open() const { return FQuery->Active(); }
    QStringList& SQL() { return FQuery->SQL; }
    quint32 RecordCount() const { return static_cast<quint32>(FQuery->RecordCount()); }
    TMyDBOptions Options() const { return FDBOptions; }
    void SetOptions(TMyDBOptions Value) { FDBOptions = Value; }
    TDataSetBase* QueryObject() const { return FQuery.get(); }
    TTransactionContext* Transaction() const { return FQuery->Transaction(); }
    TTransactionContext* UpdateTransaction() const { return FQuery->UpdateTransaction(); }
    QSqlDatabase CoreDatabase() const;
    const QStringList& TransactionParams() const { return FTransactionParams; }
    void SetTransactionParams(const QStringList& Value);
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value);
    TMyDB* Database() const { return FDB; }
    QString Description() const;

private:
    TMyDB* FDB;
    std::unique_ptr<TDataSetBase> FQuery;
    QStringList FTransactionParams;
    TMyDBOptions FDBOptions;
    bool FAutoCommit = false;
};
