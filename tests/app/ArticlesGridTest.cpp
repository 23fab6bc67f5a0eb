// The articles grid on a real database: columns, pick lists, sorting by title clicks, new rows,
// and edits the database refuses.
#include "ArticlesFixture.h"
#include "TvRROInit.h"

#include "ArtResultTable.h"
#include "ColumnWidths.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "TMyTable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Finds the column by field name so that cases do not depend on the column order.
QModelIndex Cell(TDataSetModel* m, int row, const char* field) {
    return m->index(row, m->ColumnOfField(QString::fromLatin1(field)));
}

} // namespace

TEST_F(ArticlesTest, GridShowsItsColumnsWithTitlesWidthsAndTint) {
    AddArticle({7, QStringLiteral("Хлеб"), 12.5, QStringLiteral("ТЗ00000001"), {}, 2, 0});
    Page().RefreshArtTable();
    TDataSetModel* m = ArtModel();
    TDBGrid* grid = ArtGrid();

    // The entries are in the model's column order; the Field check below confirms that entry c
    // describes column c.
    const struct {
        const char* field;
        const char* title;
        int width; // 0: not fixed
        bool visible;
        bool button;
    } columns[] = {
        {"CODE", "Код", 52, true, true},
        {"NAME", "Наименование", 0, true, true},
        {"PRICE", "Цена", 0, true, true},
        {"AMOUNT", "Остаток", 55, true, true},
        {"NUMDEP", "Отдел", 50, true, true},
        {"AGROUP", "Группа", 50, true, true},
        {"TAX", "Налог", 50, true, true},
        {"FLAG", "Тип цены", 69, true, true},
        {"BARCODE", "Штрихкод 1", 95, true, true},
        {"BARCODE2", "Штрихкод 2", 95, true, false},
        {"BARCODE3", "Штрихкод 3", 95, true, false},
        {"BARCODE4", "Штрихкод 4", 95, true, false},
        {"SERIAL", "Зав. номер", 75, false, false},
        {"AC0", "Контроль кол-ва", 80, false, false},
    };
    // Checked first so that indexing the table by model column stays in bounds.
    ASSERT_EQ(m->columnCount(), int(std::size(columns)));
    for (int c = 0; c < m->columnCount(); ++c) {
        SCOPED_TRACE(columns[c].field);
        EXPECT_EQ(m->Columns()[c].Field, QString::fromLatin1(columns[c].field));
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(columns[c].title));
        EXPECT_EQ(grid->isColumnHidden(c), !columns[c].visible);
        EXPECT_EQ(m->Columns()[c].TitleButton, columns[c].button);
        // The set widths grow with the font in use, and further where a title or value needs it.
        if (columns[c].width) {
            // A hidden column has no width in the view, so its width is read from the model
            // instead. Example: a set width of 52 with a font scale of 1.25 needs at least 65.
            EXPECT_GE(columns[c].visible ? grid->columnWidth(c) : m->Columns()[c].Width,
                      std::lround(columns[c].width * FontWidthScale(grid->fontMetrics())));
        }
        EXPECT_TRUE(m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    }
    // Neither column has a set width, so only their sizes relative to each other are checked.
    EXPECT_GT(grid->columnWidth(1), grid->columnWidth(2)) << "the name is wider than the price";
    EXPECT_EQ(grid->horizontalHeader()->height(), 25);
    EXPECT_TRUE(grid->alternatingRowColors());
    EXPECT_EQ(grid->palette().color(QPalette::AlternateBase), QColor(244, 244, 244));
    EXPECT_TRUE(grid->showGrid());

    EXPECT_EQ(GridColumn("CODE"), QStringList{"7"});
    EXPECT_EQ(GridColumn("PRICE"), QStringList{"12.50"});
    // The stored TAX 2, FLAG 0 and AC0 0 are shown as the texts of their pick lists, not as
    // numbers.
    EXPECT_EQ(GridColumn("TAX"), QStringList{"Б"});
    EXPECT_EQ(GridColumn("FLAG"), QStringList{"Фикс. цена"});
    EXPECT_EQ(GridColumn("AC0"), QStringList{"Нет"});

    TDBNavigator* nav = Child<TDBNavigator>(Page(), "ArtNavigator");
    EXPECT_GE(nav->minimumWidth(), 250);
    const char* hints[] = {"Первая запись",      "Предыдущая запись", "Следующая запись", "Последняя запись",
                           "Вставить запись",    "Удалить запись",    "Изменить запись",  "Сохранить изменения",
                           "Отменить изменения", "Обновить данные"};
    for (int b = 0; b < TDBNavigator::ButtonCount; ++b)
        EXPECT_EQ(nav->Button(TDBNavigator::TNavigateBtn(b))->toolTip(), QString::fromUtf8(hints[b]));
}

