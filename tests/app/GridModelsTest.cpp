// The grid and its navigator over every kind of table model: a table view of the database edited
// a row at a time, a paged view, and the sales rows held in memory. Each is asked for the field of
// the current column, and the navigator offers what the model allows.
#include "AppError.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSetModel.h"
#include "DatabaseFile.h"
#include "EDatabaseError.h"
#include "PagedTableModel.h"
#include "SalesList.h"
#include "SalesModels.h"
#include "SalesTables.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "TPagedTable.h"
#include "WindowFixture.h"

#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using TBtn = TDBNavigator::TNavigateBtn;

// The buttons a navigator has enabled, as their letters: F P N L I D E S C R (S: post).
QString Enabled(const TDBNavigator& Navigator) {
    // The string is indexed by the button's enum value, so the enum order must match these letters
    // and ButtonCount must not exceed ten. For example, --NLIDE--R means the first two buttons and
    // S and C are disabled.
    const char* letters = "FPNLIDESCR";
    QString out;
    for (int b = 0; b < TDBNavigator::ButtonCount; ++b)
        out += Navigator.Button(static_cast<TBtn>(b))->isEnabled() ? QChar::fromLatin1(letters[b]) : QChar(u'-');
    return out;
}

class GridModelsTest : public TWindowFixture {
protected:
    // Each test gets a new database file, grid.FDB, with three articles and three journal lines.
    void SetUp() override {
        TWindowFixture::SetUp();
        // Stops when the base fixture's set-up failed fatally, so no database is built on top of
        // it.
        if (HasFatalFailure())
            return;
        const QString path = FData.filePath(QStringLiteral("grid.FDB"));
        CreateDatabaseFile(path);
        // The database is opened by its file path alone; the other three arguments are empty.
        FDb = std::make_unique<TMyDB>(QString(), path, QString(), QString());
        TMyQuery q(FDb.get());
        // Three rows in each table: articles with ID i and code 10·i (10, 20, 30), and journal
        // lines with STRNUM 1 to 3 for one serial and document. With three rows, nbLast lands on
        // row 2.
        for (int i = 1; i <= 3; ++i) {
            q.ExecuteSQL(QStringLiteral("INSERT INTO ARTICLES (ID, CODE, NAME) VALUES (?, ?, ?)"),
                         {i, i * 10, QStringLiteral("Товар %1").arg(i)});
            q.ExecuteSQL(QStringLiteral("INSERT INTO JOURNALTEXT (SERIAL, SDATE, STRNUM, TRANSSTRING, DOCNUM) "
                                        "VALUES ('S1', '2024-03-05', ?, ?, 1)"),
                         {i, QStringLiteral("Строка %1").arg(i)});
        }
    }

    std::unique_ptr<TMyDB> FDb;
};

struct TModelCase {
    const char* Name;
    // Shows the model in the grid; the model and what it reads live as long as Keep.
    std::function<void(TDBGrid&, std::vector<std::shared_ptr<void>>& Keep)> Show;
    // Index of the column made current on row 0; Field is the name SelectedField must report for
    // it.
    int Column;
    QString Field;
    QString AtFirstRow; // the navigator on the first row
    QString AfterEdit;  // after "Изменить запись" on it
};

} // namespace

