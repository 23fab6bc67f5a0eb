// Price lists in bulk on the embedded engine: the same 100,000 articles as a separated text file
// and as an XLSX workbook, each previewed and stored into an empty table; prints both times and
// the ratio of the workbook to the text file (the aim is at most 1.5). Each run is a process of
// its own, so that its peak memory is its own; the reading alone is also run over a list ten
// times smaller, and the ratio of the two peaks shows whether reading keeps to bounded memory.
// Usage: bench_pricelist [rows]
#include "DatabaseFile.h"
#include "Notifier.h"
#include "PriceList.h"
#include "PriceListReader.h"
#include "ProcessMemory.h"
#include "TvRROInit.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Answers every confirmation with yes and drops messages and status, so the child's import runs
// without waiting on anyone.
class TQuietNotifier : public INotifier {
public:
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return true; }
    void Status(const QString&, int) override {}
};

QString Name(int i) {
    return QStringLiteral("Товар %1 сорт %2").arg(i).arg(i % 3);
}

// A header line, then one semicolon-separated line per article with a comma as the decimal mark;
// for i = 1234 the line is "1234;Товар 1234 сорт 1;234,25;4820000001234".
void WriteCsv(const QString& Path, int Rows) {
    QFile f(Path);
    f.open(QIODevice::WriteOnly);
    f.write("Код;Наименование;Цена;Штрихкод\n");
    for (int i = 1; i <= Rows; ++i)
        f.write(QStringLiteral("%1;%2;%3,25;%4\n").arg(i).arg(Name(i)).arg(i % 1000).arg(4820000000000LL + i).toUtf8());
}

// A minimal workbook written entry by entry: the four headers take shared strings 0 to 3, then one
// string per article name, and the sheet cites them by index.
void WriteXlsx(const QString& Path, int Rows) {
    TZipWriter zip(Path);
    // An entry whose device NewEntry does not give is skipped, and its content is never written.
    const auto entry = [&](const QString& Name, const std::function<void(QIODevice&)>& Write) {
        const std::unique_ptr<QIODevice> f = zip.NewEntry(Name);
        if (f)
            Write(*f);
    };
    entry(QStringLiteral("xl/workbook.xml"), [](QIODevice& f) {
        f.write("<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"1\" sheetId=\"1\" "
                "r:id=\"rId1\"/></sheets></workbook>");
    });
    entry(QStringLiteral("xl/_rels/workbook.xml.rels"), [](QIODevice& f) {
        f.write("<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                "</Relationships>");
    });
    // Names through the shared strings, as spreadsheet programs write them; numbers as numbers.
    entry(QStringLiteral("xl/sharedStrings.xml"), [&](QIODevice& f) {
        f.write("<?xml version=\"1.0\"?><sst><si><t>Код</t></si><si><t>Наименование</t></si><si><t>Цена</t></si>"
                "<si><t>Штрихкод</t></si>");
        for (int i = 1; i <= Rows; ++i)
            f.write(QStringLiteral("<si><t>%1</t></si>").arg(Name(i)).toUtf8());
        f.write("</sst>");
    });
    entry(QStringLiteral("xl/worksheets/sheet1.xml"), [&](QIODevice& f) {
        f.write("<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
                "t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>");
        for (int i = 1; i <= Rows; ++i) {
            const int r = i + 1;
            // Row 1 holds the header, so article i goes to row i + 1 and its name to shared string
            // i + 3; for i = 1234 that is row 1235, string 1237, price 234.25 in cell C1235.
            f.write(QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%2</v></c><c r=\"B%1\" t=\"s\"><v>%3</v></c>"
                                   "<c r=\"C%1\" s=\"1\"><v>%4.25</v></c><c r=\"D%1\"><v>%5</v></c></row>")
                        .arg(r)
                        .arg(i)
                        .arg(i + 3)
                        .arg(i % 1000)
                        .arg(4820000000000LL + i)
                        .toUtf8());
        }
        f.write("</sheetData></worksheet>");
    });
    // Closing ends the archive after the last entry; the reader opens the file only after this
    // call returns.
    zip.Close();
}