// Each case posts its value and reads it back over a separate connection, so both the shown text
// and the stored number are checked.
TEST_F(ArticlesTest, PickListsShowTextsAndStoreNumbers) {
    AddArticle({1, QStringLiteral("Молоко"), 30});
    Page().RefreshArtTable();
    TDataSetModel* m = ArtModel();
    const struct {
        const char* field;
        const char* typed;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"TAX", "Г", "Г", "4"},
        {"TAX", "М", "М", "7"},
        {"FLAG", ">= фикс. цене", ">= фикс. цене", "2"},
        {"FLAG", "1", "Своб. цена", "1"}, // a number is taken as it is
        {"AC0", "По группе ЭККА", "По группе ЭККА", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(m->setData(Cell(m, 0, c.field), QString::fromUtf8(c.typed)));
        // Without the post the value stays in the model and the SELECT would still see the old
        // number.
        ASSERT_TRUE(m->Post());
        EXPECT_EQ(Cell(m, 0, c.field).data().toString(), QString::fromUtf8(c.shown));
        EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM ARTICLES").arg(QString::fromLatin1(c.field))),
                  QStringList{QString::fromLatin1(c.stored)});
    }
    // A text that is neither in the list nor a number is refused before anything is written.
    EXPECT_FALSE(m->setData(Cell(m, 0, "TAX"), QStringLiteral("Ы")));
    // A single message box came up for the refused text.
    EXPECT_EQ(TakeShown().size(), 1);
    // -1 means no row is in edit.
    EXPECT_EQ(m->EditRow(), -1);
}

TEST_F(ArticlesTest, TitleClicksSortDescendingFirstThenAscendingPerColumn) {
    // Codes 1 to 4 get these prices, so descending by price gives codes 2, 3, 1, 4 (30, 12.5, 5,
    // 1).
    const double prices[] = {5, 30, 12.5, 1};
    for (int i = 0; i < 4; ++i)
        AddArticle({i + 1, QStringLiteral("Товар %1").arg(i + 1), prices[i]});
    Page().RefreshArtTable();
    TDataSetModel* m = ArtModel();
    const int price = m->ColumnOfField(QStringLiteral("PRICE"));
    const int code = m->ColumnOfField(QStringLiteral("CODE"));
    const int barcode2 = m->ColumnOfField(QStringLiteral("BARCODE2"));
    QHeaderView* titles = ArtGrid()->horizontalHeader();

    const struct {
        int column;
        QStringList codes;
    } clicks[] = {
        {price, {"2", "3", "1", "4"}},    // "Цена" descending
        {price, {"4", "1", "3", "2"}},    // then ascending
        {code, {"4", "3", "2", "1"}},     // "Код" has its own toggle: descending first
        {price, {"2", "3", "1", "4"}},    // "Цена" again: descending
        {barcode2, {"2", "3", "1", "4"}}, // no title button: nothing happens
    };
    for (const auto& c : clicks) {
        // Emitting the header's signal directly avoids aiming a click at section pixels.
        emit titles->sectionClicked(c.column);
        EXPECT_EQ(GridColumn("CODE"), c.codes) << c.column;
    }
    // The BARCODE2 click left the table's select as it was after the last "Цена" click.
    EXPECT_EQ(Form->Db().Articles()->SelectSQL().join(' '),
              QStringLiteral("SELECT * FROM ARTICLES ORDER BY PRICE DESC"));
}

