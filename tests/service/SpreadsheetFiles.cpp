/*
 * Writes small XLSX and ODS workbooks from rows of typed cells, building each XML part as one
 * string and adding it as an entry through TZipWriter, and can damage one entry's checksum in a
 * finished archive. WriteXlsx builds and adds the worksheets one at a time while it collects the
 * workbook's sheet list, the relations and the shared strings. The workbook, relations, strings
 * and styles parts are added after the worksheets. WriteOds puts a stored mimetype entry first and
 * writes every sheet into the one content part. Failures are reported through gtest assertions.
 */
#include "SpreadsheetFiles.h"

#include "PriceListReader.h"
#include "ZipArchive.h"

#include <QFile>
#include <QHash>
#include <gtest/gtest.h>
#include <tuple>

namespace sheettest {

namespace {

// toHtmlEscaped turns &, <, > and " into entities, so the result can sit in element text and in
// quoted attribute values alike.
QString Escaped(const QString& S) {
    return S.toHtmlEscaped();
}

// A null device or a short write fails the test and ends this helper before the entry is closed.
// The text is always written as UTF-8, which matches the encoding declared in every XML header
// built here.
void AddEntry(TZipWriter& Zip, const QString& Name, const QString& Text, bool Packed = true) {
    const std::unique_ptr<QIODevice> f = Zip.NewEntry(Name, Packed);
    ASSERT_TRUE(f);
    const QByteArray data = Text.toUtf8();
    ASSERT_EQ(f->write(data), data.size());
    f->close();
}

} // namespace

// Sheets, rows and cells are numbered from 1 in the XML, while the loops count from 0.
void WriteXlsx(const QString& Path, const QList<TSheetRows>& Sheets, bool SharedText, bool Packed) {
    TZipWriter zip(Path);
    ASSERT_TRUE(zip.IsOpen());
    QStringList shared;
    QHash<QString, int> sharedIndex;
    QString workbook = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships\"><sheets>");
    // One Relationship per sheet, with ids starting at 10: sheet 1 is rId10 pointing at
    // worksheets/sheet1.xml. Because of this offset, an id number never equals its sheet number.
    QStringList relations;
    for (int s = 0; s < Sheets.size(); ++s) {
        // The relations are listed in the reverse order, so that the sheet's place in the workbook,
        // not the relation's, decides which sheet is which.
        workbook += QStringLiteral("<sheet name=\"Лист%1\" sheetId=\"%1\" r:id=\"rId%2\"/>").arg(s + 1).arg(s + 10);
        relations.prepend(QStringLiteral("<Relationship Id=\"rId%1\" Type=\"worksheet\" "
                                         "Target=\"worksheets/sheet%2.xml\"/>")
                              .arg(s + 10)
                              .arg(s + 1));
        QString sheet =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        for (int r = 0; r < Sheets[s].size(); ++r) {
            sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
            for (int c = 0; c < Sheets[s][r].size(); ++c) {
                const TCell& cell = Sheets[s][r][c];
                // The reference is the column letters from ColumnLetters plus the 1-based row
                // number, so cell c of row r lands where a reader expects it.
                const QString ref = ColumnLetters(c) + QString::number(r + 1);
                // A number goes out as written, with style 1, the currency format at index 1 of
                // cellXfs below.
                if (cell.Kind == TCell::ckNumber) {
                    sheet += QStringLiteral("<c r=\"%1\" s=\"1\"><v>%2</v></c>").arg(ref, cell.Value);
                } else if (cell.Kind == TCell::ckDate || cell.Kind == TCell::ckCustomDate) {
                    // The style index picks the date format: 2 is the built-in short date, 3 is
                    // the workbook's own format 165, in the order of cellXfs.
                    sheet += QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>")
                                 .arg(ref, cell.Kind == TCell::ckDate ? QStringLiteral("2") : QStringLiteral("3"),
                                      cell.Value);
                } else if (cell.Kind == TCell::ckFormula) {
                    // A formula cell gets no <v>, so the file holds no result for it. The formula
                    // always doubles column A of the same row, whatever the cell's Value.
                    sheet += QStringLiteral("<c r=\"%1\" s=\"1\"><f>A%2*2</f></c>").arg(ref).arg(r + 1);
                } else if (cell.Kind == TCell::ckText && SharedText) {
                    // Equal texts share one index, given in order of first appearance: for "a",
                    // "b", "a" the cells get 0, 1, 0, and the table holds only "a" and "b".
                    if (!sharedIndex.contains(cell.Value)) {
                        sharedIndex.insert(cell.Value, static_cast<int>(shared.size()));
                        shared << cell.Value;
                    }
                    sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(sharedIndex[cell.Value]);
                } else if (cell.Kind == TCell::ckText) {
                    // An inline text cell carries its escaped text in place. A ckEmpty cell
                    // matches no branch and writes nothing, so its reference is simply missing
                    // from the row.
                    sheet += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
                                 .arg(ref, Escaped(cell.Value));
                }
            }
            sheet += QStringLiteral("</row>");
        }
        sheet += QStringLiteral("</sheetData></worksheet>");
        // Each worksheet is added as soon as it is complete, so in the archive the worksheets come
        // before the workbook that names them.
        AddEntry(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1), sheet, Packed);
    }
    workbook += QStringLiteral("</sheets></workbook>");
    // The relations are joined in their prepended order, last sheet first.
    const QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                         relations.join(QString()) + QStringLiteral("</Relationships>");
    // A shared string may be made of runs, with a phonetic hint that is not part of the text.
    QString strings = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    // Each string is split into two runs at half its length, for example "Товар" into "То" and
    // "вар". A reader has to join the runs and skip the rPh hint to get the text back.
    for (const QString& t : shared) {
        const qsizetype half = t.size() / 2;
        strings += QStringLiteral("<si><r><t xml:space=\"preserve\">%1</t></r><r><t xml:space=\"preserve\">%2</t></r>"
                                  "<rPh><t>ヒント</t></rPh></si>")
                       .arg(Escaped(t.left(half)), Escaped(t.mid(half)));
    }
    strings += QStringLiteral("</sst>");
    // Cell formats: 1 a currency whose text holds letters of dates only quoted, escaped or as
    // padding, 2 the built-in short date, 3 a date format of the workbook's own.
    const QString styles = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
        "<numFmt numFmtId=\"164\" formatCode=\"_-* #,##0.00\\ &quot;грн.&quot;_-;[Red]\\-#,##0.00\\ &quot;д&quot;\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[$-419]dd/mm/yyyy;@\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
        "<xf numFmtId=\"165\"/></cellXfs></styleSheet>");
    // These parts are added after every worksheet, because the workbook and the relations are only
    // complete once the loop has seen all sheets.
    AddEntry(zip, QStringLiteral("xl/workbook.xml"), workbook, Packed);
    AddEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels, Packed);
    AddEntry(zip, QStringLiteral("xl/sharedStrings.xml"), strings, Packed);
    AddEntry(zip, QStringLiteral("xl/styles.xml"), styles, Packed);
    ASSERT_TRUE(zip.Close());
}

