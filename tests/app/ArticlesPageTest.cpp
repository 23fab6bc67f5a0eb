// The handlers of the "Товары" page: the column-wide value, printing, and pictures of the page and
// of the preview.
#include "ArticlesFixture.h"

#include "DBGrid.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "ReportPageView.h"
#include "ReportPreview.h"
#include "Screenshot.h"
#include "TMyTable.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace {

// Finds the field's column through the model and makes that cell current. The popup handler and
// the column-value action read the current cell, so call this before them.
void SelectCell(TArticlesPage& page, int row, const char* field) {
    TDataSetModel* m = ViewModel<TDataSetModel>(page, "ArticlesDBGrid");
    Child<TDBGrid>(page, "ArticlesDBGrid")
        ->setCurrentIndex(m->index(row, m->ColumnOfField(QString::fromLatin1(field))));
}

} // namespace

// Button8 sits on the main form, not on the page, yet its letter must not clash with the page's
// letters either.
TEST_F(ArticlesTest, PageHasItsBarsAndButtons) {
    TArticlesPage& page = Page();
    // Every button has its own accelerator letter.
    const QList<QPair<QPushButton*, const char*>> buttons = {
        {Child<QPushButton>(page, "SpeedButton1"), "&Очистить таблицу"},
        {Child<QPushButton>(page, "Button1"), "&Записать товары"},
        {Child<QPushButton>(page, "Button2"), "&Прочитать товары"},
        {Child<QPushButton>(page, "Button3"), "&Удалить все товары в ЭККА"},
        {Child<QPushButton>(page, "Button13"), "Пе&чать"},
        {Child<QPushButton>(page, "Button12"), "&Сохранить в XML"},
        {Child<QPushButton>(page, "Button14"), "За&грузить из XML"},
        {Child<QPushButton>(page, "Button10"), "&Экспорт в CSV"},
        {Child<QPushButton>(page, "Button11"), "&Импорт из CSV"},
        {Child<QPushButton>(*Form, "Button8"), "Проверить с&вязь"},
    };
    QSet<QChar> keys;
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        // The letter after the first '&' is the accelerator. It is lowered because the same key
        // works in either case.
        const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
        // Without an '&' the next lines would read past the text, so the test stops here.
        ASSERT_GE(amp, 0);
        EXPECT_FALSE(keys.contains(button->text().at(amp + 1).toLower())) << text;
        keys.insert(button->text().at(amp + 1).toLower());
    }
    EXPECT_TRUE(Child<QPushButton>(page, "SpeedButton1")->isFlat());
    EXPECT_TRUE(Child<QPushButton>(page, "SpeedButton1")->font().bold());
    EXPECT_EQ(Child<QAction>(page, "N1")->text(), QStringLiteral("Установить текущее значение для всей колонки"));
}

// Only numeric columns other than the code can take a value for the whole column. The code, the
// name and the barcode cannot.
TEST_F(ArticlesTest, ColumnValueItemIsOnlyForNumbersOtherThanTheCode) {
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    Page().RefreshArtTable();
    const struct {
        const char* field;
        bool enabled;
    } cases[] = {
        {"CODE", false}, {"NAME", false}, {"PRICE", true},    {"AMOUNT", true},
        {"TAX", true},   {"FLAG", true},  {"BARCODE", false},
    };
    for (const auto& c : cases) {
        SelectCell(Page(), 0, c.field);
        Page().ArtActPopupMenuPopup();
        EXPECT_EQ(Child<QAction>(Page(), "N1")->isEnabled(), c.enabled) << c.field;
    }
    // Without a selected field the item keeps its state.
    ArtGrid()->setCurrentIndex(QModelIndex());
    Page().ArtActPopupMenuPopup();
    // The last case selected BARCODE and disabled the item, so with no current cell it must still
    // be disabled.
    EXPECT_FALSE(Child<QAction>(Page(), "N1")->isEnabled());
}

