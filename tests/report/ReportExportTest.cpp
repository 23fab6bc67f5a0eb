// PDF and XLSX files written from reports, read back with the system's tools.
#include "ReportExport.h"
#include "ReportSamples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ReportExport, PdfHoldsTheTextsAndFormattedNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.pdf");
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(TReportLayout(samples::ArticleList(3)), path, &error)) << error.toStdString();
    const QString text = samples::PdfText(path);
    for (const char* expected :
         {"Список товаров", "Код", "Наименование", "Цена", "Штрихкод", "Товар 3", "1.25", "3.75", "4820000000002"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_EQ(samples::PdfPageCount(path), 1);
    // Only the target is left in the folder, so no temporary file survives the export.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.pdf"}) << "no temporary file left";
}

TEST(ReportExport, LongPdfHasTheColumnHeaderOnEveryPage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("long.pdf");
    const TReportLayout layout(samples::ArticleList(500));
    QString error;
    ASSERT_TRUE(TReportExport::ToPdf(layout, path, &error)) << error.toStdString();
    const int pages = samples::PdfPageCount(path);
    // The page count read from the PDF equals the layout's count, so each layout page becomes one
    // PDF page.
    ASSERT_EQ(pages, layout.PageCount());
    ASSERT_GE(pages, 8);
    // PdfText counts pages from 1 here, while TReportLayout::Page counts from 0.
    for (int p = 1; p <= pages; ++p) {
        const QString text = samples::PdfText(path, p, p);
        EXPECT_TRUE(text.contains("Наименование") && text.contains("Штрихкод")) << "page " << p;
        EXPECT_EQ(text.contains("Список товаров"), p == 1) << "page " << p;
    }
    // The last row lands on the last page.
    EXPECT_TRUE(samples::PdfText(path, pages, pages).contains("Товар 500"));
}

TEST(ReportExport, XlsxHoldsNumbersAsNumbersWithStyles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    QString error;
    ASSERT_TRUE(TReportExport::ToXlsx(TReportLayout(samples::ShiftSections(2, 3)), path, &error))
        << error.toStdString();
    // Hidden entries are listed too, so a dot-named temporary file would also fail the check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xlsx"});
    // The finished file must be readable by others.
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOther);

    // The texts are looked for in the sheet XML itself.
    const QString strings = samples::ZipMember(path, "xl/worksheets/sheet1.xml");
    for (const char* expected :
         {"Отчет по продажам за 12/12/2026", "Номер смены: 2", "Сумма возвратов", "Смена 1 товар 2", "Итого:"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(expected))) << expected;

    const QString sheet = samples::ZipMember(path, "xl/worksheets/sheet1.xml");
    // Numbers are numeric cells: "1.5" quantities, the price handed over as the text "2", totals.
    EXPECT_TRUE(sheet.contains("<v>1.5</v>")) << sheet.toStdString();
    // The text "2" handed over for the price is stored as a numeric value.
    EXPECT_TRUE(sheet.contains("<v>2</v>"));
    EXPECT_TRUE(sheet.contains("<v>9</v>"));
    // The title merges A1 to G1, across the seven columns. The total label merges columns A to D
    // on its own row.
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"A1:G1\"/>")) << "the title spans the columns";
    EXPECT_TRUE(QRegularExpression("<mergeCell ref=\"A\\d+:D\\d+\"/>").match(sheet).hasMatch()) << "Итого:";
    // Column widths are set explicitly rather than left to the spreadsheet.
    EXPECT_TRUE(sheet.contains("customWidth=\"1\""));

    const QString styles = samples::ZipMember(path, "xl/styles.xml");
    // The cell formats %2.2f and %2.3f appear as the number formats 0.00 and 0.000.
    EXPECT_TRUE(styles.contains("formatCode=\"0.00\""));
    EXPECT_TRUE(styles.contains("formatCode=\"0.000\""));
    EXPECT_TRUE(styles.contains("<b/>"));
    EXPECT_TRUE(styles.contains("<name val=\"Arial\"/>"));
    EXPECT_TRUE(styles.contains("rgb=\"FFE4E4E4\"")) << "header fill";
    EXPECT_TRUE(styles.contains("rgb=\"FFC0C0C0\"")) << "shift header fill";
    EXPECT_TRUE(styles.contains("<left style=\"thin\">"));
}

