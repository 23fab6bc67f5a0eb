// The printed article list over large tables, for bench_articles.
#pragma once

#include <QList>
#include <QTemporaryDir>

// For each table size: the peak memory and time of writing the list's PDF and XLSX the way
// print-articles does, against the same files written from the whole list laid out in memory
// first, both measured in this run. Prints one block per size.
void ArtReportBench(QTemporaryDir& dir, const QList<int>& sizes);