TEST_F(ArticlesTest, ColumnValueIsSetInEveryRowOfEveryRegister) {
    AddArticle({1, QStringLiteral("Хлеб"), 10, QStringLiteral("ТЗ00000001")});
    AddArticle({2, QStringLiteral("Соль"), 20, QStringLiteral("ТЗ00000002")});
    AddArticle({3, QStringLiteral("O'Brien"), 30});
    Page().RefreshArtTable();
    TArticlesPage& page = Page();

    // No: nothing changes.
    SelectCell(page, 1, "PRICE");
    // Answering no to the confirmation leaves all three prices as they were.
    TDialogs::SetNextAnswer(false);
    Child<QAction>(page, "N1")->trigger();
    // TakeShown returns the messages shown since its last call, here only the question.
    EXPECT_EQ(TakeShown(), QStringList{"Установить текущее значение колонки \"Цена\" для всех товаров?"});
    EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES ORDER BY CODE")), (QStringList{"10", "20", "30"}));

    // Yes: the current row's value in every row, also one edited in the grid and not yet posted.
    ASSERT_TRUE(ArtModel()->setData(ArtGrid()->currentIndex(), QStringLiteral("12.5")));
    TDialogs::SetNextAnswer(true);
    Child<QAction>(page, "N1")->trigger();
    EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES ORDER BY CODE")),
              (QStringList{"12.5", "12.5", "12.5"}));
    // The table holds 12.5 while the grid shows it with two decimals.
    EXPECT_EQ(GridColumn("PRICE"), (QStringList{"12.50", "12.50", "12.50"}));
    EXPECT_EQ(TakeShown(), QStringList{"Установить текущее значение колонки \"Цена\" для всех товаров?"});

    // A pick-list column stores its number.
    ASSERT_TRUE(ArtModel()->setData(ArtModel()->index(0, ArtModel()->ColumnOfField("TAX")), "В"));
    SelectCell(page, 0, "TAX");
    TDialogs::SetNextAnswer(true);
    Child<QAction>(page, "N1")->trigger();
    // With no ORDER BY the rows may come back in any order. All three rows hold the same value, so
    // the order does not matter.
    EXPECT_EQ(Column(QStringLiteral("SELECT TAX FROM ARTICLES")), (QStringList{"3", "3", "3"}));
    EXPECT_EQ(TakeShown(), QStringList{"Установить текущее значение колонки \"Налог\" для всех товаров?"});

    // An empty value is refused with a message and changes nothing, whether or not the column may be empty.
    Exec(QStringLiteral("UPDATE ARTICLES SET AMOUNT = NULL WHERE CODE = 2"));
    // The grid is read again so that row 1, code 2, shows the empty amount.
    page.RefreshArtTable();
    SelectCell(page, 1, "AMOUNT");
    TDialogs::SetNextAnswer(true);
    Child<QAction>(page, "N1")->trigger();
    // COALESCE turns the empty amount into -1 so the list shows it. Rows 1 and 3 keep 10 from
    // their articles.
    EXPECT_EQ(Column(QStringLiteral("SELECT COALESCE(AMOUNT, -1) FROM ARTICLES ORDER BY CODE")),
              (QStringList{"10", "-1", "10"}));
    EXPECT_EQ(TakeShown(), (QStringList{"Установить текущее значение колонки \"Остаток\" для всех товаров?",
                                        "Текущее значение колонки \"Остаток\" пустое. Значение для "
                                        "всей колонки не установлено."}));
    // Even a column whose value is empty gets the refusal, and only the one message.
    EXPECT_FALSE(page.SetColumnValue(QStringLiteral("ID"), QVariant()));
    EXPECT_EQ(TakeShown().size(), 1);
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID IS NOT NULL")), QStringList{"3"});

    // A name that is not a column of the table never reaches a statement.
    EXPECT_FALSE(page.SetColumnValue(QStringLiteral("PRICE = 0, NAME"), 1));
    const QStringList shown = TakeShown();
    // The prices are still the 12.5 set earlier, so no part of the given name was run.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES")), (QStringList{"12.5", "12.5", "12.5"}));
}

