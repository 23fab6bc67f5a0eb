// The rows of one table of an ODS spreadsheet, read from its content entry as a stream of XML.
// Repeated rows and cells are written once with a count; a repeated empty row only moves the row
// number on, and empty cells at a row's end are dropped, so a sheet that declares a million empty
// rows costs nothing. A count of blanks or of repeats beyond what a sheet can hold is refused.
#include "PriceListReader.h"

#include <QXmlStreamReader>

namespace {

constexpr qint64 MaxColumns = 16384;
// The most rows a sheet of the spreadsheet programs holds.
constexpr qint64 MaxRows = qint64(1) << 24;

struct TContent {
    QString Name;
    const TSpreadsheetLimits& Limits;
    TSheetFault Fault;

    bool TooLong(const QString& Cell) {
        Fault = {QStringLiteral("%1: файл не загружен: ячейка %2 длиннее %3 символов")
                     .arg(Name, Cell)
                     .arg(Limits.MaxCellChars),
                 QString()};
        return false;
    }

    // The text of a cell: its paragraphs joined by line breaks, "text:s" giving its count of
    // blanks, "text:tab" a TAB and "text:line-break" a line break.
    bool CellText(QXmlStreamReader& Xml, const QString& Cell, QString& Text) {
        Text.clear();
        int paragraphs = 0;
        int depth = 1;
        while (depth > 0 && !Xml.atEnd()) {
            Xml.readNext();
            if (Xml.isStartElement()) {
                ++depth;
                const QStringView name = Xml.name();
                if (name == QLatin1String("p") && paragraphs++ > 0) {
                    Text += u'\n';
                } else if (name == QLatin1String("s")) {
                    const qint64 blanks =
                        std::max<qint64>(1, Xml.attributes().value(QLatin1String("text:c")).toLongLong());
                    if (blanks > Limits.MaxCellChars - Text.size())
                        return TooLong(Cell);
                    Text += QString(static_cast<qsizetype>(blanks), u' ');
                } else if (name == QLatin1String("tab")) {
                    Text += u'\t';
                } else if (name == QLatin1String("line-break")) {
                    Text += u'\n';
                } else if (name == QLatin1String("annotation")) {
                    // A comment on the cell is no part of its value; its end is read with it.
                    Xml.skipCurrentElement();
                    --depth;
                }
            } else if (Xml.isEndElement()) {
                --depth;
            } else if (Xml.isCharacters()) {
                Text += Xml.text();
            }
            if (Text.size() > Limits.MaxCellChars)
                return TooLong(Cell);
        }
        return true;
    }
};

// A count attribute of at least one.
qint64 Repeats(const QXmlStreamAttributes& A, QLatin1String Name) {
    return std::max<qint64>(1, A.value(Name).toLongLong());
}

} // namespace

TSheetFault ReadOdsRows(QIODevice& Device, const QString& Name, int Sheet, const TPriceListReader::TSheetRowProc& OnRow,
                        const TSpreadsheetLimits& Limits) {
    TZipReader zip(Device, Limits.Zip);
    const QString part = QStringLiteral("content.xml");
    QString refusal;
    const std::unique_ptr<TZipEntry> entry = zip.OpenEntry(part, &refusal);
    if (!entry && !refusal.isEmpty())
        return {QStringLiteral("%1: файл не загружен: %2").arg(Name, refusal), QString()};
    if (!entry)
        return {QStringLiteral("Файл %1 не является таблицей ODS").arg(Name), QString()};
    TContent content{Name, Limits, {}};
    QXmlStreamReader xml(entry.get());
    int table = 0;
    bool inSheet = false;
    bool found = false;
    qint64 rowRepeats = 1;
    TSheetRow row;
    // The end of the table asked for: nothing more is read of the entry.
    bool done = false;
    while (!done && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("table") && xml.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                inSheet = ++table == Sheet;
                found = found || inSheet;
            } else if (inSheet && name == QLatin1String("table-row")) {
                rowRepeats = Repeats(xml.attributes(), QLatin1String("table:number-rows-repeated"));
                row.Cells.clear();
                row.Marks.clear();
            } else if (inSheet &&
                       (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell"))) {
                const QXmlStreamAttributes a = xml.attributes();
                const qint64 repeats = Repeats(a, QLatin1String("table:number-columns-repeated"));
                const QString type = a.value(QLatin1String("office:value-type")).toString();
                const int column = static_cast<int>(row.Cells.size());
                QString value;
                if (!content.CellText(xml, CellName(column, row.Line + 1), value))
                    return content.Fault;
                // Numbers are taken from the value the file stores, not from the text as formatted.
                if (type == QLatin1String("float") || type == QLatin1String("currency") ||
                    type == QLatin1String("percentage"))
                    value = a.value(QLatin1String("office:value")).toString();
                TCellMark mark = TCellMark::cmNone;
                if (type == QLatin1String("date") || type == QLatin1String("time"))
                    mark = TCellMark::cmDate;
                else if (value.isEmpty() && a.hasAttribute(QLatin1String("table:formula")))
                    mark = TCellMark::cmFormulaWithoutValue;
                if (mark != TCellMark::cmNone)
                    for (qint64 i = 0; i < repeats && column + i < MaxColumns; ++i)
                        row.Marks.append({static_cast<int>(column + i), mark});
                if (value.isEmpty() && mark == TCellMark::cmNone) {
                    row.Cells.resize(std::min<qint64>(MaxColumns, row.Cells.size() + repeats));
                } else {
                    for (qint64 i = 0; i < repeats && row.Cells.size() < MaxColumns; ++i)
                        row.Cells << value;
                }
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (inSheet && name == QLatin1String("table-row")) {
                while (!row.Cells.isEmpty() && row.Cells.last().isEmpty() &&
                       row.Mark(row.Cells.size() - 1) == TCellMark::cmNone)
                    row.Cells.removeLast();
                if (row.Cells.isEmpty()) {
                    row.Line += rowRepeats;
                    continue;
                }
                if (rowRepeats > MaxRows - row.Line)
                    return {QStringLiteral("%1: файл не загружен: в листе больше %2 строк").arg(Name).arg(MaxRows),
                            QString()};
                for (qint64 i = 0; i < rowRepeats && !done; ++i) {
                    ++row.Line;
                    done = !OnRow(row);
                }
            } else if (inSheet && name == QLatin1String("table") &&
                       xml.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                done = true;
                // The sheet's own rows were all read: what is left of the entry is checked whole.
                if (!entry->Finish())
                    return DamagedSheet(Name, part, xml, entry.get());
                return {};
            }
        }
    }
    if (done)
        return {};
    if (xml.hasError() || !entry->Fault().isEmpty() || !entry->Finish())
        return DamagedSheet(Name, part, xml, entry.get());
    if (!found)
        return {QStringLiteral("В таблице %1 нет листа %2").arg(Name).arg(Sheet), QString()};
    return {};
}
