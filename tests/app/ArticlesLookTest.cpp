// The "Товары" page as a user reads it: whole titles and values with the fonts the system has,
// prices with two decimals, the sorted column's arrow, a name column that takes a wider window.
#include "ArticlesFixture.h"

#include "ArtResultTable.h"
#include "DBGrid.h"
#include "DataSetModel.h"
#include "Screenshot.h"

#include <QHeaderView>
#include <QTest>

// One article with four barcodes makes a long barcode cell, so the loop checks real content. Every
// visible column must be strictly wider than its title in the header font and than its row 0 value
// in the body font.
TEST_F(ArticlesTest, TitlesAndTypicalValuesShowWhole) {
    AddArticle({123456,
                QStringLiteral("Хлеб"),
                12.5,
                QStringLiteral("ТЗ00000001"),
                {QStringLiteral("4820000000001"), QStringLiteral("4820000000002"), QStringLiteral("4820000000003"),
                 QStringLiteral("4820000000004")}});
    Page().RefreshArtTable();
    Form->showMaximized();
    // Showing the window maximized and then resizing it fixes the measured layout and the saved
    // picture at 1366 by 768.
    Form->resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    screenshots::Save(Form.get(), QStringLiteral("articles-page-1366x768"), 1366, 768);

    TDBGrid* grid = ArtGrid();
    TDataSetModel* m = ArtModel();
    const QFontMetrics body = grid->fontMetrics();
    // The header can use a font of its own, so titles are measured with the header's metrics, not
    // the grid's.
    const QFontMetrics title(grid->horizontalHeader()->font());
    for (int c = 0; c < m->columnCount(); ++c) {
        // Hidden columns are not on screen and have no room to check.
        if (grid->isColumnHidden(c))
            continue;
        const QString field = m->Columns()[c].Field;
        SCOPED_TRACE(field.toStdString());
        EXPECT_GT(grid->columnWidth(c), title.horizontalAdvance(m->Columns()[c].Title)) << "title cut";
        EXPECT_GT(grid->columnWidth(c), body.horizontalAdvance(m->index(0, c).data().toString())) << "value cut";
        // A pick-list column can show any of its item texts, not only the one in row 0, so each
        // one must fit too.
        for (const TPickItem& item : m->Columns()[c].PickList)
            EXPECT_GT(grid->columnWidth(c), body.horizontalAdvance(item.Text)) << item.Text.toStdString();
    }
    // The price 12.5 must read "12.50", with two decimals.
    EXPECT_EQ(GridColumn("PRICE"), QStringList{"12.50"});
}

// The window grows by 900 pixels in width. The name column must take more than 400 of them, so
// most of the extra room goes to the name and not to the other columns.
TEST_F(ArticlesTest, AWiderWindowWidensTheNameColumn) {
    TDBGrid* grid = ArtGrid();
    const int name = ArtModel()->ColumnOfField(QStringLiteral("NAME"));
    Form->resize(900, 600);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const int narrow = grid->columnWidth(name);
    Form->resize(1800, 900);
    // The short wait lets the resize reach the grid before the width is read again. The failure
    // message prints the window, viewport and first widths.
    QTest::qWait(50);
    EXPECT_GT(grid->columnWidth(name), narrow + 400)
        << Form->width() << " " << grid->viewport()->width() << " " << narrow;
}

TEST_F(ArticlesTest, TheSortedColumnShowsItsArrow) {
    QHeaderView* header = ArtGrid()->horizontalHeader();
    const int price = ArtModel()->ColumnOfField(QStringLiteral("PRICE"));
    // The first click sorts descending, the second ascending.
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        // Each click on the price title must move the header's arrow to that column, in the order
        // the loop expects.
        Page().ArticlesDBGridTitleClick(price);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), price);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
    }
    // An import orders by code: the arrow moves there.
    Page().SetArtOrder(QStringLiteral("CODE"));
    // An order set without a click also moves the arrow, and it points up.
    EXPECT_EQ(header->sortIndicatorSection(), ArtModel()->ColumnOfField(QStringLiteral("CODE")));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ArticlesTest, RefusalsNameTheirFieldAndADoubleClickShowsTheArticle) {
    // Three rows give the error table's double-clicks an article to land on.
    for (int code : {1, 2, 3})
        AddArticle({code, QStringLiteral("Товар %1").arg(code), 10});
    Page().RefreshArtTable();
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"Неверное значение поля: 02", "Налог"},
        {"Неверный формат поля: 06", "Цена"},
        {"Неверное значение поля: 13", "Наименование"},
        {"Артикул уже есть в базе", ""},
        {"Неверное значение поля: 99", ""},
    };
    // FieldName takes the field number at the end of a refusal and gives that column's title. A
    // message with no number, or with a number it does not know such as 99, gives an empty name.
    for (const auto& c : cases)
        EXPECT_EQ(TArtResultTable::FieldName(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;

    TArticlesPage& page = Page();
    // The refusal for code 3 is given first, but the test expects it in row 1 and code 2's in row
    // 0.
    page.FillArtErrors({{3, 1, QStringLiteral("Неверное значение поля: 02")}, {2, 1, QStringLiteral("Другое")}});
    TArtResultTable* errors = ViewModel<TArtResultTable>(page, "DBGridEh3");
    EXPECT_EQ(errors->headerData(TArtResultTable::colField, Qt::Horizontal).toString(), QStringLiteral("Поле"));
    EXPECT_EQ(errors->index(1, TArtResultTable::colField).data().toString(), QStringLiteral("Налог"));
    EXPECT_EQ(errors->index(1, TArtResultTable::colErrtext).data().toString(),
              QStringLiteral("Неверное значение поля: 02"));
    // The field column stays visible.
    EXPECT_FALSE(Child<TDBGrid>(page, "DBGridEh3")->isColumnHidden(TArtResultTable::colField));

    // A double-click on either the text or the code cell of a refusal moves the article grid to
    // that article's row.
    emit Child<TDBGrid>(page, "DBGridEh3")->doubleClicked(errors->index(1, TArtResultTable::colErrtext));
    EXPECT_EQ(GridColumn("CODE").value(ArtGrid()->CurrentRow()), QStringLiteral("3"));
    emit Child<TDBGrid>(page, "DBGridEh3")->doubleClicked(errors->index(0, TArtResultTable::colCode));
    EXPECT_EQ(GridColumn("CODE").value(ArtGrid()->CurrentRow()), QStringLiteral("2"));
}
