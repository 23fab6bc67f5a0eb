// The journal commands of talvora-zevo-cli: downloading the register's journal records or receipt
// texts for a range of days, and clearing what is stored.
#pragma once

#include "CliCommands.h"

#include <QDate>

// Each document read whole replaces that document's stored rows (with --keep-existing, its rows
// are updated in place and none deleted); stored documents the download does not bring stay.
// Both print "Документов: N, записей: M".
// A day given as YYYY-MM-DD for Option; false (and the reason shown) for other text.
bool ReadCliDay(TCliContext& C, const QString& Option, const QString& Text, QDate& Day);
// Why Text given for Option is no day: a date of the calendar that does not exist ("2026-13-45"),
// or text that is no date at all.
QString CliDateError(const QString& Option, const QString& Text);

int DownloadJournal(TCliContext& C);
int DownloadReceipts(TCliContext& C);
int ClearJournal(TCliContext& C);
int ClearReceipts(TCliContext& C);