TEST_F(ArticlesTest, NewRowGetsTheNextFreeCodeAndTheDefaults) {
    TDBGrid* grid = ArtGrid();
    TDataSetModel* m = ArtModel();
    // On an empty table the next free code is 1.
    EXPECT_EQ(Form->Service()->GetNextFreeCode(), 1);

    Child<TDBNavigator>(Page(), "ArtNavigator")->BtnClick(TDBNavigator::nbInsert);
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_TRUE(m->Inserting());
    EXPECT_EQ(GridColumn("CODE"), QStringList{"1"});
    EXPECT_EQ(GridColumn("AGROUP"), QStringList{"1"});
    EXPECT_EQ(GridColumn("NUMDEP"), QStringList{"1"});
    EXPECT_EQ(GridColumn("AMOUNT"), QStringList{"0.000"});
    EXPECT_EQ(GridColumn("TAX"), QStringList{"А"});
    EXPECT_EQ(GridColumn("FLAG"), QStringList{"Своб. цена"});
    ASSERT_TRUE(m->setData(Cell(m, 0, "NAME"), QStringLiteral("Сыр")));
    // setData only changes the model; nothing reaches the database before the post.
    EXPECT_TRUE(Column(QStringLiteral("SELECT NAME FROM ARTICLES")).isEmpty()) << "not posted yet";
    Child<TDBNavigator>(Page(), "ArtNavigator")->BtnClick(TDBNavigator::nbPost);
    // The shown "А" and "Своб. цена" defaults are stored as 1 and 1.
    EXPECT_EQ(Column(QStringLiteral("SELECT CODE || ' ' || NAME || ' ' || TAX || ' ' || FLAG FROM ARTICLES")),
              QStringList{"1 Сыр 1 1"});

    // The highest code of the whole table, whatever register the row belongs to.
    AddArticle({41, QStringLiteral("Чужой"), 1, QStringLiteral("ДРУГОЙ0001")});
    // The highest code in the table is now 41, from a row with a different SERIAL, so the new row
    // gets 41 + 1 = 42.
    EXPECT_TRUE(grid->Insert());
    EXPECT_EQ(Cell(m, m->EditRow(), "CODE").data().toString(), QStringLiteral("42"));
    // A new row left without posting is dropped by cancel.
    Child<TDBNavigator>(Page(), "ArtNavigator")->BtnClick(TDBNavigator::nbCancel);
    // The grid is back to its one posted row, while the database holds both that row and the one
    // added by SQL.
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), QStringList{"2"});
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST_F(ArticlesTest, RefusedEditShowsTheErrorAndKeepsTheRowInEdit) {
    for (int i = 1; i <= 3; ++i)
        AddArticle({i, QStringLiteral("Товар %1").arg(i), 1.0 * i});
    Page().RefreshArtTable();
    TDBGrid* grid = ArtGrid();
    TDataSetModel* m = ArtModel();
    // Row 1 is "Товар 2" (code 2).
    grid->SetCurrentRow(1);

    // Another article's code: refused when the row is posted, in the page's own words.
    ASSERT_TRUE(m->setData(Cell(m, 1, "CODE"), QStringLiteral("3")));
    ASSERT_TRUE(m->setData(Cell(m, 1, "PRICE"), QStringLiteral("2.75")));
    EXPECT_EQ(m->EditRow(), 1);
    // The post fails and the cursor is returned to row 1, as checked below.
    grid->SetCurrentRow(2); // leaving the row posts it
    const QStringList shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Поле \"Код\": код 3 уже есть у товара \"Товар 3\"; код товара не может "
                                       "повторяться"));
    EXPECT_EQ(grid->CurrentRow(), 1) << "the cursor stays on the refused row";
    EXPECT_EQ(m->EditRow(), 1);
    EXPECT_EQ(Cell(m, 1, "CODE").data().toString(), QStringLiteral("3")) << "what the user typed is kept";
    // The database still holds the original codes, so the failed post wrote nothing.
    EXPECT_EQ(Column(QStringLiteral("SELECT CODE FROM ARTICLES ORDER BY CODE")), (QStringList{"1", "2", "3"}));

    // Corrected, the row is posted with both changes.
    ASSERT_TRUE(m->setData(Cell(m, 1, "CODE"), QStringLiteral("22")));
    // The second post writes both the corrected code and the price typed earlier, which stayed in
    // the row's edit.
    EXPECT_TRUE(grid->Post());
    EXPECT_EQ(m->EditRow(), -1);
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME FROM ARTICLES WHERE CODE = 22")), QStringList{"Товар 2"});
    EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES WHERE CODE = 22")), QStringList{"2.75"});
    EXPECT_TRUE(TakeShown().isEmpty());

    // Not a number: refused before the database, nothing in edit.
    EXPECT_FALSE(m->setData(Cell(m, 0, "PRICE"), QStringLiteral("дорого")));
    EXPECT_EQ(TakeShown().size(), 1);
    EXPECT_EQ(m->EditRow(), -1);

    // A control character in a text would split it on the wire: refused as typed, naming it.
    const struct {
        const char* field;
        QString typed;
        const char* named;
    } controls[] = {
        {"NAME", QStringLiteral("a\tb"), "табуляция (код 09) в позиции 2"},
        {"NAME", QStringLiteral("a\nb"), "перевод строки (код 0A) в позиции 2"},
        {"BARCODE",
         QStringLiteral("12\x01"
                        "3"),
         "управляющий символ (код 01) в позиции 3"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(m->setData(Cell(m, 0, c.field), c.typed));
        const QStringList refused = TakeShown();
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused[0].contains(QString::fromUtf8(c.named))) << refused[0].toStdString();
        EXPECT_EQ(m->EditRow(), -1);
    }
    // A "|" is a character like any other.
    ASSERT_TRUE(m->setData(Cell(m, 0, "NAME"), QStringLiteral("Evil|77")));
    EXPECT_TRUE(grid->Post());
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME FROM ARTICLES WHERE CODE = 1")), QStringList{"Evil|77"});
}

