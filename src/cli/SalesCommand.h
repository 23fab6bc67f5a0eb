// The sales command: the sales of a day or a range of days per article and shift, downloaded from
// the register first (or, with --autonomous, from the journal stored earlier; with --register
// NAME ... or --all, the stored journals of those registers put together), printed as a table or
// written to CSV, PDF or XLSX; with --by, sums per day, week, month, hour or department instead.
#pragma once

#include "SalesTables.h"

#include <QList>

class TReportLayout;
struct TCliContext;

// ceOK also when nothing was sold or receipts disagree with their totals (both are reported on
// standard error); ceUsage for a missing or wrong date, view or register name; ceFailed when the
// download or a file fails, or none of the registers named has a known serial number.
int SalesCommand(TCliContext& C);

// The registers --register NAME ... or --all choose, with the serial numbers their polls learnt;
// a register without one is named on standard error and left out. Gives ceOK with the registers,
// ceUsage for a name not in the list, ceFailed when none is left.
int ChosenRegisters(TCliContext& C, QList<TSalesRegister>& Registers);

// Writes a laid-out report to --pdf and --xlsx (when given), each path printed once written; false
// when one of them failed (the reason shown).
bool WriteReportFiles(TCliContext& C, const TReportLayout& Layout);
