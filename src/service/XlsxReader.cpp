// The rows of one sheet of an XLSX workbook, read from the zip entry as a stream of XML: the
// workbook names its sheets in order, its relations say which entry holds each, the cells refer to
// the shared strings by number and to the styles, whose number formats tell a date from a number.
// Only the shared strings and the styles are kept in memory, both bounded.
#include "PriceListReader.h"
#include "UserText.h"

#include <QHash>
#include <QXmlStreamReader>
#include <vector>

namespace {

// A sheet's column count is bounded by the format; a reference beyond it is a broken file.
constexpr int MaxColumns = 16384;
// Spreadsheet programs keep at most 64,000 cell formats in a workbook.
constexpr qsizetype MaxStyles = 65536;

// The shared strings, all in one text with where each ends: a million names cost their characters
// and eight bytes each.
class TSharedStrings {
public:
    qsizetype Size() const { return static_cast<qsizetype>(FEnds.size()); }
    QString At(qsizetype I) const {
        const qsizetype from = I == 0 ? 0 : FEnds[static_cast<size_t>(I - 1)];
        return FText.mid(from, FEnds[static_cast<size_t>(I)] - from);
    }
    void Add(const QString& S) {
        FText += S;
        FEnds.push_back(FText.size());
    }
    qsizetype Chars() const { return FText.size(); }

private:
    QString FText;
    std::vector<qsizetype> FEnds;
};

// One workbook being read: the archive, the name shown in messages, the limits and the first fault.
struct TWorkbook {
    TZipReader& Zip;
    QString Name;
    const TSpreadsheetLimits& Limits;
    TSheetFault Fault;

    // Reads the entry Part as XML with Read, which returns false when it stopped the reading on
    // purpose (the rest of the entry is then left unchecked) and may set Fault. False when the
    // archive has no such entry and Fault is clear; false with Fault for a part refused, damaged
    // or holding what Read refused.
    bool ReadEntry(const QString& Part, const std::function<bool(QXmlStreamReader&)>& Read) {
        QString refusal;
        const std::unique_ptr<TZipEntry> entry = Zip.OpenEntry(Part, &refusal);
        if (!entry) {
            if (!refusal.isEmpty())
                Fault = {QStringLiteral("%1: файл не загружен: %2").arg(Name, refusal), QString()};
            return false;
        }
        QXmlStreamReader xml(entry.get());
        const bool whole = Read(xml);
        if (!Fault.Ok())
            return false;
        if (xml.hasError() || !entry->Fault().isEmpty() || (whole && !entry->Finish())) {
            Fault = DamagedSheet(Name, Part, xml, entry.get());
            return false;
        }
        return true;
    }

    // The text of an element with rich-text runs: the "t" elements inside, the phonetic hints left
    // out; Where names the cell or the shared string in the fault of a text too long.
    bool InlineText(QXmlStreamReader& Xml, const QString& Where, QString& Text) {
        const QString endName = Xml.name().toString();
        Text.clear();
        int phonetic = 0;
        bool inText = false;
        while (!Xml.atEnd()) {
            Xml.readNext();
            if (Xml.isStartElement()) {
                if (Xml.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (Xml.name() == QLatin1String("t") && phonetic == 0)
                    inText = true;
            } else if (Xml.isEndElement()) {
                if (Xml.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (Xml.name() == QLatin1String("t"))
                    inText = false;
                else if (Xml.name() == endName)
                    break;
            } else if (inText && Xml.isCharacters()) {
                Text += Xml.text();
                if (Text.size() > Limits.MaxCellChars)
                    return TooLong(Where);
            }
        }
        return true;
    }

    // The text of an element without children (a cell's value).
    bool ElementText(QXmlStreamReader& Xml, const QString& Where, QString& Text) {
        Text.clear();
        while (!Xml.atEnd()) {
            Xml.readNext();
            if (Xml.isEndElement())
                break;
            if (Xml.isCharacters()) {
                Text += Xml.text();
                if (Text.size() > Limits.MaxCellChars)
                    return TooLong(Where);
            }
        }
        return true;
    }

    bool TooLong(const QString& Where) {
        Fault = {
            QStringLiteral("%1: файл не загружен: %2 длиннее %3 символов").arg(Name, Where).arg(Limits.MaxCellChars),
            QString()};
        return false;
    }
};

// The entry of the Sheet-th sheet (from 1), or empty.
QString SheetEntry(TWorkbook& Book, int Sheet) {
    QString relationId;
    int seen = 0;
    Book.ReadEntry(QStringLiteral("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        while (!xml.atEnd() && relationId.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet") &&
                ++seen == Sheet) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        relationId = a.value().toString();
            }
        }
        return true;
    });
    if (relationId.isEmpty())
        return QString();
    QString target;
    Book.ReadEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QXmlStreamReader& xml) {
        while (!xml.atEnd() && target.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == relationId)
                target = xml.attributes().value(QLatin1String("Target")).toString();
        }
        return true;
    });
    if (target.startsWith(u'/'))
        return target.mid(1);
    return target.isEmpty() ? QString() : QStringLiteral("xl/") + target;
}

