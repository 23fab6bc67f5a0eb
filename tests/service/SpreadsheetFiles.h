// Small XLSX and ODS files written by the tests themselves: each sheet a list of rows, each cell
// a text, a number kept as a number, or empty.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sheettest {

struct TCell {
    // ckDate: a day number shown as a date (XLSX: a built-in date format, ODS: a date cell);
    // ckCustomDate the same through a format of the workbook's own; ckFormula: a formula whose
    // result the file does not keep.
    enum TKind { ckEmpty, ckText, ckNumber, ckDate, ckCustomDate, ckFormula };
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
inline TCell Date(const QString& DayNumber, bool Custom = false) {
    return {Custom ? TCell::ckCustomDate : TCell::ckDate, DayNumber};
}
inline TCell Formula() {
    return {TCell::ckFormula, QString()};
}

using TSheetRows = QList<QList<TCell>>;

// An XLSX workbook: texts through the shared strings (SharedText) or inline, numbers as numbers;
// rows carry their numbers and cells their references, the empty ones left out.
// Packed: entries deflated; otherwise stored as they stand.
void WriteXlsx(const QString& Path, const QList<TSheetRows>& Sheets, bool SharedText = true, bool Packed = true);
// An ODS spreadsheet: numbers as float cells with their value, texts as paragraphs, runs of equal
// cells and of empty rows written once with a repeat count.
void WriteOds(const QString& Path, const QList<TSheetRows>& Sheets, bool Packed = true);
// Gives the entry Entry of the zip archive at Path a checksum that does not match its bytes, in
// the entry's own header and in the archive's directory, as a damaged copy would have it.
void BreakChecksum(const QString& Path, const QString& Entry);

} // namespace sheettest
