// The rows of one sheet of an XLSX workbook, read from the zip entry as a stream of XML: the
// workbook names its sheets in order, its relations say which entry holds each, and the cells
// refer to the shared strings by number. Only the shared strings are kept in memory.
#include "PriceListReader.h"
#include "ZipArchive.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// One entry of the open archive, read as XML; Read is called with the reader positioned at
// the entry's start. False when the archive has no such entry.
bool ReadEntry(TZipReader& Zip, const QString& Name, const std::function<void(QXmlStreamReader&)>& Read) {
    const std::unique_ptr<QIODevice> entry = Zip.OpenEntry(Name);
    if (!entry)
        return false;
    QXmlStreamReader xml(entry.get());
    Read(xml);
    return true;
}

// The text of an element with rich-text runs: the "t" elements inside, the phonetic hints left out.
QString InlineText(QXmlStreamReader& Xml) {
    const QStringView end = Xml.name();
    const QString endName = end.toString();
    QString text;
    int phonetic = 0;
    while (!Xml.atEnd()) {
        Xml.readNext();
        if (Xml.isStartElement()) {
            if (Xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (Xml.name() == QLatin1String("t") && phonetic == 0)
                text += Xml.readElementText();
        } else if (Xml.isEndElement()) {
            if (Xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (Xml.name() == endName)
                break;
        }
    }
    return text;
}

// The entry of the Sheet-th sheet (from 1), or empty.
QString SheetEntry(TZipReader& Zip, int Sheet) {
    QString relationId;
    int seen = 0;
    ReadEntry(Zip, QStringLiteral("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        while (!xml.atEnd() && relationId.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet") &&
                ++seen == Sheet) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        relationId = a.value().toString();
            }
        }
    });
    if (relationId.isEmpty())
        return QString();
    QString target;
    ReadEntry(Zip, QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QXmlStreamReader& xml) {
        while (!xml.atEnd() && target.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == relationId)
                target = xml.attributes().value(QLatin1String("Target")).toString();
        }
    });
    if (target.startsWith(u'/'))
        return target.mid(1);
    return target.isEmpty() ? QString() : QStringLiteral("xl/") + target;
}

QStringList SharedStrings(TZipReader& Zip) {
    QStringList strings;
    ReadEntry(Zip, QStringLiteral("xl/sharedStrings.xml"), [&](QXmlStreamReader& xml) {
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                strings << InlineText(xml);
    });
    return strings;
}

// The column of a cell reference ("C12" is 2); -1 when there is none.
int CellColumn(QStringView Ref) {
    qsizetype letters = 0;
    while (letters < Ref.size() && Ref[letters].isLetter())
        ++letters;
    return ColumnIndexOf(Ref.left(letters).toString());
}

// A sheet's column count is bounded by the format; a reference beyond it is a broken file.
constexpr int MaxColumns = 16384;

} // namespace

QString ReadXlsxRows(const QString& FileName, int Sheet, const TPriceListReader::TRowProc& OnRow) {
    TZipReader zip(FileName);
    if (!zip.IsOpen())
        return QStringLiteral("Файл %1 не является книгой XLSX").arg(FileName);
    const QString entry = SheetEntry(zip, Sheet);
    if (entry.isEmpty())
        return QStringLiteral("В книге %1 нет листа %2").arg(FileName).arg(Sheet);
    const QStringList shared = SharedStrings(zip);

    QString error;
    const bool found = ReadEntry(zip, entry, [&](QXmlStreamReader& xml) {
        qint64 line = 0;
        QStringList cells;
        int column = 0;
        QString type;
        bool stopped = false;
        while (!stopped && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringView name = xml.name();
                if (name == QLatin1String("row")) {
                    const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong();
                    line = r > 0 ? r : line + 1;
                    cells.clear();
                    column = 0;
                } else if (name == QLatin1String("c")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    const int at =
                        a.hasAttribute(QLatin1String("r")) ? CellColumn(a.value(QLatin1String("r"))) : column;
                    if (at < 0 || at >= MaxColumns) {
                        error = QStringLiteral("Строка %1 листа: неверная ссылка на ячейку").arg(line);
                        return;
                    }
                    column = at;
                    type = a.value(QLatin1String("t")).toString();
                } else if (name == QLatin1String("v") || name == QLatin1String("is")) {
                    QString value = name == QLatin1String("is") ? InlineText(xml) : xml.readElementText();
                    if (type == QLatin1String("s")) {
                        bool ok = false;
                        const int index = value.toInt(&ok);
                        if (!ok || index < 0 || index >= shared.size()) {
                            error = QStringLiteral("Строка %1 листа: нет общей строки %2").arg(line).arg(value);
                            return;
                        }
                        value = shared[index];
                    } else if (type == QLatin1String("b")) {
                        value = value == QLatin1String("1") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
                    }
                    while (cells.size() <= column)
                        cells << QString();
                    cells[column] = value;
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("c"))
                    ++column;
                else if (xml.name() == QLatin1String("row"))
                    stopped = !OnRow(line, cells);
            }
        }
        if (xml.hasError())
            error = QStringLiteral("Строка %1 листа: %2").arg(line).arg(xml.errorString());
    });
    if (!found)
        return QStringLiteral("В книге %1 нет листа %2").arg(FileName).arg(Sheet);
    return error;
}
