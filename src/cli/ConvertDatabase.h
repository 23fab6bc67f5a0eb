// The convert-database command: a database file of the old program converted in place, on the
// machine that holds it, without a database server (a server cannot convert a file it serves).
#pragma once

struct TCliContext;

// ceOK when the file was converted or needed no conversion; the notes of the conversion go to
// standard output and to the log.
int ConvertDatabase(TCliContext& C);
