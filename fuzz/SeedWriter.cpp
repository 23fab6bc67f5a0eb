// Writes the seed corpora of the fuzz targets into fuzz/corpus: a few well-formed exchanges and
// files each target starts from. Run once after a format changes: fuzz_seed_writer <fuzz/corpus>.
#include "EcrHarness.h"
#include "JournalDocument.h"
#include "JournalGenerator.h"
#include "SimPrinter.h"
#include "Win1251.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// The corpus folder named on the command line, set once in main before any seed is written.
QString Root;

// This creates the target's folder under Root if needed. A failed write is only reported on
// stderr; the other seeds are still written.
void Put(const QString& Target, const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(Root + QLatin1Char('/') + Target);
    QFile f(Root + QLatin1Char('/') + Target + QLatin1Char('/') + Name);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}

// A command inside its own set: open, answer, close.
QByteArray Command(const QByteArray& Payload, uint8_t Error = 0) {
    // Every part of the set is an answer packet of set 5. Only the middle one carries the payload
    // and the error code.
    return EcrAnswer({}, 0, 5, ecrpacket::CopOpenSet) + EcrAnswer(Payload, Error) +
           EcrAnswer({}, 0, 5, ecrpacket::CopCloseSet);
}

QByteArray Fields(const QStringList& F) {
    // Each field ends with a tab and the answer starts with "P\t"; Fields({"21"}) gives "P\t21\t",
    // encoded in Windows-1251.
    return win1251::Encode(QStringLiteral("P\t") + F.join(QLatin1Char('\t')) + QLatin1Char('\t'));
}

// A complete article answer of 15 fields. It is reused both as a packet payload here and as a bare
// seed of article_answer.
const QByteArray Article = Fields({"5", "1", "1", "1", "0", "12.50", "125.00", "10.000", "3.000", "4820000000001", "",
                                   "", "", QStringLiteral("Хлеб"), "0"});

// Each register_answers seed starts with one byte that picks the exchange, numbered as in the
// comments below. The answer packets follow in the order they are sent.
void RegisterSeeds(const jw::TJournalDocument& Doc) {
    const QString t = QStringLiteral("register_answers");
    // 0: session
    Put(t, "session",
        QByteArray(1, '\0') + Command(Fields({"ТВ00000042"})) +
            EcrAnswer("0\t1\t1\t1\t0\t", 0, 255, ecrpacket::CopOpenSet) + Command("P\t"));
    // The refusal is carried both in the "F" answers and in the error byte 13 of the later
    // packets.
    Put(t, "session-refused",
        QByteArray(1, '\0') + Command("F\t-3\tНет такого параметра\t") + EcrAnswer({}, 13, 255, ecrpacket::CopOpenSet) +
            Command("E12", 13));
    // 1: journal
    QByteArray journal(1, '\1');
    journal += Command(Fields({"010324080000", "310324200000", "1", "40"}));
    journal += Command(Fields({"010324080000", "310324200000", "7", "9"}));
    journal += Command(Fields(Doc.HeaderAnswer()));
    // mid(0, 3) takes at most the first three records, fewer if the document has fewer.
    for (const QString& r : Doc.Base64Records().mid(0, 3))
        journal += Command(Fields({r}));
    // value(0) gives an empty string when the document has no printed lines.
    journal += Command(Fields({Doc.PrintedLines().value(0)}));
    Put(t, "journal", journal);
    Put(t, "journal-end", QByteArray(1, '\1') + Command("F\t-5000\t\t") + Command("F\t-5000\t\t"));
    // 2: articles
    Put(t, "articles",
        QByteArray(1, '\2') + Command(Article) + Command(Article) + Command(Article) + Command("P\t") +
            Command(Fields({"21"})));
    // 3: parameters
    Put(t, "parameters",
        QByteArray(1, '\3') + Command(Fields({"ТВ00000042"})) + Command(Fields({"МАГАЗИН"})) + Command(Fields({"21"})) +
            EcrAnswer(win1251::Encode(QStringLiteral("P\tРядок 2\t"))));
    // 4: bare packets
    Put(t, "packets",
        QByteArray(1, '\4') + EcrAnswer("0\t", 0, 9, ecrpacket::CopOpenSet) +
            EcrAnswer({}, 0, 5, ecrpacket::CopOpenSet) + EcrAnswer("P\t80\t") +
            EcrAnswer({}, 0, 5, ecrpacket::CopCloseSet));
}

// These seeds are bare payloads without any packet header, unlike those of register_answers.
void ArticleSeeds() {
    const QString t = QStringLiteral("article_answer");
    Put(t, "article", Article);
    Put(t, "refused", "F\t-1\tНет артикула\t");
    // Boundary values: 4294967295 is the largest 32-bit unsigned number and 255 the largest byte.
    // There is also a negative price, three decimals, an exponent and empty text fields.
    Put(t, "big-values",
        Fields({"4294967295", "255", "255", "255", "255", "99999999.99", "-0.01", "0.001", "1e3", "", "", "", "", "",
                "4294967295"}));
}