TEST_F(ArticlesTest, NavigatorMovesDeletesAndRefreshes) {
    for (int i = 1; i <= 3; ++i)
        AddArticle({i, QStringLiteral("Товар %1").arg(i), 1.0 * i});
    Page().RefreshArtTable();
    TDBGrid* grid = ArtGrid();
    TDBNavigator* nav = Child<TDBNavigator>(Page(), "ArtNavigator");
    nav->BtnClick(TDBNavigator::nbFirst);
    EXPECT_EQ(grid->CurrentRow(), 0);
    // On the first row there is nothing before it, and with no row in edit there is nothing to
    // post.
    EXPECT_FALSE(nav->Button(TDBNavigator::nbPrior)->isEnabled());
    EXPECT_FALSE(nav->Button(TDBNavigator::nbPost)->isEnabled());
    nav->BtnClick(TDBNavigator::nbLast);
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_FALSE(nav->Button(TDBNavigator::nbNext)->isEnabled());
    nav->BtnClick(TDBNavigator::nbPrior);
    EXPECT_EQ(grid->CurrentRow(), 1);

    // Deletes are confirmed: No keeps the row, Yes deletes it at once.
    TDialogs::SetNextAnswer(false);
    nav->BtnClick(TDBNavigator::nbDelete);
    EXPECT_EQ(TakeShown(), QStringList{"Удалить запись?"});
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), QStringList{"3"});
    TDialogs::SetNextAnswer(true);
    nav->BtnClick(TDBNavigator::nbDelete);
    // The current row was row 1 (code 2), so that is the row that goes.
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "3"}));
    EXPECT_EQ(Column(QStringLiteral("SELECT CODE FROM ARTICLES ORDER BY CODE")), (QStringList{"1", "3"}));

    // Edit is followed by cancel only to check that the post and cancel buttons are enabled while
    // a row is in edit.
    nav->BtnClick(TDBNavigator::nbEdit);
    EXPECT_TRUE(nav->Button(TDBNavigator::nbPost)->isEnabled());
    EXPECT_TRUE(nav->Button(TDBNavigator::nbCancel)->isEnabled());
    nav->BtnClick(TDBNavigator::nbCancel);

    AddArticle({9, QStringLiteral("Новый"), 9});
    // The row added by SQL shows only after the refresh.
    nav->BtnClick(TDBNavigator::nbRefresh);
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "3", "9"}));
    // The lowercase search finds "Новый" on row 2, so the search ignores letter case.
    EXPECT_TRUE(grid->FindNext(QStringLiteral("новый")));
    EXPECT_EQ(grid->CurrentRow(), 2);
}