// Same sheet model as WriteXlsx. Date and formula cells ignore Value here; they always write the
// fixed date and the fixed formula shown in cellXml.
void WriteOds(const QString& Path, const QList<TSheetRows>& Sheets, bool Packed) {
    TZipWriter zip(Path);
    ASSERT_TRUE(zip.IsOpen());
    // The mimetype entry comes first and is always stored unpacked, whatever Packed says.
    AddEntry(zip, QStringLiteral("mimetype"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), false);
    QString content = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>");
    // A number keeps its dotted value in office:value, while the shown text uses a comma: "12.5"
    // gives value 12.5 and text "12,5 ₴". A text turns each double space into a space plus
    // <text:s/>, so "a  b" becomes "a <text:s/>b". ckEmpty falls to the default, a bare cell.
    const auto cellXml = [](const TCell& c) {
        switch (c.Kind) {
        case TCell::ckNumber:
            // The shown text has a comma and a currency sign; the value is what counts.
            return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"><text:p>%2 "
                                  "₴</text:p></table:table-cell>")
                .arg(c.Value, QString(c.Value).replace(u'.', u','));
        case TCell::ckText:
            return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                                  "</table:table-cell>")
                .arg(Escaped(c.Value).replace(QLatin1String("  "), QLatin1String(" <text:s/>")));
        case TCell::ckDate:
        case TCell::ckCustomDate:
            return QStringLiteral("<table:table-cell office:value-type=\"date\" office:date-value=\"2023-03-15\">"
                                  "<text:p>15.03.2023</text:p></table:table-cell>");
        case TCell::ckFormula:
            return QStringLiteral("<table:table-cell table:formula=\"of:=[.A1]*2\"/>");
        default:
            return QStringLiteral("<table:table-cell/>");
        }
    };
    for (int s = 0; s < Sheets.size(); ++s) {
        // Each table first declares 1024 columns through one repeated column element.
        content += QStringLiteral("<table:table table:name=\"Лист%1\"><table:table-column "
                                  "table:number-columns-repeated=\"1024\"/>")
                       .arg(s + 1);
        for (const QList<TCell>& row : Sheets[s]) {
            content += QStringLiteral("<table:table-row>");
            // The index advances by the run length. For a row x, x, x, y, the first step writes
            // one x cell repeated 3 times and moves c from 0 to 3.
            for (int c = 0; c < row.size();) {
                int same = 1;
                while (c + same < row.size() && row[c + same].Kind == row[c].Kind &&
                       row[c + same].Value == row[c].Value)
                    ++same;
                QString x = cellXml(row[c]);
                // The repeat attribute goes into the run's first cell element. The element name
                // stays the first text of each cell's XML, so the replace hits it for every kind.
                if (same > 1)
                    x.replace(QLatin1String("<table:table-cell"),
                              QStringLiteral("<table:table-cell table:number-columns-repeated=\"%1\"").arg(same));
                content += x;
                c += same;
            }
            // Spreadsheets close every row with the empty rest of its columns.
            content += QStringLiteral("<table:table-cell table:number-columns-repeated=\"1000\"/></table:table-row>");
        }
        // A block of empty rows closes each table, given once with a repeat count of 1048000. Only
        // the repeat counts show the sheet's nominal size; it is far larger than its data.
        content += QStringLiteral("<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                                  "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>");
    }
    content += QStringLiteral("</office:spreadsheet></office:body></office:document-content>");
    AddEntry(zip, QStringLiteral("content.xml"), content, Packed);
    ASSERT_TRUE(zip.Close());
}