// A printer answer frame as the printer sends it, status bytes given without their 0x80.
QByteArray Frame(uint8_t Cmd, const QString& Data, const std::array<uint8_t, 6>& Status = {}) {
    return regsim::TSimPrinter::EncodeAnswer(0x21, Cmd, win1251::Encode(Data), Status);
}

void PrinterSeeds() {
    const QString t = QStringLiteral("fp_frames");
    Put(t, "answers",
        Frame(0x71, "41") + Frame(0x6B, "P,12,А,1,12.50,0.000,Хлеб") + Frame(0x6B, "P,12,А,1") + Frame(0x31, "") +
            Frame(0x35, "F,0"));
    // Bytes before the first frame, and a single 0x15 (NAK) byte between two frames.
    Put(t, "busy-nak", QByteArray("\x16\x16") + Frame(0x71, "7") + QByteArray("\x15") + Frame(0x6B, "F"));
    // The second argument sets the first and third of the six status bytes.
    Put(t, "error-status", Frame(0x71, "7", {0x20, 0, 0x04, 0, 0, 0}));
}

void JournalSeeds(const QList<jw::TJournalDocument>& Docs) {
    const QString t = QStringLiteral("journal_records");
    for (int i = 0; i < Docs.size(); ++i) {
        QByteArray text;
        // Each file holds document i and the one after it. The last file has only the last
        // document.
        for (int j = i; j < std::min<int>(i + 2, Docs.size()); ++j) {
            // A document is its header in Base64 on one line, its records one per line, and then a
            // blank line.
            text += jw::ToBase64(Docs[j].HeaderBytes()).toLatin1() + '\n';
            for (const QString& r : Docs[j].Base64Records())
                text += r.toLatin1() + '\n';
            text += '\n';
        }
        // Names are numbered with two digits, from docs-00 upward.
        Put(t, QStringLiteral("docs-%1").arg(i, 2, 10, QLatin1Char('0')), text);
    }
}

void FileSeeds() {
    // The rows separated by ';' include a quoted name with doubled quotes and a ';' inside, a
    // comma used as decimal point, single quotes, an almost empty row and CRLF line ends.
    Put("csv_articles", "articles",
        win1251::Encode(QStringLiteral("ТВ00000042;5;Хлеб;12.5;3;1;1;1;0;4820000000001;;;\r\n"
                                       "0;6;\"Молоко \"\"Ферма\"\"; 1л\";28,90;0;1;2;2;0;;;;\r\n"
                                       ";7;'Сыр';;;;;;;;;;\r\n")));
    // The same layout in UTF-8 behind a byte order mark, with an LF line end.
    Put("csv_articles", "utf8-bom",
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("0;8;Чай;1.5;1;1;1;1;0;;;;\n").toUtf8());
    // The first Art uses upper-case attribute names and the second lower-case ones. The second
    // also has an entity and a nested element with its own CODE.
    Put("xml_articles", "articles",
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ARTICLES><Art SERIAL=\"ТВ00000042\" CODE=\"5\" "
                       "NAME=\"Хлеб\" PRICE=\"12.5\" AMOUNT=\"3\" NUMDEP=\"1\" AGROUP=\"1\" TAX=\"1\" FLAG=\"0\" "
                       "BARCODE=\"4820000000001\" BARCODE2=\"\" LCODE=\"\" LAMOUNT=\"1e2\"/><Art code=\"6\" "
                       "name=\"Молоко &amp; кефир\"><inner CODE=\"9\"/></Art></ARTICLES>\n")
            .toUtf8());
    // The declaration says ANSI and the bytes are Windows-1251. The settings include entity
    // references and an empty element.
    Put("settings_file", "settings",
        win1251::Encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>127.0.0.1</IP>\n"
                                       "  <Port>5001</Port>\n  <AutoConnect>True</AutoConnect>\n"
                                       "  <Shop>Магазин &lt;1&gt;</Shop>\n  <Empty/>\n</Config>\n")));
    Put("settings_file", "utf8",
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Grid><Width a=\"1\">"
                       "120</Width></Grid><Name>Ελληνικά</Name></Config>")
            .toUtf8());
}

// A workbook's entries: a title row, a number, a shared and an inline text, a formula without its
// value, a date in a format of the workbook's own and one built in.
const QList<QPair<QString, QByteArray>>& XlsxEntries() {
    // Built on first use and kept for later calls, since both the archives and the lists are made
    // from the same entries.
    static const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("xl/workbook.xml"), "<workbook xmlns:r=\"r\"><sheets><sheet name=\"1\" r:id=\"rId1\"/><sheet "
                                            "name=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
         "Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<sst><si><t>Код</t></si><si><r><t>Хл</t></r><r><t>еб</t></r><rPh><t>x</t></rPh></si></sst>"},
        {QStringLiteral("xl/styles.xml"),
         "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[$-419]dd/mm/yyyy;@\"/><numFmt "
         "numFmtId=\"165\" formatCode=\"#,##0.00\\ &quot;грн&quot;\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf "
         "numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>Цена</t>"
         "</is></c></row><row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" "
         "s=\"3\"><v>12.5</v></c><c r=\"D2\" s=\"1\"><v>45000</v></c></row><row><c r=\"C3\"><f>C2*2</f></c><c "
         "s=\"2\"><v>45001</v></c><c t=\"b\"><v>1</v></c><c t=\"d\"><v>2023-03-15</v></c></row></sheetData>"
         "</worksheet>"},
        {QStringLiteral("xl/worksheets/sheet2.xml"), "<worksheet><sheetData><row r=\"7\"><c r=\"AB7\" "
                                                     "t=\"str\"><f>1</f><v>x</v></c></row></sheetData></worksheet>"},
    };
    return entries;
}

