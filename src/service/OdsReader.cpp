// The rows of one table of an ODS spreadsheet, read from its content entry as a stream of XML.
// Repeated rows and cells are written once with a count; a repeated empty row only moves the row
// number on, and empty cells at a row's end are dropped, so a sheet that declares a million empty
// rows costs nothing.
#include "PriceListReader.h"
#include "ZipArchive.h"

#include <QXmlStreamReader>

namespace {

// The text of a cell: its paragraphs joined by line breaks, "text:s" giving its count of blanks,
// "text:tab" a TAB and "text:line-break" a line break.
QString CellText(QXmlStreamReader& Xml) {
    QString text;
    int paragraphs = 0;
    int depth = 1;
    while (depth > 0 && !Xml.atEnd()) {
        Xml.readNext();
        if (Xml.isStartElement()) {
            ++depth;
            const QStringView name = Xml.name();
            if (name == QLatin1String("p") && paragraphs++ > 0)
                text += u'\n';
            else if (name == QLatin1String("s"))
                text += QString(std::max(1, Xml.attributes().value(QLatin1String("text:c")).toInt()), u' ');
            else if (name == QLatin1String("tab"))
                text += u'\t';
            else if (name == QLatin1String("line-break"))
                text += u'\n';
            else if (name == QLatin1String("annotation")) {
                // A comment on the cell is no part of its value; its end is read with it.
                Xml.skipCurrentElement();
                --depth;
            }
        } else if (Xml.isEndElement()) {
            --depth;
        } else if (Xml.isCharacters()) {
            text += Xml.text();
        }
    }
    return text;
}

// A count attribute of at least one.
qint64 Repeats(const QXmlStreamAttributes& A, QLatin1String Name) {
    return std::max<qint64>(1, A.value(Name).toLongLong());
}

constexpr qint64 MaxColumns = 16384;

} // namespace

QString ReadOdsRows(const QString& FileName, int Sheet, const TPriceListReader::TRowProc& OnRow) {
    TZipReader zip(FileName);
    const std::unique_ptr<QIODevice> entry = zip.OpenEntry(QStringLiteral("content.xml"));
    if (!entry)
        return QStringLiteral("Файл %1 не является таблицей ODS").arg(FileName);
    QXmlStreamReader xml(entry.get());
    int table = 0;
    bool inSheet = false;
    bool found = false;
    qint64 line = 0;
    qint64 rowRepeats = 1;
    QStringList cells;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("table") && xml.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                inSheet = ++table == Sheet;
                found = found || inSheet;
            } else if (inSheet && name == QLatin1String("table-row")) {
                rowRepeats = Repeats(xml.attributes(), QLatin1String("table:number-rows-repeated"));
                cells.clear();
            } else if (inSheet &&
                       (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell"))) {
                const QXmlStreamAttributes a = xml.attributes();
                const qint64 repeats = Repeats(a, QLatin1String("table:number-columns-repeated"));
                const QString type = a.value(QLatin1String("office:value-type")).toString();
                QString value = CellText(xml);
                // Numbers are taken from the value the file stores, not from the text as formatted.
                if (type == QLatin1String("float") || type == QLatin1String("currency") ||
                    type == QLatin1String("percentage"))
                    value = a.value(QLatin1String("office:value")).toString();
                if (value.isEmpty()) {
                    cells.resize(std::min<qint64>(MaxColumns, cells.size() + repeats));
                } else {
                    for (qint64 i = 0; i < repeats && cells.size() < MaxColumns; ++i)
                        cells << value;
                }
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (inSheet && name == QLatin1String("table-row")) {
                while (!cells.isEmpty() && cells.last().isEmpty())
                    cells.removeLast();
                if (cells.isEmpty()) {
                    line += rowRepeats;
                    continue;
                }
                for (qint64 i = 0; i < rowRepeats; ++i)
                    if (!OnRow(++line, cells))
                        return QString();
            } else if (inSheet && name == QLatin1String("table") &&
                       xml.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
                return QString();
            }
        }
    }
    if (xml.hasError())
        return QStringLiteral("Строка %1 листа: %2").arg(line).arg(xml.errorString());
    if (!found)
        return QStringLiteral("В таблице %1 нет листа %2").arg(FileName).arg(Sheet);
    return QString();
}
