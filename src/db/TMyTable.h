// A view of one database table: filter conditions, key generation from the table's generator,
// navigation and editing, reading and writing in two transactions of its own.
#pragma once

#include "DbOptions.h"
#include "TDataSetBase.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <memory>

class TMyDB;

class TMyTable {
public:
    explicit TMyTable(TMyDB* ADB);
    TMyTable(TMyDB* ADB, const QString& ATableName);
    // Takes over a view made elsewhere; such a table has no connection object of its own.
    explicit TMyTable(std::unique_ptr<TDataSetBase> DBObj);
    virtual ~TMyTable();
    TMyTable(const TMyTable&) = delete;
    TMyTable& operator=(const TMyTable&) = delete;

    // Applies the key settings and opens the view.
    void Open();
    // As Open, with rows read elsewhere (TDataSetBase::OpenWith); an open view keeps its cursor's row.
    void OpenWith(TDataSetBase::TResult Result);
    void Close() { FDataSet->Close(); }
    void First() { FDataSet->First(); }
    void Last() { FDataSet->Last(); }
    void Next() { FDataSet->Next(); }
    void Prior() { FDataSet->Prior(); }
    void Insert() { FDataSet->Insert(); }
    void Edit() { FDataSet->Edit(); }
    void Post() { FDataSet->Post(); }
    void Cancel() { FDataSet->Cancel(); }
    void Delete() { FDataSet->Delete(); }
    void Refresh() { FDataSet->Refresh(); }
    bool Eof() const { return FDataSet->Eof(); }
    TMyField& FieldByName(const QString& FieldName) { return FDataSet->FieldByName(FieldName); }
    TMyField* FindField(const QString& FieldName) { return FDataSet->FindField(FieldName); }
    TMyField& GetFields(int Index) { return FDataSet->Fields(Index); }
    // The view always holds the whole result, so there is nothing left to fetch.
    void FetchAll() {}
    // Commits the changes posted through the view.
    void Commit();
    void StartUpdateTransaction();
    void CheckOrStartUpdateTransaction();

    // Conditions are joined with AND into the select when the view is opened, so they are added
    // before Open. AddCondition takes SQL text written by the program itself, never outside input.
    void AddCondition(const QString& Value);
    void ClearConditions() { FDataSet->ClearConditions(); }
    // Rows whose date column lies between the two dates, both included.
    void UseDateCondition(const QString& DateFieldName, const QDate& Date1, const QDate& Date2);
    // Rows whose column equals the text.
    void UseFieldCondition(const QString& FieldName, const QString& Value);

    bool IsEmpty() const { return FDataSet->IsEmpty(); }
    quint32 RecordCount() const { return static_cast<quint32>(FDataSet->RecordCount()); }
    qint32 RecordCountFromSrv() const { return FDataSet->RecordCount(); }
    bool Active() const { return FDataSet->Active(); }
    TMyDBOptions Options() const { return FDBOptions; }
    void SetOptions(TMyDBOptions Value) { FDBOptions = Value; }
    QStringList& SelectSQL() { return FDataSet->SQL; }
    QStringList& InsertSQL() { return FDataSet->InsertSQL; }
    QStringList& UpdateSQL() { return FDataSet->UpdateSQL; }
    QStringList& DeleteSQL() { return FDataSet->DeleteSQL; }
    QStringList& RefreshSQL() { return FDataSet->RefreshSQL; }
    TMyDB* DBObject() const { return FDB; }
    const QString& TableName() const { return FTableName; }
    // Also names the key generator "GEN_<TABLE>_<key fields>"; later key changes keep that name.
    void SetTableName(const QString& Value);
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value) { FKeyFields = Value; }
    const QString& GeneratorName() const { return FGeneratorName; }
    TTransactionContext* Transaction() const { return FDataSet->Transaction(); }
    TTransactionContext* UpdateTransaction() const { return FDataSet->UpdateTransaction(); }
    TDataSetBase* TableObject() const { return FDataSet.get(); }
    QSqlDatabase Database() const;
    TMyDB* CoreDatabase() const { return FDB; }
    const QStringList& TransactionParams() const { return FTransactionParams; }
    void SetTransactionParams(const QStringList& Value);
    QString Description() const;
    TGetGenIDMode KeyGenerateMode() const { return FKeyGenerateMode; }
    void SetKeyGenerateMode(TGetGenIDMode Value);
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value);
    qint32 FieldCount() const { return FDataSet->FieldCount(); }

private:
    void ApplyKeySettings();
    // Unless the key is filled as a row is made, a new row may be without it until it is posted.
    void KeyNotRequired();

    TMyDB* FDB = nullptr;
    std::unique_ptr<TDataSetBase> FDataSet;
    QString FTableName;
    QString FKeyFields = QStringLiteral("ID");
    QString FGeneratorName;
    TMyDBOptions FDBOptions;
    QStringList FTransactionParams;
    TGetGenIDMode FKeyGenerateMode = igOnNewRecord;
    bool FAutoCommit = false;
};

TMyTable* GetDBTable(TMyDB* DB);
void FreeDBTable(TMyTable* Table);
