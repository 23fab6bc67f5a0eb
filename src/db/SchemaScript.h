// The statements that make an empty database of the program: tables, indexes, generators, triggers.
#pragma once

#include <QString>
#include <QStringList>

// The schema script as kept in the repository (src/db/schema.sql).
QString SchemaScript();

// Splits an isql-style script into statements: "--" comment lines are dropped, and statements end
// with ";" or with the terminator chosen by "SET TERM <t> ;".
QStringList SplitSqlScript(const QString& Script);
