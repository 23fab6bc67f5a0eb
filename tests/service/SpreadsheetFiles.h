// Small XLSX and ODS files written by the tests themselves: each sheet a list of rows, each cell
// a text, a number kept as a number, or empty.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sheettest {

struct TCell {
    enum TKind { ckEmpty, ckText, ckNumber };
    TKind Kind = ckEmpty;
    QString Value;
};
inline TCell Text(const QString& V) {
    return {TCell::ckText, V};
}
inline TCell Number(const QString& V) {
    return {TCell::ckNumber, V};
}
inline TCell Empty() {
    return {};
}

using TSheetRows = QList<QList<TCell>>;

// An XLSX workbook: texts through the shared strings (SharedText) or inline, numbers as numbers;
// rows carry their numbers and cells their references, the empty ones left out.
void WriteXlsx(const QString& Path, const QList<TSheetRows>& Sheets, bool SharedText = true);
// An ODS spreadsheet: numbers as float cells with their value, texts as paragraphs, runs of equal
// cells and of empty rows written once with a repeat count.
void WriteOds(const QString& Path, const QList<TSheetRows>& Sheets);

} // namespace sheettest