// Reads the whole archive, changes one byte of the checksum field in each matching header, and
// writes the bytes back over the file.
void BreakChecksum(const QString& Path, const QString& Entry) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = Entry.toUtf8();
    // The local header: signature, then the checksum at 14 and the name at 30; the directory's
    // header: the checksum at 16 and the name at 46.
    int changed = 0;
    // Each tuple gives a header signature, the offset of its checksum, and the offset of its file
    // name.
    for (const auto& [signature, crcAt, nameAt] :
         {std::tuple{QByteArrayLiteral("PK\x03\x04"), 14, 30}, std::tuple{QByteArrayLiteral("PK\x01\x02"), 16, 46}}) {
        // Every occurrence of the signature is checked. The search goes on 4 bytes past the
        // signature just found.
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            // Only headers whose file name at the fixed offset starts with the entry's UTF-8 name
            // are changed.
            if (bytes.mid(at + nameAt, name.size()) != name)
                continue;
            // XOR with a nonzero mask always changes the byte, so the stored checksum no longer
            // matches the data.
            bytes[at + crcAt] = static_cast<char>(bytes[at + crcAt] ^ 0x5A);
            ++changed;
        }
    }
    // Exactly one local header and one directory header have to match. Any other count means the
    // entry was missing, or was found more than once.
    ASSERT_EQ(changed, 2) << "the entry " << Entry.toStdString() << " found in both headers";
    // The length is unchanged, so writing from offset 0 overwrites the file byte for byte.
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace sheettest
