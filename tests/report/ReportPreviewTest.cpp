// The preview window on the offscreen platform, its dialogs replaced by the test seams.
#include "ReportPreview.h"
#include "Dialogs.h"
#include "ReportExport.h"
#include "ReportPageView.h"
#include "ReportSamples.h"
#include "WidgetPicture.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test runs with TDialogs unattended. The texts of the messages and questions the preview
// would show are recorded, and the answers and file names are set in advance. The record is
// cleared at the start of every test so that nothing from a previous test is seen.
class ReportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDialogs::SetUnattended(true);
        TDialogs::ClearAnswered();
    }
    // Unattended mode is switched off again so that code running after this fixture gets ordinary
    // dialogs.
    void TearDown() override { TDialogs::SetUnattended(false); }
    // Reads the recorded texts and then clears them, so each call returns only the messages shown
    // since the previous call.
    static QStringList TakeMessages() {
        const QStringList shown = TDialogs::AnsweredTexts();
        TDialogs::ClearAnswered();
        return shown;
    }

    // Lets the queued show and layout events run, so sizes, viewport and scroll values are settled
    // before a test measures them.
    static void Open(TReportPreview& preview) {
        preview.show();
        QCoreApplication::processEvents();
    }
    // The spin box shows 1-based numbers while CurrentPage is 0-based; page index 1 shows as 2.
    static int ShownPageNumber(const TReportPreview& preview) {
        return preview.findChild<QSpinBox*>("pageNumber")->value();
    }
};

TEST_F(ReportPreviewTest, NavigatesZoomsAndFinds) {
    TReportPreview preview(samples::ArticleList(500));
    Open(preview);
    const int pages = preview.PageCount();
    // 500 rows give at least 8 pages, so there is room to step forward, back and to page 7.
    ASSERT_GE(pages, 8);
    EXPECT_EQ(preview.CurrentPage(), 0);
    preview.NextPage();
    EXPECT_EQ(preview.CurrentPage(), 1);
    EXPECT_EQ(ShownPageNumber(preview), 2);
    preview.LastPage();
    EXPECT_EQ(preview.CurrentPage(), pages - 1);
    preview.NextPage();
    EXPECT_EQ(preview.CurrentPage(), pages - 1) << "stays on the last page";
    preview.PriorPage();
    EXPECT_EQ(preview.CurrentPage(), pages - 2);
    // Setting the box to 5 moves the preview to index 4, so the box drives the page as well as
    // showing it.
    preview.findChild<QSpinBox*>("pageNumber")->setValue(5);
    EXPECT_EQ(preview.CurrentPage(), 4);
    preview.FirstPage();
    EXPECT_EQ(preview.CurrentPage(), 0);

    const QWidget* viewport = preview.findChild<QScrollArea*>()->viewport();
    TReportPageView* view = preview.PageView();
    preview.FitWidth();
    // At fit-width the page plus a Gap on each side should fill the viewport, within 30 pixels.
    EXPECT_NEAR(view->PageSize().width() + 2 * TReportPageView::Gap, viewport->width(), 30);
    const double fit = view->Zoom();
    preview.ZoomIn();
    // One ZoomIn multiplies the zoom by 1.25. Two ZoomOuts after it must end below the fitted
    // zoom.
    EXPECT_NEAR(view->Zoom(), fit * 1.25, 1e-9);
    preview.ZoomOut();
    preview.ZoomOut();
    EXPECT_LT(view->Zoom(), fit);
    preview.WholePage();
    EXPECT_LE(view->PageSize().height(), viewport->height());
    preview.GoToPage(7);
    preview.ZoomIn();
    EXPECT_EQ(preview.CurrentPage(), 7) << "zoom keeps the page";

    // "Товар 321" has one hit among 500 rows: no row number runs to 3210. Find must land on the
    // page that Layout().Find reports for it.
    EXPECT_TRUE(preview.Find("Товар 321"));
    const QList<TFindHit> hits = preview.Layout().Find("Товар 321");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(preview.CurrentPage(), hits[0].Page);
    preview.FirstPage();
    EXPECT_TRUE(preview.Find("Товар 321")) << "find again jumps back to the match";
    EXPECT_EQ(preview.CurrentPage(), hits[0].Page);
    // A successful find shows no message; a failed one shows one message that quotes the text
    // searched for.
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_FALSE(preview.Find("нет такого товара"));
    EXPECT_EQ(TakeMessages(), QStringList{"Текст \"нет такого товара\" не найден."});
}

