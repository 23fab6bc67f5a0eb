// A view of one database table.
#include "TMyTable.h"

#include "TMyDB.h"

// Each table makes its own data set on the connection and owns it.
TMyTable::TMyTable(TMyDB* ADB) : FDB(ADB), FDataSet(std::make_unique<TDataSetBase>(ADB)) {}

TMyTable::TMyTable(TMyDB* ADB, const QString& ATableName) : TMyTable(ADB) {
    SetTableName(ATableName);
}

// FDB stays null here, so DBObject and CoreDatabase return nullptr for such a table.
TMyTable::TMyTable(std::unique_ptr<TDataSetBase> DBObj) : FDataSet(std::move(DBObj)) {}

TMyTable::~TMyTable() = default;

// The generator name uses the key fields as they are at this call. For example, table "orders"
// with the default key "ID" gives "GEN_ORDERS_ID". The transaction "Params" option is reset to
// empty.
void TMyTable::SetTableName(const QString& Value) {
    FTableName = Value;
    FGeneratorName = QStringLiteral("GEN_%1_%2").arg(FTableName.toUpper(), FKeyFields);
    FDataSet->SetTableName(Value);
    SetSpecificOption(*FDataSet, QStringLiteral("Params"), QString());
}

// Never generating keys also drops the key fields, so the data set is given none when the table is
// opened.
void TMyTable::SetKeyGenerateMode(TGetGenIDMode Value) {
    FKeyGenerateMode = Value;
    if (Value == igNever)
        FKeyFields.clear();
}

// This runs before every open, so a change of mode or key made since the last open takes effect.
// GeneratorModeNames is indexed by the mode. For igNever both options are blanked and the key list
// is emptied again, in case SetKeyFields filled it after the mode was set.
void TMyTable::ApplyKeySettings() {
    if (FKeyGenerateMode != igNever) {
        SetSpecificOption(*FDataSet, QStringLiteral("GeneratorMode"), GeneratorModeNames[FKeyGenerateMode]);
        SetSpecificOption(*FDataSet, QStringLiteral("KeyGenerator"), FGeneratorName);
    } else {
        SetSpecificOption(*FDataSet, QStringLiteral("GeneratorMode"), QString());
        SetSpecificOption(*FDataSet, QStringLiteral("KeyGenerator"), QString());
        FKeyFields.clear();
    }
    FDataSet->SetKeyFields(FKeyFields);
}

// Only a field named ID is relaxed, and only when the mode is not igOnNewRecord. It runs after the
// open because the fields exist only then.
void TMyTable::KeyNotRequired() {
    if (FKeyGenerateMode != igOnNewRecord)
        if (TMyField* id = FDataSet->FindField(QStringLiteral("ID")))
            id->SetRequired(false);
}

// The key settings go in before the open, and the required flag changes after it.
void TMyTable::Open() {
    ApplyKeySettings();
    FDataSet->Open();
    KeyNotRequired();
}

void TMyTable::OpenWith(TDataSetBase::TResult Result) {
    ApplyKeySettings();
    FDataSet->OpenWith(std::move(Result));
    KeyNotRequired();
}

void TMyTable::Commit() {
    FDataSet->UpdateTransaction()->Commit();
}

void TMyTable::StartUpdateTransaction() {
    FDataSet->UpdateTransaction()->StartTransaction();
}

// The transaction is started only when it is not already active, so callers may call this before
// every write.
void TMyTable::CheckOrStartUpdateTransaction() {
    if (!FDataSet->UpdateTransaction()->Active())
        FDataSet->UpdateTransaction()->StartTransaction();
}

void TMyTable::AddCondition(const QString& Value) {
    FDataSet->AddCondition(Value);
}

// The column name is checked against the schema because it is spliced into the text. The dates go
// in as parameters, and both bounds are included.
void TMyTable::UseDateCondition(const QString& DateFieldName, const QDate& Date1, const QDate& Date2) {
    FDataSet->Connection()->CheckColumnName(FTableName, DateFieldName);
    FDataSet->AddCondition(QStringLiteral("(%1 >= ?) AND (%1 <= ?)").arg(DateFieldName), {Date1, Date2});
}

// The column is checked against the schema as in UseDateCondition; the text is bound as a
// parameter, never spliced into the SQL.
void TMyTable::UseFieldCondition(const QString& FieldName, const QString& Value) {
    FDataSet->Connection()->CheckColumnName(FTableName, FieldName);
    FDataSet->AddCondition(QStringLiteral("%1 = ?").arg(FieldName), {Value});
}

QSqlDatabase TMyTable::Database() const {
    return FDataSet->Connection()->DBObject();
}

void TMyTable::SetTransactionParams(const QStringList& Value) {
    FTransactionParams = Value;
    SetSpecificOption(*FDataSet, QStringLiteral("Params"), Value.join(QLatin1Char('\n')));
}

QString TMyTable::Description() const {
    return QStringLiteral("%1: [%2]: %3")
        .arg(QStringLiteral("TMyTable"), QString::number(reinterpret_cast<quintptr>(this), 16).toUpper(), FTableName);
}

void TMyTable::SetAutoCommit(bool Value) {
    FAutoCommit = Value;
    SetSpecificOption(*FDataSet, QStringLiteral("AutoCommit"),
                      Value ? QStringLiteral("True") : QStringLiteral("False"));
}

// The table is made on the heap; give it back with FreeDBTable.
TMyTable* GetDBTable(TMyDB* DB) {
    return new TMyTable(DB);
}

void FreeDBTable(TMyTable* Table) {
    delete Table;
}