void ReadSharedStrings(TWorkbook& Book, TSharedStrings& Strings) {
    Book.ReadEntry(QStringLiteral("xl/sharedStrings.xml"), [&](QXmlStreamReader& xml) {
        QString text;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
                continue;
            if (Strings.Size() >= Book.Limits.MaxSharedStrings) {
                Book.Fault = {QStringLiteral("%1: файл не загружен: в книге больше %2 общих строк")
                                  .arg(Book.Name)
                                  .arg(Book.Limits.MaxSharedStrings),
                              QString()};
                return false;
            }
            if (!Book.InlineText(xml, QStringLiteral("общая строка %1").arg(Strings.Size()), text))
                return false;
            Strings.Add(text);
            if (Strings.Chars() > Book.Limits.MaxSharedChars) {
                Book.Fault = {QStringLiteral("%1: файл не загружен: в общих строках книги больше %2 символов")
                                  .arg(Book.Name)
                                  .arg(Book.Limits.MaxSharedChars),
                              QString()};
                return false;
            }
        }
        return true;
    });
}

// Whether a number format shows a date or a time. The built-in formats 14-22 and 45-47 are dates
// and times (27-36 and 50-58 in the East Asian editions); a format of its own is one when, leaving
// out quoted text, escaped characters, fill and padding characters and the bracketed colours and
// locales, it still holds a letter of a day, month, year, hour or second.
bool IsDateFormat(int Id, const QString& Code) {
    if ((Id >= 14 && Id <= 22) || (Id >= 27 && Id <= 36) || (Id >= 45 && Id <= 47) || (Id >= 50 && Id <= 58))
        return true;
    if (Code.isEmpty())
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < Code.size(); ++i) {
        const QChar c = Code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = Code.indexOf(u']', i);
            const QString inside = Code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // [h], [mm], [ss]: a time running past a day.
            if (!inside.isEmpty() && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's') &&
                inside.count(inside[0]) == inside.size())
                return true;
            if (end < 0)
                break;
            i = end;
        } else {
            const QChar l = c.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                return true;
        }
    }
    return false;
}

// Which cell formats (by their place among the workbook's cell formats) show dates.
QList<bool> DateStyles(TWorkbook& Book) {
    QHash<int, QString> codes;
    QList<bool> dates;
    Book.ReadEntry(QStringLiteral("xl/styles.xml"), [&](QXmlStreamReader& xml) {
        bool inCellFormats = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringView name = xml.name();
                const QXmlStreamAttributes a = xml.attributes();
                if (name == QLatin1String("numFmt") && codes.size() < MaxStyles) {
                    codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                 a.value(QLatin1String("formatCode")).toString());
                } else if (name == QLatin1String("cellXfs")) {
                    inCellFormats = true;
                } else if (inCellFormats && name == QLatin1String("xf")) {
                    if (dates.size() >= MaxStyles) {
                        Book.Fault = {QStringLiteral("%1: файл не загружен: в книге больше %2 форматов ячеек")
                                          .arg(Book.Name)
                                          .arg(MaxStyles),
                                      QString()};
                        return false;
                    }
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    dates << IsDateFormat(id, codes.value(id));
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inCellFormats = false;
            }
        }
        return true;
    });
    return dates;
}

// The column of a cell reference ("C12" is 2); -1 when there is none.
int CellColumn(QStringView Ref) {
    qsizetype letters = 0;
    while (letters < Ref.size() && Ref[letters].isLetter())
        ++letters;
    return ColumnIndexOf(Ref.left(letters).toString());
}

