// The journal commands of talvora-zevo-cli: downloading the register's journal records or receipt
// texts for a range of days, and clearing what is stored.
#pragma once

#include "CliCommands.h"

// Both replace the stored rows of the register and the range unless --keep-existing is given, and
// print "Документов: N, записей: M".
int DownloadJournal(TCliContext& C);
int DownloadReceipts(TCliContext& C);
int ClearJournal(TCliContext& C);
int ClearReceipts(TCliContext& C);
