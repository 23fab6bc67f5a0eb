// The till commands of talvora-zevo-cli, from the journal stored in the database (a poll or a
// download brings it): payments per shift and form, the exceptions list (voids, returns, discounts,
// markups, totals off) or its totals, and the audit of the journal for what is missing. Each takes
// --date D [--to D2] and --register NAME ... or --all; without either, every register the database
// holds a journal of for the period. A day a download did not read whole is named on standard error.
#pragma once

#include "CliCommands.h"

// Inline exit status of audit: findings were made (0: none, 1: the audit failed, 2: wrong usage).
inline constexpr int ceFindings = 3;

// Rows on standard output, or written to --csv, --pdf, --xlsx. ceOK also when nothing is found.
int PaymentsCommand(TCliContext& C);
// The same, with --by kind|shift|hour|article for the totals alone. The rows are written as the
// stored journal is read: a long period needs no memory for them (but for --pdf and --xlsx).
int ExceptionsCommand(TCliContext& C);
// Each finding's sentence on standard output (or the rows in --csv); ceOK when nothing is found,
// ceFindings when something is.
int AuditCommand(TCliContext& C);
