// "Прайс-лист" on the articles page: the file, the mapping dialog guessed from the titles and
// remembered for the layout, the preview of the changes, and the table after saving.
#include "ArticlesFixture.h"
#include "Dialogs.h"
#include "PriceMappingDialog.h"
#include "PricePreviewDialog.h"
#include "Screenshot.h"
#include "SpreadsheetFiles.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace sheettest;

namespace {

// The mapping dialog's box of the I-th ARTICLES column.
QComboBox* MapBox(const TPriceMappingDialog& D, qsizetype I) {
    // The box is looked up by object name "Map" plus the column name, so column PRICE is the box
    // "MapPRICE". A missing box fails the test but still returns null, which lets callers skip it.
    auto* box = D.findChild<QComboBox*>(QStringLiteral("Map") + PriceListColumns()[I]);
    EXPECT_NE(box, nullptr) << PriceListColumns()[I].toStdString();
    return box;
}

// The letter each mapping box shows, by ARTICLES column; unmapped ones left out.
QStringList ShownMapping(const TPriceMappingDialog& D) {
    QStringList shown;
    // A box at index 0 counts as unmapped and is left out. The rest are listed in the order of
    // PriceListColumns() as "COLUMN=letter", e.g. "CODE=B".
    for (qsizetype i = 0; i < PriceListColumns().size(); ++i)
        if (QComboBox* box = MapBox(D, i); box && box->currentIndex() > 0)
            shown << PriceListColumns()[i] + u'=' + box->currentText();
    return shown;
}

} // namespace

// Three runs go through the same file against one database and one mappings file, so what a run
// saves or remembers is what the next run starts from.
TEST_F(ArticlesTest, PriceListIsMappedPreviewedAndSaved) {
    AddArticle({101, QStringLiteral("Хлеб"), 12.0, QStringLiteral("ТЗ00000001"), {"4820000000011"}});
    AddArticle({102, QStringLiteral("Молоко"), 45.5});
    Page().RefreshArtTable();
    const QString file = FData.filePath(QStringLiteral("supplier.xlsx"));
    // The sheet has a header row and four articles. 102's price is the text "45,50" with a decimal
    // comma, 106 is not yet in the table, and 107 has a price of -1, which no run ever stores.
    WriteXlsx(file, {{{Text("Штрихкод"), Text("Код товара"), Text("Наименование"), Text("Цена, грн")},
                      {Text("4820000000011"), Number("101"), Text("Хлеб белый"), Number("12.5")},
                      {Empty(), Number("102"), Text("Молоко"), Text("45,50")},
                      {Text("4820000000042"), Number("106"), Text("Соль"), Number("3")},
                      {Empty(), Number("107"), Text("Перец"), Number("-1")}}});
    // The mappings file is kept in the test's data folder, so no layout is remembered at first and
    // the third run can only find what the second one saved.
    Page().SetPriceMappingsFile(FData.filePath(QStringLiteral("maps.ini")));

    // Each run: the boxes the mapping dialog shows, a change made there, and whether to save.
    const struct {
        const char* name;
        QStringList shown;
        std::function<void(TPriceMappingDialog&)> change;
        bool save;
        QStringList prices; // the table's prices afterwards, by code
    } runs[] = {
        {"guessed from the titles, then cancelled at the preview",
         {"CODE=B", "NAME=C", "PRICE=D", "BARCODE=A"},
         [](TPriceMappingDialog& d) { MapBox(d, 3)->setCurrentIndex(0); }, // matched by code alone
         false,
         {"12", "45.5"}},
        {"guessed again (nothing was saved), saved this time without the barcode",
         {"CODE=B", "NAME=C", "PRICE=D", "BARCODE=A"},
         [](TPriceMappingDialog& d) { MapBox(d, 3)->setCurrentIndex(0); },
         true,
         {"12.5", "45.5", "3"}},
        {"remembered for the layout", {"CODE=B", "NAME=C", "PRICE=D"}, {}, false, {"12.5", "45.5", "3"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        QStringList counts;
        // The page's dialog runner is replaced for each run. The mapping dialog is checked and
        // accepted with true; the preview's answer is the run's save flag.
        Form->PageDialogs().Run = [&](QDialog& shown) {
            if (auto* m = qobject_cast<TPriceMappingDialog*>(&shown)) {
                EXPECT_EQ(ShownMapping(*m), r.shown);
                EXPECT_EQ(Child<QSpinBox>(*m, "HeaderBox")->value(), 1);
                // Five rows are the header row plus the four articles. Cell (2, 3) is 102's price,
                // shown as the file holds it, comma and all.
                EXPECT_EQ(Child<QTableWidget>(*m, "PriceRows")->rowCount(), 5);
                EXPECT_EQ(Child<QTableWidget>(*m, "PriceRows")->item(2, 3)->text(), QStringLiteral("45,50"));
                EXPECT_TRUE(Child<QLabel>(*m, "MappingProblem")->text().isEmpty())
                    << Child<QLabel>(*m, "MappingProblem")->text().toStdString();
                screenshots::Save(m, QStringLiteral("price-mapping"));
                // The change comes after the checks, so the boxes compared against shown are the
                // guessed or remembered ones, not the edited ones.
                if (r.change)
                    r.change(*m);
                return true;
            }
            auto* p = qobject_cast<TPricePreviewDialog*>(&shown);
            // Any dialog other than these two fails the test and is refused.
            EXPECT_NE(p, nullptr);
            if (!p)
                return false;
            // Each click must reach the preview exactly once, even in the run that cancels there.
            counts << Child<QLabel>(*p, "PreviewCounts")->text();
            screenshots::Save(p, QStringLiteral("price-preview"));
            return r.save;
        };
        // This answers the file dialog that PriceListClick opens.
        TDialogs::SetNextFileName(file);
        Page().PriceListClick();
        EXPECT_EQ(counts.size(), 1);
        // After run 1 nothing changed (12, 45.5). Run 2 saved 101 at 12.5 and added 106 at 3. Run
        // 3 cancelled at the preview, so nothing changed again.
        EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES ORDER BY CODE")), r.prices);
    }
    EXPECT_TRUE(TakeShown().isEmpty());
    // 107 with its negative price was never added, and 101's name was updated from the file along
    // with its price.
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"101", "102", "106"}));
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Хлеб белый", "Молоко", "Соль"}));
}

