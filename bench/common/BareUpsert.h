// The baseline the database benchmarks measure against: bare Qt SQL, one prepared statement,
// every row in one transaction, on a fresh embedded database file.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>

// A new database file with the schema, in the given folder.
QString FreshDatabaseFile(QTemporaryDir& dir, const QString& name);

// Seconds taken to run Sql for rows 1..Rows with the values Row(i) bound in order. Exits on a failure.
// With CommitMs, the transaction is committed and a new one started (the statement prepared anew
// in it, as the driver's statements belong to their transaction) once it has been open that long,
// the pattern of an import that commits as it goes.
double BareUpsertSeconds(const QString& Path, const QString& Sql, int Rows, const std::function<QVariantList(int)>& Row,
                         qint64 CommitMs = 0);

// Seconds taken to read every value of every row Sql selects, forward only, in one transaction.
// Exits on a failure.
double BareSelectSeconds(const QString& Path, const QString& Sql);