// One run in this process: "import FILE DB" previews and stores, "read FILE" only reads the rows.
int RunOne(const QStringList& Args) {
    // The timer starts inside the child, so process start-up and database creation stay out of the
    // milliseconds printed.
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    if (Args[0] == QLatin1String("read")) {
        TPriceListReader reader(Args[1]);
        // The callback counts every row and keeps returning true, so the reader goes through the
        // whole file and stores nothing.
        reader.Read([&](qint64, const QStringList&) { return ++rows > 0; });
    } else {
        TQuietNotifier notes;
        TTvRROInit service(notes);
        service.SetDBName(Args[2]);
        QString error;
        // Code, name, price and barcode from columns A to D; one header row is skipped, in the
        // text file and the workbook alike.
        TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C,barcode=D"), error);
        m.HeaderRows = 1;
        const TPricePreview p = service.PreviewPriceList(Args[1], m);
        // The stored count becomes the second printed figure, which the parent shows as "stored".
        rows = service.ApplyPriceList(p);
    }
    // The one line the parent reads: milliseconds, rows, and this process's peak resident size in
    // kB, which covers only this one run.
    std::printf("%lld %lld %ld\n", static_cast<long long>(t.elapsed()), static_cast<long long>(rows),
                StatusKb("VmHWM:"));
    return 0;
}

struct TFigures {
    double Ms = 0;
    long long Rows = 0;
    double PeakMb = 0;
};

// Runs this same program with "--one" and waits with no time limit; output that does not split
// into exactly three fields gives all-zero figures. A peak of 204800 kB reads as 200 MB.
TFigures Child(const QStringList& Args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--one")} + Args);
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3)
        return {};
    return {parts[0].toDouble(), parts[1].toLongLong(), parts[2].toDouble() / 1024.0};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // In child mode the remaining arguments are either "read FILE" or "import FILE DB".
    if (!args.isEmpty() && args[0] == QLatin1String("--one"))
        return RunOne(args.mid(1));
    const int rows = args.isEmpty() ? 100000 : args[0].toInt();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("list.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
    const QString smallCsv = dir.filePath(QStringLiteral("small.csv"));
    const QString smallXlsx = dir.filePath(QStringLiteral("small.xlsx"));
    WriteCsv(csv, rows);
    WriteXlsx(xlsx, rows);
    // The small lists hold a tenth of the rows: 100,000 gives 10,000.
    WriteCsv(smallCsv, rows / 10);
    WriteXlsx(smallXlsx, rows / 10);

    // Each import stores into its own new database file, created here before the child opens it.
    const auto import = [&](const QString& File, const QString& Db) {
        CreateDatabaseFile(dir.filePath(Db));
        return Child({QStringLiteral("import"), File, dir.filePath(Db)});
    };
    const TFigures fromCsv = import(csv, QStringLiteral("csv.fdb"));
    const TFigures fromXlsx = import(xlsx, QStringLiteral("xlsx.fdb"));
    std::printf("price list of %d articles, preview and store into an empty table:\n", rows);
    std::printf("  csv:  %8.0f ms  %lld stored  peak %.1f MB\n", fromCsv.Ms, fromCsv.Rows, fromCsv.PeakMb);
    std::printf("  xlsx: %8.0f ms  %lld stored  peak %.1f MB\n", fromXlsx.Ms, fromXlsx.Rows, fromXlsx.PeakMb);
    // The divisor is at least 1 ms, so a text-file run that reports 0 ms still gives a finite
    // ratio.
    std::printf("  xlsx / csv time ratio: %.2f (aim: at most 1.5)\n", fromXlsx.Ms / std::max(1.0, fromCsv.Ms));

    std::printf("reading the rows alone, %d against %d articles:\n", rows, rows / 10);
    // For each format the large and the small list are read in separate children; with bounded
    // memory the peak ratio stays near 1, and the 0.1 MB floor keeps the divisor above zero.
    for (const auto& [name, large, small] : {std::tuple{"csv", csv, smallCsv}, std::tuple{"xlsx", xlsx, smallXlsx}}) {
        const TFigures l = Child({QStringLiteral("read"), large});
        const TFigures s = Child({QStringLiteral("read"), small});
        std::printf("  %-4s %8.0f ms peak %.1f MB; small %6.0f ms peak %.1f MB; peak ratio %.2f\n", name, l.Ms,
                    l.PeakMb, s.Ms, s.PeakMb, l.PeakMb / std::max(0.1, s.PeakMb));
    }
    return 0;
}
