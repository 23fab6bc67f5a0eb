// A statement on a TMyDB.
#include "TMyQuery.h"

#include "TMyDB.h"

TMyQuery::TMyQuery(TMyDB* ADB) : FDB(ADB), FQuery(std::make_unique<TDataSetBase>(ADB)) {}

TMyQuery::~TMyQuery() = default;

void TMyQuery::Execute() {
    FQuery->Execute();
}

// The text is replaced only when it differs from the single line already held, so running the same
// statement again keeps its prepared form. Old parameters are cleared first, so values from an
// earlier call never carry over. The result is always 0; the row count comes from RowsAffected.
qint32 TMyQuery::ExecuteSQL(const QString& S, const QVariantList& Values) {
    if (FQuery->SQL.size() != 1 || FQuery->SQL.front() != S)
        FQuery->SQL = QStringList{S};
    FQuery->ClearParams();
    FQuery->SetParams(Values);
    Execute();
    return 0;
}

// The commit comes before the close, so the work of the statement is not left in an open
// transaction.
void TMyQuery::Close() {
    if (FQuery->Transaction()->Active())
        FQuery->Transaction()->Commit();
    FQuery->Close();
}

// Next is called before the end is checked, so a loop on NextEx moves past the current row before
// it reads anything.
TMyQuery* TMyQuery::NextEx() {
    Next();
    return Eof() ? nullptr : this;
}

QSqlDatabase TMyQuery::CoreDatabase() const {
    return FDB->DBObject();
}

// The lines are joined with newlines into the single "Params" option of the data set.
void TMyQuery::SetTransactionParams(const QStringList& Value) {
    FTransactionParams = Value;
    SetSpecificOption(*FQuery, QStringLiteral("Params"), Value.join(QLatin1Char('\n')));
}

void TMyQuery::SetAutoCommit(bool Value) {
    FAutoCommit = Value;
    SetSpecificOption(*FQuery, QStringLiteral("AutoCommit"), Value ? QStringLiteral("True") : QStringLiteral("False"));
}

QString TMyQuery::Description() const {
    return QStringLiteral("%1: [%2]: %3")
        .arg(QStringLiteral("TMyQuery"), QString::number(reinterpret_cast<quintptr>(this), 16).toUpper(),
             FQuery->SQL.join(QLatin1Char('\n')));
}