TEST_F(GridModelsTest, EveryModelNamesItsFieldsAndOffersWhatItAllows) {
    TMyDB* db = FDb.get();
    const std::vector<TModelCase> cases = {
        {"table view, a row at a time",
         [db](TDBGrid& grid, auto& keep) {
             auto table = std::make_shared<TMyTable>(db, QStringLiteral("ARTICLES"));
             table->SetKeyFields(QStringLiteral("ID"));
             table->SelectSQL() << QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE");
             table->Open();
             // The model is parented to the grid, so it is deleted with the grid. The table stays
             // alive in keep.
             auto* model = new TDataSetModel(&grid);
             model->SetColumns(
                 {MakeGridColumn("CODE", "Код", 52, true), MakeGridColumn("NAME", "Наименование", 0, true)});
             model->SetTable(table.get());
             grid.SetDataModel(model);
             keep.push_back(table);
         },
         1, QStringLiteral("NAME"), QStringLiteral("--NLIDE--R"), QStringLiteral("--NLID-SCR")},
        {"paged view, looked at",
         [db](TDBGrid& grid, auto& keep) {
             auto table = std::make_shared<TPagedTable>(db, QStringLiteral("JOURNALTEXT"));
             TPagedSelect select;
             select.From = QStringLiteral("JOURNALTEXT");
             select.Order = QStringList{QStringLiteral("STRNUM")};
             table->SetSelect(select);
             table->Open();
             // No SetColumns call, so the columns come from the table, and column 3 must be
             // TRANSSTRING. Read-only: only N, L and R are on, and nbEdit changes nothing.
             auto* model = new TPagedTableModel(&grid);
             model->SetTable(table.get());
             grid.SetDataModel(model);
             keep.push_back(table);
         },
         3, QStringLiteral("TRANSSTRING"), QStringLiteral("--NL-----R"), QStringLiteral("--NL-----R")},
        {"paged view, written cell by cell",
         [db](TDBGrid& grid, auto& keep) {
             auto table =
                 std::make_shared<TPagedTable>(db, QStringLiteral("ARTICLES"), QStringList{QStringLiteral("ID")});
             TPagedSelect select;
             select.From = QStringLiteral("ARTICLES");
             select.Order = QStringList{QStringLiteral("ID")};
             table->SetSelect(select);
             table->Open();
             auto* model = new TPagedTableModel(&grid);
             model->SetColumns(
                 {MakeGridColumn("CODE", "Код", 52, true), MakeGridColumn("NAME", "Наименование", 0, true)});
             model->SetTable(table.get());
             model->SetEditable(true);
             grid.SetDataModel(model);
             keep.push_back(table);
         },
         0, QStringLiteral("CODE"), QStringLiteral("--NLIDE--R"), QStringLiteral("--NLIDE--R")},
        {"sales rows in memory",
         [](TDBGrid& grid, auto& keep) {
             auto list = std::make_shared<TSalesList>();
             // Three sale rows, codes 1 to 3, so this grid also has three rows for nbLast.
             for (int32_t code = 1; code <= 3; ++code)
                 list->AddSale(code, 7, *Currency::FromString(QStringLiteral("1")),
                               *Currency::FromString(QStringLiteral("2.5")), Currency(), QStringLiteral("Хліб"),
                               QStringLiteral("S1"));
             auto tables = std::make_shared<TSalesTables>();
             tables->FillMemDSFFromSalesList(*list);
             auto* model = new TSalesTableModel(*tables,
                                                {MakeGridColumn("Serial", "Зав. номер", 75, true),
                                                 MakeGridColumn("ZetNum", "Номер смены", 72, false),
                                                 MakeGridColumn("Code", "Код", 52, true)},
                                                &grid);
             // Reset makes the model read the rows just filled into the tables.
             model->Reset();
             grid.SetDataModel(model);
             keep.push_back(list);
             keep.push_back(tables);
         },
         2, QStringLiteral("Code"), QStringLiteral("--NL-----R"), QStringLiteral("--NL-----R")},
    };
    for (const TModelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // keep is declared outside the inner block, so the grid and its model are destroyed before
        // the tables they read.
        std::vector<std::shared_ptr<void>> keep;
        {
            TDBGrid grid;
            TDBNavigator navigator;
            c.Show(grid, keep);
            // The navigator is tied to the grid only after the model is in place. UpdateButtons
            // then reflects row 0 of the case's column.
            navigator.SetGrid(&grid);
            grid.setCurrentIndex(grid.model()->index(0, c.Column));
            navigator.UpdateButtons();
            EXPECT_EQ(grid.SelectedField(), c.Field);
            EXPECT_EQ(Enabled(navigator), c.AtFirstRow);
            navigator.BtnClick(TDBNavigator::nbEdit);
            EXPECT_EQ(Enabled(navigator), c.AfterEdit);
            // nbLast moves to the third row, index 2, and the current column stays, so the field
            // name is unchanged.
            navigator.BtnClick(TDBNavigator::nbLast);
            EXPECT_EQ(grid.CurrentRow(), 2);
            EXPECT_EQ(grid.SelectedField(), c.Field);
            // Drops the edit nbEdit began before the grid is destroyed.
            grid.Cancel();
        }
    }
}

// Whatever a model's step raises, a refusal of the database or any other error, reaches the page
// as its text through OnError, and the model stays usable. The engine's own words ("lock") stay off
// the page.
TEST_F(GridModelsTest, EveryErrorOfAModelReachesThePageAsText) {
    TMyTable table(FDb.get(), QStringLiteral("ARTICLES"));
    table.SetKeyFields(QStringLiteral("ID"));
    table.SelectSQL() << QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE");
    table.Open();
    TDataSetModel model;
    model.SetColumns({MakeGridColumn("CODE", "Код", 52, true), MakeGridColumn("NAME", "Наименование", 0, true)});
    model.SetTable(&table);
    QStringList shown;
    // Every error text the model reports is collected here, so each case can check that exactly
    // one arrived.
    model.OnError = [&](const QString& Text) { shown << Text; };
    const struct {
        const char* Name;
        std::function<void()> Raise;
        QString Shown;
    } cases[] = {
        {"the program's own check", [] { throw TAppError(QStringLiteral("Код занят")); }, QStringLiteral("Код занят")},
        {"the database", [] { throw EDatabaseError(QStringLiteral("Ошибка базы данных"), QStringLiteral("lock")); },
         QStringLiteral("Ошибка базы данных. Подробности ошибки записаны в журнал программы (папка Logs); повторите "
                        "операцию, а если ошибка повторится, передайте журнал тому, кто обслуживает программу.")},
        {"any other", [] { throw std::runtime_error("boom"); }, QStringLiteral("boom")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        shown.clear();
        // The hook runs when Insert creates a record. Throwing from it makes Insert fail, with no
        // row in edit (EditRow -1) and still three rows.
        model.OnNewRecord = [&](TMyTable&) { c.Raise(); };
        EXPECT_FALSE(model.Insert());
        EXPECT_EQ(shown, QStringList{c.Shown});
        EXPECT_EQ(model.EditRow(), -1);
        EXPECT_EQ(model.rowCount(), 3);
    }
    model.OnNewRecord = nullptr;
    shown.clear();
    // Without the hook, Insert works and the new row is index 3, after the three existing rows.
    // Cancel takes it back and reports no error.
    ASSERT_TRUE(model.Insert());
    EXPECT_EQ(model.EditRow(), 3);
    model.Cancel();
    EXPECT_TRUE(shown.isEmpty());
}
