// A supplier's price list read row by row, whatever it came in: an XLSX or ODS spreadsheet (one
// sheet of it) or a separated text file. Rows are handed over as they are read, never the whole
// sheet at once; each row is its cells from column A on, as text ("." for a decimal number the
// spreadsheet keeps as a number). What a spreadsheet may unpack to is bounded (TSpreadsheetLimits)
// and refused before memory grows.
#pragma once

#include "ZipArchive.h"

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QXmlStreamReader;

enum class TPriceListFormat { pfCsv, pfXlsx, pfOds };

// The format of a file by its name's ending (.xlsx, .ods; anything else is separated text).
TPriceListFormat PriceListFormatOf(const QString& FileName);

// Column letters and numbers: "A" is 0, "Z" 25, "AA" 26. -1 for a text that is no column.
int ColumnIndexOf(const QString& Letters);
QString ColumnLetters(int Index);
// A cell's name as a spreadsheet shows it: "C12".
QString CellName(int Column, qint64 Line);

// What a cell holds besides its text, when its text is not a value to take as it stands.
enum class TCellMark {
    cmNone,
    // A formula whose result the file does not keep: the text is empty, the value unknown.
    cmFormulaWithoutValue,
    // A date or a time: the text is the spreadsheet's day number or its shown date, not a number.
    cmDate,
};

// One row of a sheet: its line (sheet row number from 1), its cells, and the cells marked.
struct TSheetRow {
    qint64 Line = 0;
    QStringList Cells;
    QList<QPair<int, TCellMark>> Marks;
    TCellMark Mark(int Column) const;
};

// What a spreadsheet may unpack to: each part of the archive (TZipLimits), one cell, and the
// shared strings of an XLSX workbook, which are all held while its sheet is read.
struct TSpreadsheetLimits {
    TZipLimits Zip;
    // Characters of one cell, the most a spreadsheet program lets a cell hold.
    qsizetype MaxCellChars = 32767;
    qint64 MaxSharedStrings = 4000000;
    qint64 MaxSharedChars = qint64(128) << 20;
};

// Why a file could not be read: Text for the owner, Detail (the XML reader's own words, when it
// was the XML) for the log.
struct TSheetFault {
    QString Text;
    QString Detail;
    bool Ok() const { return Text.isEmpty(); }
};

class TPriceListReader {
public:
    // A row: its line and its cells. Return false to stop reading.
    using TRowProc = std::function<bool(qint64 Line, const QStringList& Cells)>;
    using TSheetRowProc = std::function<bool(const TSheetRow& Row)>;

    // Sheet counts from 1 and is ignored for text files. Empty rows are not handed over.
    explicit TPriceListReader(QString FileName, int Sheet = 1, TSpreadsheetLimits Limits = {});

    // Reads the rows in order; false with Error() when the file cannot be read as its format, is
    // not a regular file, or unpacks beyond the limits.
    bool Read(const TRowProc& OnRow);
    bool ReadRows(const TSheetRowProc& OnRow);
    const QString& Error() const { return FFault.Text; }
    // What the log gets besides Error(); may be empty.
    const QString& Detail() const { return FFault.Detail; }
    // For a text file: the separator found in its first line.
    QChar Separator() const { return FSeparator; }

private:
    bool ReadCsv(QIODevice& File, const TSheetRowProc& OnRow);

    QString FFileName;
    int FSheet;
    TSpreadsheetLimits FLimits;
    TSheetFault FFault;
    QChar FSeparator;
};

// The readers of the two spreadsheet formats over an open, seekable Device holding the archive
// (Name is the file's name in messages); both return no fault when the sheet was read (or the
// callback stopped it), otherwise why it could not be.
TSheetFault ReadXlsxRows(QIODevice& Device, const QString& Name, int Sheet,
                         const TPriceListReader::TSheetRowProc& OnRow, const TSpreadsheetLimits& Limits = {});
TSheetFault ReadOdsRows(QIODevice& Device, const QString& Name, int Sheet, const TPriceListReader::TSheetRowProc& OnRow,
                        const TSpreadsheetLimits& Limits = {});

// The fault of a spreadsheet part that is no well-formed XML, or whose bytes did not check out:
// "файл повреждён", where, and the reader's words as the detail.
TSheetFault DamagedSheet(const QString& Name, const QString& Part, const QXmlStreamReader& Xml, const TZipEntry* Entry);
