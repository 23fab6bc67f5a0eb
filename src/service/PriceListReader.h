// A supplier's price list read row by row, whatever it came in: an XLSX or ODS spreadsheet (one
// sheet of it) or a separated text file. Rows are handed over as they are read, never the whole
// sheet at once; each row is its cells from column A on, as text ("." for a decimal number the
// spreadsheet keeps as a number).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

enum class TPriceListFormat { pfCsv, pfXlsx, pfOds };

// The format of a file by its name's ending (.xlsx, .ods; anything else is separated text).
TPriceListFormat PriceListFormatOf(const QString& FileName);

// Column letters and numbers: "A" is 0, "Z" 25, "AA" 26. -1 for a text that is no column.
int ColumnIndexOf(const QString& Letters);
QString ColumnLetters(int Index);

class TPriceListReader {
public:
    // A row: its line (sheet row number from 1) and its cells. Return false to stop reading.
    using TRowProc = std::function<bool(qint64 Line, const QStringList& Cells)>;

    // Sheet counts from 1 and is ignored for text files. Empty rows are not handed over.
    TPriceListReader(QString FileName, int Sheet = 1);

    // Reads the rows in order; false with Error() when the file cannot be read as its format.
    bool Read(const TRowProc& OnRow);
    const QString& Error() const { return FError; }
    // For a text file: the separator found in its first line.
    QChar Separator() const { return FSeparator; }

private:
    bool ReadCsv(const TRowProc& OnRow);

    QString FFileName;
    int FSheet;
    QString FError;
    QChar FSeparator;
};

// The readers of the two spreadsheet formats; both return an empty text when the sheet was read
// (or the callback stopped it), otherwise why it could not be.
QString ReadXlsxRows(const QString& FileName, int Sheet, const TPriceListReader::TRowProc& OnRow);
QString ReadOdsRows(const QString& FileName, int Sheet, const TPriceListReader::TRowProc& OnRow);
