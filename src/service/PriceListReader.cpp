/*
 * Reads a price list of any supported kind, row by row. PriceListFormatOf picks the path from the
 * name's ending. ReadRows opens the file, wraps the caller's callback so blank rows are passed
 * over, and hands off to the XLSX or ODS readers or to the text path here. The outcome is kept in
 * FFault, so Error() and Detail() describe the most recent read.
 */
#include "PriceListReader.h"

#include "CsvParser.h"
#include "InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <utility>

TPriceListFormat PriceListFormatOf(const QString& FileName) {
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return TPriceListFormat::pfXlsx;
    if (suffix == QLatin1String("ods"))
        return TPriceListFormat::pfOds;
    return TPriceListFormat::pfCsv;
}

// Letters count in base 26 with no zero digit. For example, "AB" gives 1*26+2 = 28, less one is
// 27. At most three letters are taken, so "ZZZ" (18277) is the largest index.
int ColumnIndexOf(const QString& Letters) {
    const QString t = Letters.trimmed().toUpper();
    if (t.isEmpty() || t.size() > 3)
        return -1;
    int index = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return -1;
        index = index * 26 + (c.unicode() - 'A' + 1);
    }
    return index - 1;
}

QString ColumnLetters(int Index) {
    QString letters;
    // This is the inverse of ColumnIndexOf. For Index 27, n = 28 gives 'B', then n = 1 gives 'A',
    // so the result is "AB". A negative Index gives an empty text.
    for (int n = Index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString CellName(int Column, qint64 Line) {
    return ColumnLetters(Column) + QString::number(Line);
}

TCellMark TSheetRow::Mark(int Column) const {
    for (const auto& [column, mark] : Marks)
        if (column == Column)
            return mark;
    return TCellMark::cmNone;
}

TSheetFault DamagedSheet(const QString& Name, const QString& Part, const QXmlStreamReader& Xml,
                         const TZipEntry* Entry) {
    // When the archive entry reports its own fault, that fault is shown instead of the XML
    // position, and Detail stays empty.
    if (Entry && !Entry->Fault().isEmpty())
        return {QStringLiteral("%1: файл повреждён (%2)").arg(Name, Entry->Fault()), QString()};
    return {QStringLiteral("%1: файл повреждён (часть %2, строка %3, позиция %4)")
                .arg(Name, Part)
                .arg(Xml.lineNumber())
                .arg(Xml.columnNumber()),
            QStringLiteral("%1, %2: %3").arg(Name, Part, Xml.errorString())};
}

namespace {

// The separator of a text file: of the usual ones, the one its first line holds most often
// outside quotes; ";" when it holds none of them.
QChar GuessSeparator(const QByteArray& FirstLine) {
    const char candidates[] = {';', '\t', ',', '|'};
    // A doubled quote inside a quoted field toggles twice, so the outside-quotes state comes back.
    int counts[std::size(candidates)] = {};
    bool quoted = false;
    for (char c : FirstLine) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            for (size_t i = 0; i < std::size(candidates); ++i)
                counts[i] += c == candidates[i];
    }
    // Only a strictly greater count replaces the best, so ties go to the earlier candidate: ";"
    // wins over "," at equal counts.
    size_t best = 0;
    for (size_t i = 1; i < std::size(candidates); ++i)
        if (counts[i] > counts[best])
            best = i;
    return QLatin1Char(counts[best] > 0 ? candidates[best] : ';');
}

bool IsEmptyRow(const TSheetRow& Row) {
    // A marked cell, such as a formula kept without its value, makes the row count even when every
    // text is blank.
    if (!Row.Marks.isEmpty())
        return false;
    for (const QString& c : Row.Cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

TPriceListReader::TPriceListReader(QString FileName, int Sheet, TSpreadsheetLimits Limits)
    : FFileName(std::move(FileName)), FSheet(Sheet), FLimits(Limits) {}

bool TPriceListReader::Read(const TRowProc& OnRow) {
    return ReadRows([&](const TSheetRow& Row) { return OnRow(Row.Line, Row.Cells); });
}

bool TPriceListReader::ReadRows(const TSheetRowProc& OnRow) {
    // Cleared first, so a fault from an earlier read does not survive a successful one.
    FFault = {};
    QFile file(FFileName);
    if (!OpenInputFile(file, FFault.Text))
        return false;
    // A blank row answers true, so reading goes on past it without the caller seeing it.
    const auto nonEmpty = [&](const TSheetRow& Row) { return IsEmptyRow(Row) || OnRow(Row); };
    const QString shown = QDir::toNativeSeparators(FFileName);
    switch (PriceListFormatOf(FFileName)) {
    case TPriceListFormat::pfXlsx:
        FFault = ReadXlsxRows(file, shown, FSheet, nonEmpty, FLimits);
        break;
    case TPriceListFormat::pfOds:
        FFault = ReadOdsRows(file, shown, FSheet, nonEmpty, FLimits);
        break;
    case TPriceListFormat::pfCsv:
        // The text path sets FFault itself and gives its own result.
        return ReadCsv(file, nonEmpty);
    }
    return FFault.Ok();
}

bool TPriceListReader::ReadCsv(QIODevice& f, const TSheetRowProc& OnRow) {
    // peek leaves the device where it was. Without a newline in that window, the whole window
    // counts as the first line.
    QByteArray head = f.peek(TCsvFileReader::MaxLineBytes);
    if (const qsizetype end = head.indexOf('\n'); end >= 0)
        head.truncate(end);
    FSeparator = GuessSeparator(head);
    TCsvFileReader reader(FSeparator);
    TCsvResult result = reader.Survey(f);
    // Survey has read through the file, so it is rewound before Parse reads it again.
    if (result.Ok() && f.seek(0)) {
        // One row is reused for every line; its Marks stay empty for text files.
        TSheetRow row;
        result = reader.Parse(f, reader.Encoding(), [&](const QStringList& Fields, qint64 Line, QString&) {
            row.Line = Line;
            row.Cells = Fields;
            return OnRow(row);
        });
    }
    // Only crError becomes a fault; any other kind leaves FFault empty, so true is returned.
    if (result.Kind == TCsvResult::crError)
        FFault.Text = QStringLiteral("Строка %1 файла: %2").arg(result.Line).arg(result.Error);
    return FFault.Ok();
}