// The cell being read: where it stands and what it said of itself.
struct TCellState {
    int Column = 0;
    QString Type;
    int Style = -1;
    bool Formula = false;
    bool Value = false;
};

} // namespace

TSheetFault ReadXlsxRows(QIODevice& Device, const QString& Name, int Sheet,
                         const TPriceListReader::TSheetRowProc& OnRow, const TSpreadsheetLimits& Limits) {
    TZipReader zip(Device, Limits.Zip);
    if (!zip.IsOpen())
        return {QStringLiteral("Файл %1 не является книгой XLSX").arg(Name), QString()};
    TWorkbook book{zip, Name, Limits, {}};
    const QString entry = SheetEntry(book, Sheet);
    if (!book.Fault.Ok())
        return book.Fault;
    if (entry.isEmpty())
        return {QStringLiteral("В книге %1 нет листа %2").arg(Name).arg(Sheet), QString()};
    TSharedStrings shared;
    ReadSharedStrings(book, shared);
    const QList<bool> dateStyles = DateStyles(book);
    if (!book.Fault.Ok())
        return book.Fault;

    const bool found = book.ReadEntry(entry, [&](QXmlStreamReader& xml) {
        TSheetRow row;
        TCellState cell;
        QString value;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringView name = xml.name();
                if (name == QLatin1String("row")) {
                    const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong();
                    row.Line = r > 0 ? r : row.Line + 1;
                    row.Cells.clear();
                    row.Marks.clear();
                    cell.Column = 0;
                } else if (name == QLatin1String("c")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    const int at =
                        a.hasAttribute(QLatin1String("r")) ? CellColumn(a.value(QLatin1String("r"))) : cell.Column;
                    if (at < 0 || at >= MaxColumns) {
                        book.Fault = {QStringLiteral("%1: файл повреждён (строка %2 листа: неверная ссылка на ячейку)")
                                          .arg(Name)
                                          .arg(row.Line),
                                      QString()};
                        return false;
                    }
                    bool styled = false;
                    const int style = a.value(QLatin1String("s")).toInt(&styled);
                    cell = {at, a.value(QLatin1String("t")).toString(), styled ? style : -1, false, false};
                } else if (name == QLatin1String("f")) {
                    cell.Formula = true;
                } else if (name == QLatin1String("v") || name == QLatin1String("is")) {
                    const QString where = QStringLiteral("ячейка ") + CellName(cell.Column, row.Line);
                    if (!(name == QLatin1String("is") ? book.InlineText(xml, where, value)
                                                      : book.ElementText(xml, where, value)))
                        return false;
                    if (cell.Type == QLatin1String("s")) {
                        bool ok = false;
                        const qsizetype index = value.toLongLong(&ok);
                        if (!ok || index < 0 || index >= shared.Size()) {
                            book.Fault = {QStringLiteral("%1: файл повреждён (ячейка %2 ссылается на общую строку "
                                                         "%3, которой нет)")
                                              .arg(Name, CellName(cell.Column, row.Line), ShownValue(value)),
                                          QString()};
                            return false;
                        }
                        value = shared.At(index);
                    } else if (cell.Type == QLatin1String("b")) {
                        value = value == QLatin1String("1") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
                    }
                    cell.Value = !value.isEmpty();
                    while (row.Cells.size() <= cell.Column)
                        row.Cells << QString();
                    row.Cells[cell.Column] = value;
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("c")) {
                    // A formula keeps its result in the value; without one the cell's value is unknown.
                    if (cell.Formula && !cell.Value)
                        row.Marks.append({cell.Column, TCellMark::cmFormulaWithoutValue});
                    else if (cell.Value && (cell.Type == QLatin1String("d") ||
                                            ((cell.Type.isEmpty() || cell.Type == QLatin1String("n")) &&
                                             cell.Style >= 0 && dateStyles.value(cell.Style))))
                        row.Marks.append({cell.Column, TCellMark::cmDate});
                    cell = {cell.Column + 1, QString(), -1, false, false};
                } else if (xml.name() == QLatin1String("row")) {
                    if (!OnRow(row))
                        return false;
                }
            }
        }
        return true;
    });
    if (!book.Fault.Ok())
        return book.Fault;
    if (!found)
        return {QStringLiteral("В книге %1 нет листа %2").arg(Name).arg(Sheet), QString()};
    return {};
}