TEST_F(ArticlesTest, PrintOfAnEmptyTableSaysThereIsNoData) {
    int previews = 0;
    // The preview is replaced with a counter, which must stay at zero.
    Form->PageDialogs().Preview = [&](const TReport&, QWidget*) { ++previews; };
    Child<QPushButton>(Page(), "Button13")->click();
    EXPECT_EQ(TakeShown(), QStringList{"Нет данных для формирования отчета!"});
    // Once the dataset is closed and the handler is called directly, the same message comes up.
    Form->Db().Articles()->Close();
    Page().Button13Click();
    EXPECT_EQ(TakeShown(), QStringList{"Нет данных для формирования отчета!"});
    EXPECT_EQ(previews, 0);
}

TEST_F(ArticlesTest, PrintShowsTheListInTheGridsOrderAndPicturesShowTheLayout) {
    // Article i has price 1.25·i and a barcode ending in i padded to two digits. Article 12 has
    // price 15.00 and barcode 4820000000012.
    for (int i = 1; i <= 12; ++i)
        AddArticle({i,
                    QStringLiteral("Товар номер %1").arg(i),
                    1.25 * i,
                    QStringLiteral("ТЗ00000001"),
                    {QStringLiteral("48200000000%1").arg(i, 2, 10, QChar('0')), QStringLiteral("0")},
                    1 + i % 7,
                    i % 3});
    Page().RefreshArtTable();
    TArticlesPage& page = Page();
    // As a first click, this sorts the codes descending, so the report must start with code 12.
    emit ArtGrid()->horizontalHeader()->sectionClicked(ArtModel()->ColumnOfField("CODE"));
    // The refusals and their panel are shown so that they appear in the page picture.
    page.FillArtErrors({{3, 7, QStringLiteral("Неверная цена")}, {5, 8, QStringLiteral("Неверный штрихкод")}});
    Child<QWidget>(page, "ArtErrPanel")->show();

    std::unique_ptr<TReportPreview> preview;
    Form->PageDialogs().Preview = [&](const TReport& report, QWidget* owner) {
        preview = std::make_unique<TReportPreview>(report, owner);
    };
    // Row 4 is made current so the test can show that printing leaves the grid on it.
    ArtGrid()->SetCurrentRow(4);
    Child<QPushButton>(page, "Button13")->click();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_EQ(ArtGrid()->CurrentRow(), 4) << "the report only reads: the grid stays on its row";
    const TReport& report = preview->Layout().Report();
    // There are two bands before the 12 rows and one after them, so band 2 is the first row.
    ASSERT_EQ(report.Bands().size(), 1 + 1 + 12 + 1);
    EXPECT_EQ(report.Bands()[2].Cells[0].DisplayText(), QStringLiteral("12")) << "codes descending, as in the grid";
    EXPECT_EQ(report.Bands()[2].Cells[2].DisplayText(), QStringLiteral("15.00"));
    EXPECT_EQ(report.Bands()[2].Cells[3].DisplayText(), QStringLiteral("4820000000012"));

    const QString pagePicture = screenshots::Save(Form.get(), QStringLiteral("articles-page"), 1102, 687);
    ASSERT_FALSE(pagePicture.isEmpty());
    const QImage shot(pagePicture);
    // The saved picture must be the form's own size scaled by its device pixel ratio.
    EXPECT_EQ(shot.size(), Form->size() * Form->devicePixelRatio());
    const QString previewPicture = screenshots::Save(preview.get(), QStringLiteral("articles-preview"), 900, 900);
    ASSERT_FALSE(previewPicture.isEmpty());
    EXPECT_FALSE(QImage(previewPicture).isNull());
}
