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
double BareUpsertSeconds(const QString& Path, const QString& Sql, int Rows,
                         const std::function<QVariantList(int)>& Row);
