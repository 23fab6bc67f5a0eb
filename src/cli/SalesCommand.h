// The sales command: the sales of a day or a range of days per article and shift, downloaded from
// the register first (or, with --autonomous, from the journal stored earlier), printed as a table
// or written to CSV, PDF or XLSX.
#pragma once

struct TCliContext;

// ceOK also when nothing was sold or receipts disagree with their totals (both are reported on
// standard error); ceUsage for a missing or wrong date; ceFailed when the download or a file fails.
int SalesCommand(TCliContext& C);