// The preview names the article values as the grid does and says whose table they go into; a
// text file's mapping has no sheet to choose.
TEST_F(ArticlesTest, ThePricePreviewSpeaksAsTheGridDoes) {
    AddArticle({101, QStringLiteral("Хлеб"), 12.0});
    Page().RefreshArtTable();
    const QString csv = FData.filePath(QStringLiteral("prices.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The CSV is split by semicolons and uses decimal commas. Its tax column lets the preview show
    // a tax change: 2 for 101 and 1 for the new 106.
    f.write(QStringLiteral("Код;Наименование;Цена;Налог\n101;Хлеб белый;12,5;2\n106;Соль;3;1\n").toUtf8());
    f.close();
    const QString xlsx = FData.filePath(QStringLiteral("prices.xlsx"));
    WriteXlsx(xlsx, {{{Text("Код"), Text("Наименование"), Text("Цена")}, {Number("101"), Text("Хлеб"), Number("13")}}});
    const struct {
        QString File;
        bool Sheets;
    } files[] = {{csv, false}, {xlsx, true}};
    for (const auto& c : files) {
        SCOPED_TRACE(c.File.toStdString());
        QStringList lines;
        QString heading;
        Form->PageDialogs().Run = [&](QDialog& shown) {
            if (auto* m = qobject_cast<TPriceMappingDialog*>(&shown)) {
                // isVisibleTo is used because the dialog is never actually shown. The sheet
                // chooser and its "Лист:" label are visible only for the spreadsheet.
                EXPECT_EQ(Child<QSpinBox>(*m, "SheetBox")->isVisibleTo(m), c.Sheets);
                for (QLabel* label : m->findChildren<QLabel*>())
                    if (label->text() == QStringLiteral("Лист:")) {
                        EXPECT_EQ(label->isVisibleTo(m), c.Sheets);
                    }
                return true;
            }
            if (auto* p = qobject_cast<TPricePreviewDialog*>(&shown)) {
                heading = Child<QLabel>(*p, "PreviewHeading")->text();
                const auto* shownLines = Child<QListWidget>(*p, "PricePreviewLines");
                for (int i = 0; i < shownLines->count(); ++i)
                    lines << shownLines->item(i)->text();
            }
            // Every preview is refused, so nothing is saved and both files are read against the
            // same single article.
            return false;
        };
        TDialogs::SetNextFileName(c.File);
        Page().PriceListClick();
        EXPECT_TRUE(heading.startsWith(QStringLiteral("Товары ЭККА"))) << heading.toStdString();
        for (const QString& line : lines)
            for (const char* code : {"PRICE", "BARCODE", "NUMDEP", "AGROUP", "FLAG", "SERIAL", "TAX", "NAME:"})
                EXPECT_FALSE(line.contains(QLatin1String(code))) << line.toStdString();
        // Only the CSV's lines are checked word for word.
        if (c.Sheets)
            continue;
        // The new article 106 is listed with every value it gets, defaults included. The existing
        // 101 lists only the fields that change, each as old → new.
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "  строка 3: код 106 \"Соль\": Цена 3.00, Остаток 0, Отдел 1, Группа 1, Налог А, Фиксированная цена")))
            << lines.join(u'\n').toStdString();
        EXPECT_TRUE(
            lines.contains(QStringLiteral("  строка 2: код 101 \"Хлеб белый\": Наименование: Хлеб → Хлеб белый; "
                                          "Цена: 12.00 → 12.50; Налог: А → Б")))
            << lines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(TakeShown().isEmpty());
}