TEST_F(ArticlesTest, ErrorListIsSortedByCodeAndClosedWithX) {
    TArticlesPage& page = Page();
    EXPECT_TRUE(Child<QWidget>(page, "ArtErrPanel")->isHidden());
    EXPECT_EQ(Child<QWidget>(page, "ArtErrPanel")->height(), 151);
    EXPECT_EQ(Child<QLabel>(page, "ArtErrLabel")->text(), QStringLiteral("Ошибки при записи товаров:"));
    EXPECT_EQ(Child<QPushButton>(page, "SpeedButton6")->text(), QStringLiteral("X"));

    // The rows are given unsorted as {code, result, text}; the 250-character text is cut to 200
    // characters in the list.
    page.FillArtErrors({{30, 5, QStringLiteral("Третий")}, {4, 7, QString(250, QChar(u'д'))}, {12, 9, "Второй"}});
    const QList<TArtResultRow>& rows = ViewModel<TArtResultTable>(page, "DBGridEh3")->Rows();
    ASSERT_EQ(rows.size(), 3);
    // Sorted by code: 4, 12, 30.
    EXPECT_EQ((QList<qint64>{rows[0].Code, rows[1].Code, rows[2].Code}), (QList<qint64>{4, 12, 30}));
    EXPECT_EQ(rows[0].Result, 7);
    EXPECT_EQ(rows[0].Errtext.size(), 200);
    // Column 0 has a fixed width of 67, column 1 is hidden and the error text column is 671 wide.
    EXPECT_EQ(Child<TDBGrid>(page, "DBGridEh3")->columnWidth(0), 67);
    EXPECT_TRUE(Child<TDBGrid>(page, "DBGridEh3")->isColumnHidden(1));
    EXPECT_EQ(Child<TDBGrid>(page, "DBGridEh3")->columnWidth(2), 671);
    EXPECT_EQ(ViewModel<TArtResultTable>(page, "DBGridEh3")->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Ошибка"));

    page.FillArtErrors({{1, 2, QStringLiteral("Один")}});
    // The second fill leaves only its own row.
    EXPECT_EQ(ViewModel<TArtResultTable>(page, "DBGridEh3")->rowCount(), 1) << "each write replaces the list";
    Child<QWidget>(page, "ArtErrPanel")->show();
    // The X button hides the panel again after it has been shown.
    Child<QPushButton>(page, "SpeedButton6")->click();
    EXPECT_TRUE(Child<QWidget>(page, "ArtErrPanel")->isHidden());
}

// Real key events go through the grid's editors here, so the window must be shown and exposed
// first.
TEST_F(ArticlesTest, TypingIntoTheGridPostsTheRowWhenTheCursorLeavesIt) {
    for (int i = 1; i <= 2; ++i)
        AddArticle({i, QStringLiteral("Товар %1").arg(i), 1.0 * i});
    Page().RefreshArtTable();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    TDBGrid* grid = ArtGrid();
    TDataSetModel* m = ArtModel();
    grid->setFocus();

    // A name typed into its cell and confirmed with Enter: the row is in edit, not yet written.
    const QModelIndex name = Cell(m, 0, "NAME");
    grid->setCurrentIndex(name);
    grid->edit(name);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Батон"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Without this pass the grid would not yet hold the typed name.
    QCoreApplication::processEvents(); // the grid takes the value once the key is handled
    EXPECT_EQ(m->EditRow(), 0);
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME FROM ARTICLES WHERE CODE = 1")), QStringList{"Товар 1"});

    // The tax from its drop-down, stored as its number.
    const QModelIndex tax = Cell(m, 0, "TAX");
    grid->setCurrentIndex(tax);
    grid->edit(tax);
    auto* box = grid->viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(box);
    // The drop-down offers seven tax choices.
    EXPECT_EQ(box->count(), 7);
    box->setCurrentIndex(box->findText(QStringLiteral("Д")));
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();

    // Down to the next row: the row is written.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->CurrentRow(), 1);
    EXPECT_EQ(m->EditRow(), -1);
    // "Д" is stored as tax 5, and the name was written in the same post.
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME || ' ' || TAX FROM ARTICLES WHERE CODE = 1")), QStringList{"Батон 5"});
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST_F(ArticlesTest, TheFindBoxFiltersAsOneTypesAndEnterGoesToTheNextMatch) {
    AddArticle(
        {1, QStringLiteral("Хлеб белый"), 12.5, QStringLiteral("ТЗ00000001"), {QStringLiteral("4820000000011")}});
    AddArticle({2, QStringLiteral("Молоко"), 30});
    AddArticle({3, QStringLiteral("Хлеб чёрный"), 14});
    AddArticle({12, QStringLiteral("Сыр"), 90});
    // Code 2 gets a stock of 2.5, so that only its stock text differs from the others' "10.000".
    Exec(QStringLiteral("UPDATE ARTICLES SET AMOUNT = 2.5 WHERE CODE = 2"));
    Page().RefreshArtTable();
    TDBGrid* grid = ArtGrid();
    TDataSetModel* m = ArtModel();
    const int code = m->ColumnOfField(QStringLiteral("CODE"));
    // Filtering hides rows instead of removing them, so only the rows that are not hidden count as
    // shown.
    auto shownCodes = [&] {
        QStringList codes;
        for (int r = 0; r < m->rowCount(); ++r)
            if (!grid->isRowHidden(r))
                codes << m->index(r, code).data().toString();
        return codes;
    };
    // The stock shows its thousandths, whatever the value.
    EXPECT_EQ(GridColumn("AMOUNT"), (QStringList{"10.000", "2.500", "10.000", "10.000"}));

    const struct {
        const char* typed;
        QStringList shown;
    } cases[] = {
        {"", {"1", "2", "3", "12"}},
        {"хлеб", {"1", "3"}}, // the name, any letter case
        {"ХЛЕБ Ч", {"3"}},    // the whole text typed so far
        {"12", {"1", "12"}},  // the price 12.50 and the code 12
        {"482000", {"1"}},    // a barcode
        {"2.500", {"2"}},     // the stock as shown
        {"нет такого", {}},
    };
    // Typed a letter at a time, as a keyboard does (the test's key clicks know only Latin letters).
    auto type = [&](const QString& text) {
        // Clearing first and then inserting one character at a time makes the filter run after
        // each character, as it would with a keyboard.
        Child<QLineEdit>(Page(), "FindEdit")->clear();
        for (const QChar ch : text)
            Child<QLineEdit>(Page(), "FindEdit")->insert(QString(ch));
    };
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownCodes(), c.shown) << c.typed;
    }
    // Enter goes from match to match, round to the first again.
    type(QStringLiteral("хлеб"));
    QStringList visited;
    // Three presses visit code 1, then code 3, and then wrap back to code 1.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(Child<QLineEdit>(Page(), "FindEdit"), Qt::Key_Return);
        visited << m->index(grid->CurrentRow(), code).data().toString();
    }
    EXPECT_EQ(visited, (QStringList{"1", "3", "1"}));
    EXPECT_EQ(TakeShown(), QStringList());
    // Read again, the table keeps the filter; an emptied box shows every row.
    Page().RefreshArtTable();
    EXPECT_EQ(shownCodes(), (QStringList{"1", "3"}));
    Child<QLineEdit>(Page(), "FindEdit")->clear();
    EXPECT_EQ(shownCodes(), (QStringList{"1", "2", "3", "12"}));
}