const QList<QPair<QString, QByteArray>>& OdsEntries() {
    static const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("content.xml"),
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
         "<table:table><table:table-row><table:table-cell office:value-type=\"string\"><text:p>Код</text:p>"
         "</table:table-cell><table:table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
         "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"float\" "
         "office:value=\"5\"><text:p>5</text:p></table:table-cell><table:table-cell><text:p>Хлеб<text:s "
         "text:c=\"2\"/>белый<text:tab/></text:p><text:p>x<text:line-break/></text:p><office:annotation><text:p>"
         "нет</text:p></office:annotation></table:table-cell><table:table-cell office:value-type=\"date\" "
         "office:date-value=\"2023-03-15\"><text:p>15.03.2023</text:p></table:table-cell><table:table-cell "
         "table:formula=\"of:=1\"/></table:table-row><table:table-row table:number-rows-repeated=\"1000\">"
         "<table:table-cell/></table:table-row></table:table><table:table><table:table-row><table:covered-table-cell "
         "office:value-type=\"currency\" office:value=\"1.5\"/></table:table-row></table:table>"
         "</office:spreadsheet></office:body></office:document-content>"},
    };
    return entries;
}

// The archive of Entries as a file holds it.
QByteArray Archive(const QList<QPair<QString, QByteArray>>& Entries, bool Packed) {
    // The archive is written to a hidden file in the corpus folder, read back and removed. The
    // writer lives in its own block so it is gone before the file is read.
    const QString path = Root + QStringLiteral("/.archive.zip");
    {
        TZipWriter zip(path);
        for (const auto& [name, content] : Entries)
            if (const std::unique_ptr<QIODevice> e = zip.NewEntry(name, Packed && name != QLatin1String("mimetype")))
                e->write(content);
        zip.Close();
    }
    QFile f(path);
    // A file that cannot be opened gives an empty archive, and the seed is then just the flag
    // byte.
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.remove();
    return bytes;
}

// The entries as a list the target packs itself: name, NUL, content, NUL.
QByteArray List(const QList<QPair<QString, QByteArray>>& Entries) {
    QByteArray list;
    for (const auto& [name, content] : Entries)
        list += name.toUtf8() + '\0' + content + '\0';
    return list;
}

// The first byte: 1 for ODS, 2 to pack the entries listed, 4 to deflate them, 16 for the second sheet.
void SpreadsheetSeeds() {
    const QString t = QStringLiteral("spreadsheets");
    Put(t, "xlsx-packed", QByteArray(1, '\0') + Archive(XlsxEntries(), true));
    Put(t, "xlsx-stored", QByteArray(1, '\0') + Archive(XlsxEntries(), false));
    Put(t, "ods-stored", QByteArray(1, '\1') + Archive(OdsEntries(), false));
    Put(t, "xlsx-list", QByteArray(1, '\2') + List(XlsxEntries()));
    // 0x12 is 16 plus 2: the listed xlsx entries, packed by the target, read from the second
    // sheet.
    Put(t, "xlsx-list-sheet2", QByteArray(1, '\x12') + List(XlsxEntries()));
    // 3 is 1 plus 2, so these are the ODS entries listed.
    Put(t, "ods-list", QByteArray(1, '\3') + List(OdsEntries()));
    // 0x17 is 16 + 4 + 2 + 1: ODS, listed, deflated, and the second sheet.
    Put(t, "ods-list-packed", QByteArray(1, '\x17') + List(OdsEntries()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    Root = QString::fromLocal8Bit(argv[1]);
    // The generator options are fixed here rather than taken from the command line.
    jw::TGeneratorOptions options;
    options.Seed = 7;
    options.Receipts = 12;
    options.ReceiptsPerShift = 5;
    options.Articles = 8;
    jw::TJournalGenerator generator(options);
    QList<jw::TJournalDocument> docs;
    // Each document is written starting at the operation number after the records of the one
    // before. If the first takes three records, the second starts at 4.
    uint16_t operation = 1;
    while (auto d = generator.Next()) {
        docs.append(jw::WriteDocument(*d, operation));
        operation += static_cast<uint16_t>(docs.last().Records().size());
    }
    // The register seeds use only the first document; the journal seeds use all of them.
    RegisterSeeds(docs.first());
    ArticleSeeds();
    PrinterSeeds();
    JournalSeeds(docs);
    FileSeeds();
    SpreadsheetSeeds();
    return 0;
}
