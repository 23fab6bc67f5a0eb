// The print-articles command: the printed article list of the local database, written to a PDF
// or XLSX file without a window.
#pragma once

struct TCliContext;

// ceOK when every file asked for was written; ceUsage without --pdf or --xlsx.
int PrintArticles(TCliContext& C);