TEST_F(ReportPreviewTest, ExportsAskBeforeReplacingAFile) {
    QTemporaryDir dir;
    TReportPreview preview(samples::ArticleList(40));
    Open(preview);

    // The name has no extension, and the file is then read as list.pdf.
    TDialogs::SetNextFileName(dir.filePath("list"));
    EXPECT_TRUE(preview.ExportPdf());
    EXPECT_EQ(samples::PdfPageCount(dir.filePath("list.pdf")), preview.PageCount());
    EXPECT_TRUE(TakeMessages().isEmpty()) << "a new file needs no question";

    // An existing file holding "keep me" is refused on a "no" answer. ExportXlsx then returns
    // false and the file keeps its bytes.
    QFile old(dir.filePath("list.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    TDialogs::SetNextFileName(dir.filePath("list.xlsx"));
    TDialogs::SetNextAnswer(false);
    EXPECT_FALSE(preview.ExportXlsx());
    EXPECT_EQ(TakeMessages(), QStringList{"Файл \"list.xlsx\" уже существует. Заменить его?"});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "keep me");
    old.close();

    TDialogs::SetNextFileName(dir.filePath("list.xlsx"));
    TDialogs::SetNextAnswer(true);
    EXPECT_TRUE(preview.ExportXlsx());
    EXPECT_TRUE(samples::ZipMember(dir.filePath("list.xlsx"), "xl/worksheets/sheet1.xml").contains("Товар 40"));
    // The replace question is drained so the next check sees only the write error.
    TakeMessages();

    // The folder "missing" does not exist in the temporary directory, so writing fails and exactly
    // one error message is expected.
    TDialogs::SetNextFileName(dir.filePath("missing/list.pdf"));
    EXPECT_FALSE(preview.ExportPdf());
    const QStringList messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удалось записать файл")) << messages[0].toStdString();

    EXPECT_FALSE(preview.ExportPdf()) << "a cancelled dialog exports nothing";
}

TEST_F(ReportPreviewTest, PrintsThePagesOfThePreview) {
    QTemporaryDir dir;
    TReportPreview preview(samples::ShiftSections(3, 30));
    Open(preview);
    // The printer is pointed at a PDF file, so Print needs no real device and its pages can be
    // counted and read.
    preview.Printer().setOutputFormat(QPrinter::PdfFormat);
    preview.Printer().setOutputFileName(dir.filePath("printed.pdf"));
    ASSERT_TRUE(preview.Print()) << TakeMessages().join("\n").toStdString();
    EXPECT_EQ(samples::PdfPageCount(dir.filePath("printed.pdf")), preview.PageCount());
    EXPECT_TRUE(samples::PdfText(dir.filePath("printed.pdf")).contains("Номер смены: 3"));
}

TEST_F(ReportPreviewTest, ANewPageLayoutLaysThePagesOutAgain) {
    QTemporaryDir dir;
    TReportPreview preview(samples::ArticleList(200));
    Open(preview);
    // PageSetup is expected to return false in test mode. The new layout is then set directly.
    EXPECT_FALSE(preview.PageSetup()) << "no dialog in test mode";
    const int portrait = preview.PageCount();
    preview.LastPage();
    preview.SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    EXPECT_GT(preview.PageCount(), portrait) << "fewer rows fit on a landscape page";
    // The current index stays at the old last page, portrait - 1, even though the page count grew.
    EXPECT_EQ(preview.CurrentPage(), portrait - 1) << "the preview stays where it was";
    preview.Printer().setOutputFormat(QPrinter::PdfFormat);
    preview.Printer().setOutputFileName(dir.filePath("landscape.pdf"));
    ASSERT_TRUE(preview.Print());
    EXPECT_EQ(samples::PdfPageCount(dir.filePath("landscape.pdf")), preview.PageCount());
    // Both printing and export must use the landscape pages.
    TDialogs::SetNextFileName(dir.filePath("landscape2.pdf"));
    ASSERT_TRUE(preview.ExportPdf());
    EXPECT_EQ(samples::PdfPageCount(dir.filePath("landscape2.pdf")), preview.PageCount());
}

TEST_F(ReportPreviewTest, PictureOfAPreview) {
    TReport report = samples::ShiftSections(2, 4);
    TReportPreview preview(report);
    Open(preview);
    preview.FitWidth();
    // The picture and the PDF are written to the test binary directory and stay there after the
    // test.
    const QString path = QStringLiteral(TZ_TEST_BINARY_DIR "/report_preview.png");
    // The old picture is removed so the check reads this run's grab.
    QFile::remove(path);
    ASSERT_TRUE(GrabWidgetToPng(&preview, path));
    const QImage picture(path);
    // The grab is in device pixels: the widget size times its device pixel ratio.
    EXPECT_EQ(picture.size(), preview.size() * preview.devicePixelRatio());
    // The same report as a PDF beside the picture, to compare the printed page with the screen.
    QString error;
    EXPECT_TRUE(
        TReportExport::ToPdf(preview.Layout(), QStringLiteral(TZ_TEST_BINARY_DIR "/report_preview.pdf"), &error));

    // An empty longBarcodes gives the generated barcodes. With 25 rows, "Товар 7" matches only row
    // 7.
    TReportPreview list(samples::ArticleList(25, ""));
    Open(list);
    list.FitWidth();
    EXPECT_TRUE(list.Find("Товар 7"));
    ASSERT_TRUE(GrabWidgetToPng(&list, QStringLiteral(TZ_TEST_BINARY_DIR "/report_preview_list.png")));
}

} // namespace

