// The commands on the stored receipt lines: save-receipts writes what the receipts page's
// "Сохранить в файл" writes, receipts prints the receipts found by date, words or number.
#pragma once

struct TCliContext;

int SaveReceipts(TCliContext& C);
// ceUsage without --date or with a date that is not YYYY-MM-DD.
int PrintReceipts(TCliContext& C);