TEST_F(ArticlesTest, TheEditorRefusesWhatTheRegisterCannotHoldNamingTheFieldAndLimit) {
    AddArticle({1, QStringLiteral("Хлеб"), 1.0});
    AddArticle({2, QStringLiteral("Молоко"), 2.0});
    Page().RefreshArtTable();
    TDataSetModel* m = ArtModel();
    const struct {
        const char* field;
        QString typed;
        QString shown; // empty: accepted
    } cases[] = {
        {"NAME", QString(31, u'Ж'), QStringLiteral("Поле \"Наименование\": не больше 30 символов, введено 31")},
        {"NAME", QString(30, u'Ж'), {}},
        {"BARCODE", QStringLiteral("48200000000111"),
         QStringLiteral("Поле \"Штрихкод 1\": не больше 13 символов, введено 14")},
        {"BARCODE4", QStringLiteral("48200000000111"),
         QStringLiteral("Поле \"Штрихкод 4\": не больше 13 символов, введено 14")},
        {"BARCODE", QStringLiteral("4820000000011"), {}},
        {"PRICE", QStringLiteral("-1"), QStringLiteral("Поле \"Цена\": значение не может быть меньше 0, введено -1")},
        {"PRICE", QStringLiteral("-0,5"),
         QStringLiteral("Поле \"Цена\": значение не может быть меньше 0, введено -0,5")},
        {"PRICE", QStringLiteral("0"), {}},
        {"AMOUNT", QStringLiteral("-2"), {}}, // stock may run below zero
    };
    for (const auto& c : cases) {
        // The trace joins the field name and the typed value, so a failing case names both.
        SCOPED_TRACE(c.field + (" " + c.typed.toStdString()));
        const bool accepted = m->setData(Cell(m, 0, c.field), c.typed);
        const QStringList shown = TakeShown();
        EXPECT_EQ(accepted, c.shown.isEmpty());
        EXPECT_EQ(shown, c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        for (const QString& text : shown) {
            // Refusal messages are in the page's own words, without the database's terms or the
            // table name.
            EXPECT_FALSE(text.contains(QStringLiteral("truncation"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("ARTICLES"))) << text.toStdString();
        }
        // Each accepted value is posted at once, so the next case starts with no row in edit and
        // the last accepted value of each column is the one stored.
        if (accepted)
            EXPECT_TRUE(ArtGrid()->Post());
        else
            EXPECT_EQ(m->EditRow(), -1) << "a refused value puts nothing in edit";
    }
    const struct {
        const char* column;
        QString stored;
    } stored[] = {{"NAME", QString(30, u'Ж')},
                  {"BARCODE", QStringLiteral("4820000000011")},
                  {"PRICE", QStringLiteral("0")},
                  {"AMOUNT", QStringLiteral("-2")}};
    // BARCODE keeps "4820000000011" because the longer BARCODE4 value was refused; AMOUNT keeps
    // -2, since stock may go below zero.
    for (const auto& c : stored)
        EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM ARTICLES WHERE CODE = 1").arg(c.column)), QStringList{c.stored})
            << c.column;
}

TEST_F(ArticlesTest, ABarcodeThatMeansNoneShowsEmpty) {
    // "0", " 0 " and "" all mean no barcode and show empty; only the fourth slot holds a real one.
    AddArticle({1, QStringLiteral("Хлеб"), 1.0, QStringLiteral("ТЗ00000001"), {"0", " 0 ", "", "4820000000011"}});
    Page().RefreshArtTable();
    EXPECT_EQ(GridColumn("BARCODE"), QStringList{""});
    EXPECT_EQ(GridColumn("BARCODE2"), QStringList{""});
    EXPECT_EQ(GridColumn("BARCODE3"), QStringList{""});
    EXPECT_EQ(GridColumn("BARCODE4"), QStringList{"4820000000011"});
    // Left empty, the cell keeps its stored form and the row is not put in edit.
    TDataSetModel* m = ArtModel();
    // Setting empty on a cell that already shows empty is accepted but counts as no change: no row
    // goes into edit and the stored "0" stays.
    EXPECT_TRUE(m->setData(Cell(m, 0, "BARCODE"), QString()));
    EXPECT_EQ(m->EditRow(), -1);
    EXPECT_EQ(Column(QStringLiteral("SELECT BARCODE FROM ARTICLES")), QStringList{"0"});
}

TEST_F(ArticlesTest, ARowLeftInEditIsWrittenWhenThePageLetsGoOfItsTable) {
    AddArticle({7, QStringLiteral("Хлеб"), 12.5});
    Page().RefreshArtTable();
    TDataSetModel* m = ArtModel();
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_TRUE(m->setData(Cell(m, 0, "NAME"), QStringLiteral("Батон")));
    ASSERT_EQ(m->EditRow(), 0);
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME FROM ARTICLES")), QStringList{"Хлеб"}) << "not posted yet";

    // Detaching posts the pending edit before the page lets go of its table.
    Page().Detach();
    EXPECT_EQ(Column(QStringLiteral("SELECT NAME FROM ARTICLES")), QStringList{"Батон"});
    EXPECT_EQ(m->rowCount(), 0) << "the grid shows no table once it is let go of";
    // Without a context the page finds no service and no table: a read or a clearing does nothing
    // (a clearing would not even ask), and the printed list has nothing to show.
    TDialogs::SetNextAnswer(true);
    // With Yes queued, a clearing would go ahead if it were asked at all; the row count and the
    // single message below show that nothing happened apart from the report notice.
    for (const char* button : {"Button2", "SpeedButton1", "Button13"})
        Child<QPushButton>(Page(), button)->click();
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), QStringList{"1"});
    EXPECT_EQ(TakeShown(), QStringList{"Нет данных для формирования отчета!"});
}