TEST_F(ReportPreviewTest, FitsTheScreensFreeAreaAndSaysWhenThereIsNoPrinter) {
    TReportPreview preview(samples::ArticleList(50));
    Open(preview);
    const QRect free = preview.screen()->availableGeometry();
    EXPECT_LE(preview.frameGeometry().height(), free.height() + 40);
    EXPECT_LE(preview.width(), free.width());
    EXPECT_LE(preview.height(), 1000);

    // With a printer present Print would not fail, so the no-printer check is skipped.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    // Earlier messages are drained so the check sees only the print message.
    TakeMessages();
    EXPECT_FALSE(preview.Print());
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Принтер не найден.")});
}

// The outline lists the sections (shifts) and jumps to where each starts; find shows the page of
// a match; the report saved from the preview opens again with the same pages and texts.
TEST_F(ReportPreviewTest, OutlineFindAndSavedReport) {
    // Four shifts of 60 rows give at least 4 pages. The outline lists the four group header texts
    // in order.
    TReportPreview preview(samples::ShiftSections(4, 60));
    Open(preview);
    ASSERT_GE(preview.PageCount(), 4);
    EXPECT_EQ(preview.OutlineTexts(),
              (QStringList{"Номер смены: 1", "Номер смены: 2", "Номер смены: 3", "Номер смены: 4"}));
    EXPECT_TRUE(preview.OutlineTree()->isVisibleTo(&preview));
    const QList<TOutlineEntry> outline = preview.Layout().Outline();
    // Each section's heading is in view after the jump, also backwards, and the page box follows.
    QScrollArea* scroll = preview.findChild<QScrollArea*>();
    // The heading's top in layout units is converted to view coordinates through a 1x1 rectangle.
    // It counts as shown when it lies in [scroll value, scroll value + viewport height).
    auto headingShown = [&](int section) {
        const QRectF r = preview.PageView()->UnitsToView(outline[section].Page, QRectF(0, outline[section].Top, 1, 1));
        const int top = scroll->verticalScrollBar()->value();
        return r.top() >= top && r.top() < top + scroll->viewport()->height();
    };
    // The order 3, 1, 2, 0 includes backward jumps as well as forward ones.
    for (const int section : {3, 1, 2, 0}) {
        SCOPED_TRACE(section);
        preview.GoToSection(section);
        EXPECT_TRUE(headingShown(section));
        EXPECT_EQ(ShownPageNumber(preview), preview.CurrentPage() + 1);
    }
    // A click on an entry does the same.
    QTreeWidget* tree = preview.OutlineTree();
    // Emitting the signal runs the same handler as a mouse click, without needing input events on
    // the offscreen platform.
    emit tree->itemClicked(tree->topLevelItem(3), 0);
    EXPECT_TRUE(headingShown(3));

    // Find goes from match to match, page by page, and says when there is none.
    preview.FirstPage();
    // "Смена 4 товар 59" is the last row of the last shift, so its page lies past the first.
    EXPECT_TRUE(preview.Find(QStringLiteral("Смена 4 товар 59")));
    EXPECT_EQ(preview.CurrentPage(), preview.Layout().Find(QStringLiteral("Смена 4 товар 59")).value(0).Page);
    EXPECT_GT(preview.CurrentPage(), 0);
    EXPECT_FALSE(preview.Find(QStringLiteral("нет такого текста")));
    EXPECT_EQ(TakeMessages(), QStringList{"Текст \"нет такого текста\" не найден."});

    // Saved under a name made of the title, then opened again: the same pages and texts.
    QTemporaryDir dir;
    // The file is given without an extension and is opened again as shifts.tzr.
    TDialogs::SetNextFileName(dir.filePath("shifts"));
    ASSERT_TRUE(preview.SaveReport());
    EXPECT_EQ(TDialogs::LastFileFilter(), QStringLiteral("Отчет Talvora Zevo (*.tzr)"));
    // The reopened window starts with a different 3-row report, so matching page counts show that
    // the saved report replaced it.
    TReportPreview reopened(samples::ArticleList(3));
    Open(reopened);
    ASSERT_TRUE(reopened.OpenReport(dir.filePath("shifts.tzr")));
    EXPECT_EQ(reopened.windowTitle(), preview.windowTitle());
    EXPECT_EQ(reopened.PageCount(), preview.PageCount());
    EXPECT_EQ(reopened.OutlineTexts(), preview.OutlineTexts());
    const QList<TReportBand>& before = preview.Layout().Report().Bands();
    const QList<TReportBand>& after = reopened.Layout().Report().Bands();
    ASSERT_EQ(after.size(), before.size());
    // Bands are compared by kind, by cell count, and per cell by text, number flag and fill.
    for (qsizetype b = 0; b < before.size(); ++b) {
        ASSERT_EQ(after[b].Kind, before[b].Kind);
        ASSERT_EQ(after[b].Cells.size(), before[b].Cells.size());
        for (qsizetype c = 0; c < before[b].Cells.size(); ++c) {
            EXPECT_EQ(after[b].Cells[c].DisplayText(), before[b].Cells[c].DisplayText()) << b << " " << c;
            EXPECT_EQ(after[b].Cells[c].IsNumber(), before[b].Cells[c].IsNumber()) << b << " " << c;
            EXPECT_EQ(after[b].Cells[c].Style.Fill, before[b].Cells[c].Style.Fill) << b << " " << c;
        }
    }
    TakeMessages();
    // Not a saved report: said, and the shown report stays.
    QFile other(dir.filePath("other.tzr"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Valid JSON of another kind is refused. The unchanged page count shows the previous report is
    // still shown.
    other.write("{\"kind\":\"something else\"}");
    other.close();
    EXPECT_FALSE(reopened.OpenReport(other.fileName()));
    EXPECT_EQ(TakeMessages(), QStringList{"Файл не является сохраненным отчетом."});
    EXPECT_EQ(reopened.PageCount(), preview.PageCount());

    // A report without sections has no outline to show.
    TReportPreview list(samples::ArticleList(40));
    Open(list);
    EXPECT_TRUE(list.OutlineTexts().isEmpty());
    EXPECT_FALSE(list.OutlineTree()->isVisibleTo(&list));
}
