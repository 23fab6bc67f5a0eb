// The printed article list: which barcodes are printed, the PDF and XLSX files read back, a long
// table over many pages, and the command line's print-articles.
#include "ArtReport.h"

#include "ArticlesFixture.h"
#include "CliRunner.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportSamples.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>

// The table shows the rule for a single barcode: it counts only with at least six characters,
// blanks included, and not when it is blank or "0" after trimming; " 1234" has five characters and
// is refused, "  1234 " has seven and passes.
TEST(ArtReport, OnlyBarcodesWorthPrintingAreJoined) {
    const struct {
        const char* b;
        bool exists;
    } single[] = {
        {"", false},      {"   ", false},          {"0", false},     {" 0 ", false},    {"12345", false},
        {"123456", true}, {"4820000000001", true}, {" 1234", false}, {"  1234 ", true}, // blanks count for the length,
                                                                                        // not for emptiness
    };
    for (const auto& c : single)
        EXPECT_EQ(TArtReport::BarcodeExists(QString::fromLatin1(c.b)), c.exists) << '"' << c.b << '"';

    // Barcodes keeps the accepted ones in their given order and joins them with ", "; when none is
    // accepted the result is an empty string.
    const struct {
        QStringList barcodes;
        const char* printed;
    } rows[] = {
        {{"4820000000001", "0", " ", "12345"}, "4820000000001"},
        {{"4820000000001", "4820000000002", "4820000000003", "4820000000004"},
         "4820000000001, 4820000000002, 4820000000003, 4820000000004"},
        {{"", "0", "4820000000003", ""}, "4820000000003"},
        {{"", "", "", ""}, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TArtReport::Barcodes(r.barcodes), QString::fromLatin1(r.printed));
}

TEST_F(ArticlesTest, ArticleListExportsToPdfAndXlsx) {
    AddArticle(
        {1, QStringLiteral("Хлеб белый"), 12.5, QStringLiteral("ТЗ00000001"), {"4820000000001", "0", " ", "12345"}});
    AddArticle(
        {2, QStringLiteral("Молоко 2,5%"), 31.456, QStringLiteral("ТЗ00000001"), {"4820000000002", "4820000000003"}});
    AddArticle({30, QStringLiteral("Соль"), 7, QStringLiteral("ТЗ00000002"), {"", "", "4820000000033"}});
    Form->Db().Articles()->Refresh();
    // The cursor is left on the second article so the check below can show that Build reads the
    // table without moving it.
    Form->Db().Articles()->First();
    Form->Db().Articles()->Next();
    const TReport report = TArtReport::Build(*Form->Db().Articles());
    EXPECT_EQ(Form->Db().Articles()->FieldByName("CODE").AsInt64(), 2) << "the report only reads: the cursor stays";
    // Four columns, matching the header texts the PDF check expects: code, name, price and
    // barcode.
    ASSERT_EQ(report.Columns(), (QList<double>{71.8, 302.4, 117.2, 226.8}));
    // Six bands: title, column header, one band for each of the three articles (indexes 2 to 4)
    // and an empty footer, so band 3 is the article with code 2.
    ASSERT_EQ(report.Bands().size(), 6);
    EXPECT_EQ(report.Bands()[0].Kind, TBandKind::bkTitle);
    EXPECT_EQ(report.Bands()[1].Kind, TBandKind::bkColumnHeader);
    EXPECT_EQ(report.Bands()[1].Cells[0].Style.Fill, QColor(228, 228, 228));
    EXPECT_EQ(report.Bands()[5].Kind, TBandKind::bkFooter);
    EXPECT_TRUE(report.Bands()[5].Cells.isEmpty());
    const TReportCell& price = report.Bands()[3].Cells[2];
    EXPECT_TRUE(price.IsNumber());
    // The stored price 31.456 is shown rounded to two decimals.
    EXPECT_EQ(price.DisplayText(), QStringLiteral("31.46"));
    EXPECT_EQ(price.Style.Align & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(report.Bands()[3].Cells[3].Style.Frames, fsLeft | fsRight | fsBottom);

    QTemporaryDir out;
    const TReportLayout layout(report);
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(layout, out.filePath("list.pdf"), &error)) << error.toStdString();
    const QString pdf = samples::PdfText(out.filePath("list.pdf"));
    for (const char* expected : {"Список товаров", "Код", "Наименование", "Цена", "Штрихкод", "Хлеб белый", "12.50",
                                 "Молоко 2,5%", "31.46", "7.00", "4820000000002, 4820000000003", "4820000000033"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected << "\n" << pdf.toStdString();
    // "12345" is only five characters, so BarcodeExists refuses it and it must not reach the
    // printed text.
    EXPECT_FALSE(pdf.contains(QStringLiteral("12345"))) << "a short barcode is not printed";

    ASSERT_TRUE(TReportExport::ToXlsx(layout, out.filePath("list.xlsx"), &error)) << error.toStdString();
    const QString strings = samples::ZipMember(out.filePath("list.xlsx"), "xl/worksheets/sheet1.xml");
    for (const char* expected : {"Список товаров", "Наименование", "Хлеб белый", "4820000000001", "Соль"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(expected))) << expected;
    const QString sheet = samples::ZipMember(out.filePath("list.xlsx"), "xl/worksheets/sheet1.xml");
    // The workbook keeps the full price as a number (31.456, not 31.46); the two decimals come
    // from the 0.00 number format, and FFE4E4E4 is the header fill 228,228,228.
    EXPECT_TRUE(sheet.contains("<v>12.5</v>")) << "prices are numbers";
    EXPECT_TRUE(sheet.contains("<v>31.456</v>"));
    const QString styles = samples::ZipMember(out.filePath("list.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("formatCode=\"0.00\""));
    EXPECT_TRUE(styles.contains("rgb=\"FFE4E4E4\""));
}

TEST_F(ArticlesTest, FiveHundredArticlesHaveTheHeaderOnEveryPage) {
    {
        // A second connection writes the rows; the block ends so the query and that connection
        // close before the form's table is refreshed.
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        for (int i = 1; i <= 500; ++i)
            q.ExecuteSQL(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, PRICE, BARCODE) VALUES (?, ?, ?, ?)"),
                         {i, QStringLiteral("Товар %1").arg(i), i * 1.25,
                          QStringLiteral("48200000%1").arg(i, 5, 10, QChar('0'))});
        q.Close();
    }
    Form->Db().Articles()->Refresh();
    const TReportLayout layout(TArtReport::Build(*Form->Db().Articles()));
    QTemporaryDir out;
    const QString path = out.filePath("long.pdf");
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(layout, path, &error)) << error.toStdString();
    const int pages = samples::PdfPageCount(path);
    // The page count read from the file must equal the layout's own count.
    ASSERT_EQ(pages, layout.PageCount());
    ASSERT_GE(pages, 8);
    for (int p = 1; p <= pages; ++p) {
        const QString text = samples::PdfText(path, p, p);
        EXPECT_TRUE(text.contains("Код") && text.contains("Наименование") && text.contains("Штрихкод")) << "page " << p;
        // The column header repeats on every page, while the title is only on the first.
        EXPECT_EQ(text.contains("Список товаров"), p == 1) << "page " << p;
    }
    // The trailing blank keeps "Товар 1 " from matching "Товар 10" and later names; the last row,
    // code 500, costs 500 × 1.25 = 625.00.
    EXPECT_TRUE(samples::PdfText(path, 1, 1).contains("Товар 1 "));
    EXPECT_TRUE(samples::PdfText(path, pages, pages).contains("Товар 500"));
    EXPECT_TRUE(samples::PdfText(path, pages, pages).contains("625.00"));
}

TEST_F(ArticlesTest, CommandLinePrintsTheSameListWithoutAWindow) {
    AddArticle({2, QStringLiteral("Сахар"), 42.1, QStringLiteral("ТЗ00000001"), {"4820000000002"}});
    AddArticle({1, QStringLiteral("Чай"), 99.999});
    const QString db = Form->Db().Choice().Path;
    // The testers and the form are released so the database is no longer held by the window when
    // the command line opens it.
    FGridTester.reset();
    FErrorsTester.reset();
    Form.reset(); // the command line opens the database on its own

    QTemporaryDir out;
    const QString pdf = out.filePath("a.pdf");
    const QString xlsx = out.filePath("a.xlsx");
    TCliRunner runner;
    // Exit code 0 means both files were written.
    EXPECT_EQ(runner.Run({"--db", db, "print-articles", "--pdf", pdf, "--xlsx", xlsx}), 0);
    const QString text = samples::PdfText(pdf);
    EXPECT_TRUE(text.contains("Список товаров")) << text.toStdString();
    // Чай has code 1 and Сахар code 2, so code order puts Чай first although it was added second.
    EXPECT_LT(text.indexOf("Чай"), text.indexOf("Сахар")) << "ordered by code";
    // The price 99.999 rounded to two decimals prints as 100.00.
    EXPECT_TRUE(text.contains("100.00"));
    EXPECT_TRUE(samples::ZipMember(xlsx, "xl/worksheets/sheet1.xml").contains("Сахар"));

    // No file named: wrong usage; a file that cannot be written: failure, and no file left.
    EXPECT_EQ(runner.Run({"--db", db, "print-articles"}), 2);
    const QString blocked = out.filePath("no-such-folder/list.pdf");
    // Exit code 2 is wrong usage and 1 a failure; the folder does not exist, so writing the PDF
    // fails.
    EXPECT_EQ(runner.Run({"--db", db, "print-articles", "--pdf", blocked}), 1);
    EXPECT_FALSE(QFile::exists(blocked));
    // Only the two files of the first run are in the folder: the failed run left no partial file.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"a.pdf", "a.xlsx"}));

    // The program itself, as a script runs it: no display, and it finds its fonts all the same.
    const QString program = out.filePath("talvora-zevo-cli");
    // The program is copied into the temporary folder and run from there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), program));
    QProcess p;
    QProcessEnvironment env = testdirs::ProgramEnvironment();
    // With these three variables removed the program has no display to connect to.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    const QString fromProgram = out.filePath("b.pdf");
    p.start(program, {"--db", db, "print-articles", "--pdf", fromProgram});
    // Waits up to 120000 ms for the program to end.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(samples::PdfText(fromProgram).contains("Сахар"));
}