TEST(ReportExport, AnExistingFileIsReplaced) {
    QTemporaryDir dir;
    for (const char* name : {"old.pdf", "old.xlsx"}) {
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old content is 12 bytes, so a size over 100 bytes afterwards can only come from the
        // export.
        f.write("old contents");
        f.close();
        QString error;
        const TReportLayout layout(samples::ArticleList(2));
        const bool ok = QString(name).endsWith(".pdf") ? TReportExport::ToPdf(layout, path, &error)
                                                       : TReportExport::ToXlsx(layout, path, &error);
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 100) << name;
    }
    // Two files, the two outputs, and no leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// One failing target: a name under the temporary folder, to which each suffix is appended.
struct TFailCase {
    const char* Name;
    const char* Path; // within the temporary folder
};

TEST(ReportExport, AnUnwritablePathFailsWithoutLeavingAFile) {
    const TFailCase cases[] = {
        {"missing folder", "no/such/folder/report"},
        {"target is a folder", "taken"},
    };
    const TReportLayout layout(samples::ArticleList(2));
    for (const TFailCase& c : cases) {
        for (const char* suffix : {".pdf", ".xlsx"}) {
            // A fresh folder per attempt, so the checks below see only what this attempt left.
            QTemporaryDir dir;
            // Folders named taken.pdf and taken.xlsx make the "taken" case point at a directory.
            QDir(dir.path()).mkdir("taken.pdf");
            QDir(dir.path()).mkdir("taken.xlsx");
            const QString path = dir.filePath(QString(c.Path) + suffix);
            QString error;
            const bool ok = QString(suffix) == ".pdf" ? TReportExport::ToPdf(layout, path, &error)
                                                      : TReportExport::ToXlsx(layout, path, &error);
            EXPECT_FALSE(ok) << c.Name << suffix;
            EXPECT_TRUE(error.contains("Не удалось записать файл")) << c.Name << suffix << error.toStdString();
            // isFile is false both for the missing path and for the directory, which must stay a
            // directory.
            EXPECT_FALSE(QFileInfo(path).isFile()) << c.Name << suffix;
            // Files lists no directories, so the taken folders do not count; any file would,
            // hidden ones included.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{})
                << c.Name << suffix << " left a temporary file";
        }
    }
}

} // namespace

namespace {

// What stands under the chosen name and is no regular file is written into, never replaced.
TEST(ReportExport, ADeviceOrPipeIsWrittenIntoAndStaysWhatItIs) {
    const TReportLayout layout(samples::ArticleList(40));
    for (const char* suffix : {".pdf", ".xlsx"}) {
        const bool pdf = QString(suffix) == ".pdf";
        const auto write = [&](const QString& path, QString* error) {
            return pdf ? TReportExport::ToPdf(layout, path, error) : TReportExport::ToXlsx(layout, path, error);
        };
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe") + suffix);
        // mkfifo creates a named pipe that only its owner can read and write.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on another
        // thread before the export starts. readAll returns once the writer closes.
        auto reader = std::async(std::launch::async, [&] {
            QFile in(fifo);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        });
        QString error;
        ASSERT_TRUE(write(fifo, &error)) << suffix << error.toStdString();
        const QByteArray bytes = reader.get();
        // %PDF starts a PDF file and PK starts a ZIP container, which is what an XLSX file is.
        EXPECT_TRUE(bytes.startsWith(pdf ? "%PDF" : "PK")) << suffix;
        EXPECT_GT(bytes.size(), 1000) << suffix;
        // The export writes through the pipe instead of putting a regular file in its place, so
        // the pipe remains.
        EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << suffix << " is still a pipe";
        // Every kind of entry is listed, so a temporary file or a replaced pipe would show here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("pipe") + suffix});

        // /dev/full accepts an open but refuses every write for lack of space. The check is
        // skipped where the device is absent.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            continue;
        error.clear();
        EXPECT_FALSE(write(QStringLiteral("/dev/full"), &error)) << suffix << " a refused write is a failure";
        EXPECT_TRUE(error.contains("Не удалось записать файл")) << suffix << error.toStdString();
        // The device is not replaced by a regular file.
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile()) << suffix << " the device is still a device";
    }
}

} // namespace
