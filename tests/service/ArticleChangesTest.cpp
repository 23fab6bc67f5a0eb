// The table against what the register holds: the states after reads, edits, deletions, imports
// and writes, and the write of the changes alone against the simulated register.
#include "ArticleChanges.h"
#include "ArticleTestSupport.h"
#include "PriceList.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "ServiceWiring.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace regsim;
using arttest::TArticleDb;

namespace {

const QString Serial = QStringLiteral("ZV00000042");

// Fixture: the simulated register is started under a fixed serial, the service is wired to its
// port and to the temporary article table, and the register is filled with eight sample articles.
class ArticleChangesTest : public ::testing::Test {
public:
    void SetUp() override {
        // The serial is set before Start; each comparison in these tests is expected to carry it
        // back in its Serial field.
        FSim.SetSerial(Serial);
        ASSERT_TRUE(FSim.Start());
        servicetest::Wire(FService, FSim.Port(), 2000, FDb.Path());
        // Every test starts with the register holding codes 1 to 8, so a first read gives eight
        // table rows.
        FillRegister();
    }
    void FillRegister() {
        // Clearing before inserting lets FillRegister reset the register to the same eight
        // articles each time it is called, as each case of the table test needs.
        FSim.WithState([&](TSimState& s) {
            s.Articles.Articles.clear();
            for (uint32_t code = 1; code <= 8; ++code)
                s.Articles.Articles.insert(code, TSimArticle::Sample(code));
        });
    }
    // Connect, Body, Disconnect; Body's result.
    bool WithRegister(const std::function<bool()>& Body) {
        // A failed connect returns false without running Body.
        if (!FService.Connect())
            return false;
        const bool ok = Body();
        // Disconnect runs whatever Body returned, so the next case can connect again.
        FService.Disconnect();
        return ok;
    }
    void ReadRegister() {
        // On failure the recorded messages are printed, since they hold the service's reason.
        ASSERT_TRUE(WithRegister([&] { return FService.ReadArticles().Ok; }))
            << FNotes.Messages.join(u'\n').toStdString();
    }
    // The article commands (107) the simulator received since its log was cleared: "P 3", "D 11".
    QStringList ArticleCommands() const {
        QStringList out;
        // Each request is read past the simulator header and split on tabs, so the command is
        // field 0, the operation field 1 and the code field 2. For example, a body starting
        // "107\tP\t3\t" gives "P 3". Other commands are skipped, and value() gives an empty field
        // where one is missing.
        for (const QByteArray& raw : FSim.Requests()) {
            const QList<QByteArray> f = raw.mid(SimHeaderSize).split('\t');
            if (f.value(0) == "107")
                out << QString::fromLatin1(f.value(1) + ' ' + f.value(2));
        }
        return out;
    }
    // Writes Content to a file in the temporary directory and returns its path; a failed open is
    // only a non-fatal expectation, so the test goes on.
    QString File(const QString& Name, const QByteArray& Content) const {
        QString path = FDir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return path;
    }

    QTemporaryDir FDir;
    TArticleDb FDb;
    TRegisterSimulator FSim;
    // FNotes is declared before FService, so it is constructed before FService is given it.
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
};

// Returns the first item with the code, or null; the pointer points into C.Items and lives only as
// long as C.
const TArticleChange* Find(const TArticleChanges& C, int64_t Code) {
    for (const TArticleChange& c : C.Items)
        if (c.Code == Code)
            return &c;
    return nullptr;
}

// A null change gives an empty list, which is also what cases without field changes expect.
QStringList FieldsOf(const TArticleChange* C) {
    QStringList fields;
    if (C)
        for (const TFieldChange& f : C->Fields)
            fields << f.Field;
    return fields;
}

} // namespace

// Each case starts from the same freshly read table, applies one kind of change and checks the
// counts, the unsent count and the state and fields of one article.
TEST_F(ArticleChangesTest, EachWayOfChangingTheTableGivesItsStates) {
    struct TCase {
        const char* Name;
        std::function<void(ArticleChangesTest&)> Change;
        int64_t New, Changed, Deleted;
        int64_t Code;        // an article to look at, 0: none
        TArticleState State; // its state
        QStringList Fields;  // the fields that differ, when changed
    };
    const TCase cases[] = {
        {"just read", [](ArticleChangesTest&) {}, 0, 0, 0, 0, TArticleState::asUnchanged, {}},
        {"price edited",
         [](ArticleChangesTest& t) {
             // Only code 3 differs from the register, so one article is changed, in PRICE alone.
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 99.5 WHERE CODE = 3"));
         },
         0,
         1,
         0,
         3,
         TArticleState::asChanged,
         {QStringLiteral("PRICE")}},
        {"name and second barcode edited",
         [](ArticleChangesTest& t) {
             // The expected fields are NAME then BARCODE2, and the list comparison also checks
             // that order.
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET NAME = 'Хлеб', BARCODE2 = '123456' WHERE CODE = 4"));
         },
         0,
         1,
         0,
         4,
         TArticleState::asChanged,
         {QStringLiteral("NAME"), QStringLiteral("BARCODE2")}},
        // "0", empty and null all mean no barcode: nothing to send.
        {"empty barcode stored as 0",
         [](ArticleChangesTest& t) {
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET BARCODE3 = '0' WHERE CODE = 5"));
         },
         0,
         0,
         0,
         0,
         TArticleState::asUnchanged,
         {}},
        {"row deleted",
         [](ArticleChangesTest& t) { t.FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 6")); },
         0,
         0,
         1,
         6,
         TArticleState::asDeleted,
         {}},
        {"row added",
         [](ArticleChangesTest& t) {
             // Code 50 is not in the register, so it is the one new article.
             t.FDb.Insert({{"CODE", 50}, {"NAME", QStringLiteral("Новый")}, {"PRICE", 1.5}, {"TAX", 1}});
         },
         1,
         0,
         0,
         50,
         TArticleState::asNew,
         {}},
        {"price list imported",
         [](ArticleChangesTest& t) {
             // A semicolon CSV with a header line and a decimal comma: code 2 exists, so only its
             // price changes, and code 60 is new, which gives New 1 and Changed 1.
             const QString file =
                 t.File(QStringLiteral("prices.csv"),
                        QStringLiteral("Код;Наименование;Цена\n2;Товар 2;45,50\n60;Сыр;120\n").toUtf8());
             QString error;
             // Columns A, B and C map to code, name and price; the parse result is dereferenced
             // without a check, so this mapping must parse.
             TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C"), error);
             // The first line of the file is a header and is skipped.
             m.HeaderRows = 1;
             // The preview is applied as it is, just as a user accepting it would.
             t.FService.ApplyPriceList(t.FService.PreviewPriceList(file, m));
         },
         1,
         1,
         0,
         2,
         TArticleState::asChanged,
         {QStringLiteral("PRICE")}},
        {"XML exported and loaded back",
         [](ArticleChangesTest& t) {
             const QString file = t.FDir.filePath(QStringLiteral("a.xml"));
             t.FService.WriteArticlesToXML(file);
             // Writing the XML and loading it back must leave the table equal to the register.
             t.FService.ReadArticlesFromXML(file);
         },
         0,
         0,
         0,
         0,
         TArticleState::asUnchanged,
         {}},
        {"edited, then written whole",
         [](ArticleChangesTest& t) {
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 7 WHERE CODE = 1"));
             t.FDb.Insert({{"CODE", 70}, {"NAME", QStringLiteral("Ещё")}, {"PRICE", 2.0}, {"TAX", 1}});
             // After a whole write, the register matches the edited table, so nothing is left to
             // send and code 70 must not be listed.
             ASSERT_TRUE(t.WithRegister([&] { return t.FService.WriteArticles(false).Ok; }));
         },
         0,
         0,
         0,
         70,
         TArticleState::asUnchanged,
         {}},
        {"register cleared",
         [](ArticleChangesTest& t) { ASSERT_TRUE(t.WithRegister([&] { return t.FService.ClearArticles().Ok; })); },
         8,
         0,
         0,
         1,
         TArticleState::asNew,
         {}},
        {"read again over edits",
         [](ArticleChangesTest& t) {
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 7 WHERE CODE = 1"));
             t.FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 2"));
             // A read overwrites the table with the register, so the edited price and the deleted
             // row leave no trace.
             t.ReadRegister();
         },
         0,
         0,
         0,
         0,
         TArticleState::asUnchanged,
         {}},
    };
    // Each case resets the state left by the case before it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both the table and the stored copy of the register are emptied; the register is refilled
        // before the read, so every case compares against the same eight articles.
        FDb.Execute(QStringLiteral("DELETE FROM ARTICLES"));
        FDb.Execute(QStringLiteral("DELETE FROM ARTICLES_REGISTER"));
        FillRegister();
        ReadRegister();
        c.Change(*this);
        const TArticleChanges changes = FService.ArticleChanges();
        EXPECT_EQ(changes.Serial, Serial);
        EXPECT_EQ(changes.New, c.New);
        EXPECT_EQ(changes.Changed, c.Changed);
        EXPECT_EQ(changes.Deleted, c.Deleted);
        // The unsent count must be the sum of the three counts.
        EXPECT_EQ(FService.UnsentChangeCount(), c.New + c.Changed + c.Deleted);
        // A code with a state other than unchanged must be listed with that state and its fields;
        // a code expected unchanged must not be listed at all; code 0 skips this check.
        if (c.Code != 0 && c.State != TArticleState::asUnchanged) {
            const TArticleChange* found = Find(changes, c.Code);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->State, c.State);
            EXPECT_EQ(FieldsOf(found), c.Fields);
        } else if (c.Code != 0) {
            EXPECT_EQ(Find(changes, c.Code), nullptr);
        }
    }
}

// A preview with one price change, one name-and-barcode change, one deletion and one new row is
// written as changes only, and then the register is compared with the table.
TEST_F(ArticleChangesTest, ChangedWriteSendsOnlyTheChangesAndLeavesTheRegisterEqualToTheTable) {
    ReadRegister();
    FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 99.5 WHERE CODE = 3"));
    // BARCODE '0' means no barcode, so code 7 counts as one changed article with its name.
    FDb.Execute(QStringLiteral("UPDATE ARTICLES SET NAME = 'Хлеб белый', BARCODE = '0' WHERE CODE = 7"));
    FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 5"));
    FDb.Insert({{"CODE", 50},
                {"NAME", QStringLiteral("Новый")},
                {"PRICE", 1.5},
                {"AMOUNT", 2.0},
                {"TAX", 2},
                {"NUMDEP", 1},
                {"AGROUP", 1},
                {"FLAG", 1}});
    const TArticleChanges shown = FService.ArticleChanges();
    // The first line counts 1 new (50), 2 changed (3 and 7) and 1 to delete in the register (5),
    // followed by the serial.
    EXPECT_EQ(shown.Lines().first(),
              QStringLiteral("Добавить: 1, изменить: 2, удалить в ЭККА: 1 (ЭККА %1)").arg(Serial));
    // Changed fields are listed as the old value → the new value, with prices at two decimals.
    EXPECT_TRUE(shown.Lines().contains(QStringLiteral("  3 Товар 3: Цена 2.11 → 99.50")))
        << shown.Lines().join(u'\n').toStdString();
    // The log is cleared so that ArticleCommands sees only the requests of this write.
    FSim.ClearLog();
    TArticleWriteResult written;
    ASSERT_TRUE(WithRegister([&] {
        // The write is given the preview that was shown, not a fresh comparison.
        written = FService.WriteChangedArticles(shown);
        return written.Ok;
    })) << FNotes.Messages.join(u'\n').toStdString();
    QStringList sent = ArticleCommands();
    // The order of sending is not checked, only the set of commands.
    sent.sort();
    // Codes 1, 2, 4, 6 and 8 are unchanged and are not sent at all.
    EXPECT_EQ(sent, (QStringList{"D 5", "P 3", "P 50", "P 7"}));
    // The three P commands count as written and the D command counts as cleared.
    EXPECT_EQ(written.Summary.Written, 3);
    EXPECT_EQ(written.Summary.Cleared, 1);
    EXPECT_TRUE(written.Refusals.isEmpty());

    // The register holds exactly the table, and nothing is left to send.
    QMap<uint32_t, TSimArticle> table;
    FSim.WithState([&](TSimState& s) { table = s.Articles.Articles; });
    // Code 5 is gone and code 50 has been added; all the others stay.
    EXPECT_EQ(table.keys(), (QList<uint32_t>{1, 2, 3, 4, 6, 7, 8, 50}));
    EXPECT_EQ(table[3].Price.ToDouble(), 99.5);
    EXPECT_EQ(win1251::Decode(table[7].Name), QStringLiteral("Хлеб белый"));
    EXPECT_TRUE(table[7].Barcodes[0].isEmpty()) << "a barcode that means none goes as an empty field";
    EXPECT_EQ(win1251::Decode(table[50].Name), QStringLiteral("Новый"));
    EXPECT_EQ(table[50].Tax, 2);
    // A write of the changes must leave nothing to send.
    EXPECT_TRUE(FService.ArticleChanges().Empty());
    FSim.ClearLog();
    // A read back from the register must match the table exactly.
    ReadRegister();
    EXPECT_TRUE(FService.ArticleChanges().Empty()) << "what was read back is what the table holds";
}

// A preview that no longer matches the table must be refused whole.
TEST_F(ArticleChangesTest, NothingIsSentWhenTheTableChangedAfterThePreview) {
    ReadRegister();
    FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 99.5 WHERE CODE = 3"));
    const TArticleChanges shown = FService.ArticleChanges();
    // This edit is not in the preview, so the preview is stale.
    FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 12 WHERE CODE = 4"));
    FSim.ClearLog();
    EXPECT_FALSE(WithRegister([&] { return FService.WriteChangedArticles(shown).Ok; }));
    // Not one article command may reach the register.
    EXPECT_TRUE(ArticleCommands().isEmpty());
    ASSERT_FALSE(FNotes.Messages.isEmpty());
    // The last message must say that nothing was sent.
    EXPECT_TRUE(FNotes.Messages.last().contains(QStringLiteral("ничего не отправлено")));
}

TEST_F(ArticleChangesTest, RepeatedCodesAreListedWithTheRowThatIsSent) {
    ReadRegister();
    // Rows of two registers hold one code; kept together, the last one goes to the register.
    FDb.Insert({{"CODE", 60}, {"SERIAL", QStringLiteral("A")}, {"NAME", QStringLiteral("Первый")}, {"PRICE", 1.0}});
    // Both rows hold code 60, under serials A and B.
    FDb.Insert({{"CODE", 60}, {"SERIAL", QStringLiteral("B")}, {"NAME", QStringLiteral("Второй")}, {"PRICE", 2.0}});
    const TArticleChanges c = FService.ArticleChanges();
    // The repeated code is counted once, as one new article.
    EXPECT_EQ(c.New, 1);
    ASSERT_EQ(c.Repeated.size(), 1);
    EXPECT_EQ(c.Repeated[0].WinningName, QStringLiteral("Второй"));
    EXPECT_EQ(c.Repeated[0].Rows.size(), 2);
    // After the eight read rows, the two inserts are rows 9 and 10, and the later one is the row
    // that is sent.
    EXPECT_EQ(c.Repeated[0].WinningRow, 10);
    const QStringList lines = c.Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("  60 Второй, цена 2.00"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  Код 60: строки 9, 10; записана строка 10 (Второй)")))
        << lines.join(u'\n').toStdString();
}

namespace {

// The states, fields, counts, articles to send and repeated codes of two comparisons.
void ExpectSameChanges(const TArticleChanges& A, const TArticleChanges& B) {
    // Compares field by field before SameAs, so a failure shows which part differs; SameAs itself
    // must also agree.
    EXPECT_EQ(A.Serial, B.Serial);
    EXPECT_EQ(A.New, B.New);
    EXPECT_EQ(A.Changed, B.Changed);
    EXPECT_EQ(A.Deleted, B.Deleted);
    EXPECT_EQ(A.Unchanged, B.Unchanged);
    EXPECT_EQ(A.RowStates, B.RowStates);
    EXPECT_EQ(A.RowFields, B.RowFields);
    // Items are compared as text in list order, so the incremental and the whole comparison must
    // also list items in the same order.
    const auto items = [](const TArticleChanges& C) {
        QStringList out;
        for (const TArticleChange& c : C.Items)
            out << QStringLiteral("%1 %2 row %3 %4 [%5]")
                       .arg(int(c.State))
                       .arg(c.Code)
                       .arg(c.Row)
                       .arg(c.Article.Name, FieldsOf(&c).join(u','));
        return out;
    };
    EXPECT_EQ(items(A), items(B));
    // Repeated codes are compared by their rows, winning row and winning name.
    const auto repeated = [](const TArticleChanges& C) {
        QStringList out;
        for (const TRepeatedCode& r : C.Repeated) {
            QStringList rows;
            for (const int64_t row : r.Rows)
                rows << QString::number(row);
            out << QStringLiteral("%1: %2 -> %3 %4")
                       .arg(r.Code)
                       .arg(rows.join(u','))
                       .arg(r.WinningRow)
                       .arg(r.WinningName);
        }
        return out;
    };
    EXPECT_EQ(repeated(A), repeated(B));
    EXPECT_TRUE(A.SameAs(B));
}

} // namespace

// One edited row compared alone, from the comparison before it, gives what a comparison of the
// whole table gives, edit after edit: a field changed and changed back, a code moved to a new code
// and to a code only the register holds, codes swapped round and everything put back. A row the comparison did not see
// is compared with the whole table.
TEST_F(ArticleChangesTest, OneEditedRowComparedAloneGivesWhatTheWholeTableGives) {
    ReadRegister();
    TArticleChanges changes = FService.ArticleChanges();
    // Basis holds the rows the comparison used; the incremental comparison works from it.
    ASSERT_TRUE(changes.Basis);
    // Rows are addressed by ID from here on, because the edits move codes around.
    QHash<int64_t, TArticleValues> read; // by code, as read
    for (const TArticleValues& a : changes.Basis->Local)
        read.insert(a.Code, a);
    ASSERT_EQ(read.size(), 8);
    // Four decimals let a "back" edit restore the exact price that was read.
    const auto price = [&](int64_t Code) { return QString::number(read[Code].Price, 'f', 4); };
    // Traced: the row read as code 4 becomes 50 (50 new, 4 deleted). The row read as 5 then takes
    // code 4, so 4 is compared with the register's 4 and counts as changed, and 5 is deleted.
    // Editing row 2 adds a second change. Moving 50 to 5 clears both the new and the deleted
    // article, leaving 4, 5 and 2 changed. The three put-back steps undo this in turn.
    const struct {
        const char* name;
        int64_t row; // the code the row held when read
        QString set;
        int64_t New, Changed, Deleted;
    } edits[] = {
        {"price", 3, "PRICE = 99.5", 0, 1, 0},
        {"price back", 3, "PRICE = " + price(3), 0, 0, 0},
        {"a new code", 4, "CODE = 50", 1, 0, 1},
        {"a code only the register holds", 5, "CODE = 4", 1, 1, 1},
        {"another row", 2, "PRICE = 1.23", 1, 2, 1},
        {"the new code to the code left", 4, "CODE = 5", 0, 3, 0},
        {"codes put back, one", 5, "CODE = 50", 1, 2, 1},
        {"codes put back, two", 4, "CODE = 4", 1, 1, 1},
        {"codes put back, three", 5, "CODE = 5", 0, 1, 0},
        {"the other row back", 2, "PRICE = " + price(2), 0, 0, 0},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        // Each edit touches one row by its ID, and only that row is then compared again.
        FDb.Execute(QStringLiteral("UPDATE ARTICLES SET %1 WHERE ID = %2").arg(e.set).arg(read[e.row].Id));
        // The changes are updated in place; the result must match a fresh comparison of the whole
        // table.
        ASSERT_TRUE(FService.ArticleChangesAfterEdit(changes, read[e.row].Id));
        EXPECT_EQ(changes.New, e.New);
        EXPECT_EQ(changes.Changed, e.Changed);
        EXPECT_EQ(changes.Deleted, e.Deleted);
        ExpectSameChanges(changes, FService.ArticleChanges());
    }
    // A copy shown meanwhile keeps what it showed.
    const TArticleChanges shown = changes;
    // Editing code 1 after copying must not reach the copy's basis.
    FDb.Execute(QStringLiteral("UPDATE ARTICLES SET PRICE = 5 WHERE ID = %1").arg(read[1].Id));
    ASSERT_TRUE(FService.ArticleChangesAfterEdit(changes, read[1].Id));
    EXPECT_EQ(shown.Changed, 0);
    // Local[0] is taken here to be code 1's row; in the copy it must still hold the price that was
    // read.
    EXPECT_EQ(shown.Basis->Local[0].Price, read[1].Price);
    EXPECT_EQ(changes.Changed, 1);
    // A row added since, and changes put together without a comparison, are compared as a whole.
    FDb.Insert({{"CODE", 77}, {"NAME", "Новый"}, {"PRICE", 1}});
    int64_t added = 0;
    const TArticleChanges withAdded = FService.ArticleChanges();
    // The new row's ID is found only through a whole comparison, because no earlier comparison saw
    // it.
    for (const TArticleValues& a : withAdded.Basis->Local)
        if (a.Code == 77)
            added = a.Id;
    ASSERT_NE(added, 0);
    // A row the comparison never saw cannot be compared alone, so false tells the caller to
    // compare the whole table.
    EXPECT_FALSE(FService.ArticleChangesAfterEdit(changes, added));
    TArticleChanges none;
    // Changes not produced by a comparison have no basis, so they also give false.
    EXPECT_FALSE(FService.ArticleChangesAfterEdit(none, read[1].Id));
}

// Only what the owner deleted from the table (a row deleted, or given another code) is deleted in
// the register. A register article without a local row for any other reason (the table cleared,
// rows kept under another register) is none, and a register whose table is not known has nothing
// to compare.
TEST_F(ArticleChangesTest, OnlyWhatTheOwnerDeletedIsDeletedInTheRegister) {
    struct TCase {
        const char* Name;
        std::function<void(ArticleChangesTest&)> Change;
        bool Known;
        int64_t New, Deleted;
        QList<int64_t> DeletedCodes;
    };
    // Switches to keeping rows per register and chooses the register by name and serial.
    const auto perRegister = [](ArticleChangesTest& t, const QString& Name, const QString& Of) {
        t.FService.SetFilterDataBySerial(true);
        t.FService.SetArticleRegister({Name, Of, false});
    };
    const TCase cases[] = {
        {"a row deleted",
         [](ArticleChangesTest& t) { t.FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 6")); },
         true,
         0,
         1,
         {6}},
        {"a code moved",
         [](ArticleChangesTest& t) { t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET CODE = 60 WHERE CODE = 6")); },
         true,
         1,
         1,
         {6}},
        {"the table cleared",
         [](ArticleChangesTest& t) { EXPECT_TRUE(t.FService.ClearArticlesTable()); },
         true,
         0,
         0,
         {}},
        {"cleared, read again, one row deleted",
         [](ArticleChangesTest& t) {
             // Deleting code 2 and then clearing the table puts that deletion out of count; the
             // read after the clear refills the table.
             t.FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 2"));
             EXPECT_TRUE(t.FService.ClearArticlesTable());
             t.ReadRegister();
             // Only this deletion, made after the new read, is expected to delete in the register.
             t.FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 3"));
         },
         true,
         0,
         1,
         {3}},
        {"rows kept under another register",
         [&](ArticleChangesTest& t) {
             // All rows now belong to another serial, so the chosen register has no rows of its
             // own, and this must not count as deletions.
             t.FDb.Execute(QStringLiteral("UPDATE ARTICLES SET SERIAL = 'ZV00000077'"));
             perRegister(t, QStringLiteral("Касса 1"), Serial);
         },
         true,
         0,
         0,
         {}},
        {"a register never read",
         [&](ArticleChangesTest& t) { perRegister(t, QStringLiteral("Касса 2"), QStringLiteral("ZV00000043")); },
         false,
         0,
         0,
         {}},
        {"a register not seen yet",
         [&](ArticleChangesTest& t) { perRegister(t, QStringLiteral("Касса 2"), QString()); },
         false,
         0,
         0,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Resets to one shared table and no chosen register, then empties all four tables, so no
        // earlier case's deletions or register state carry over.
        FService.SetFilterDataBySerial(false);
        FService.SetArticleRegister({});
        for (const char* table : {"ARTICLES", "ARTICLES_REGISTER", "ARTICLES_DELETED", "ARTICLES_REGISTER_STATE"})
            FDb.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        ReadRegister();
        c.Change(*this);
        const TArticleChanges changes = FService.ArticleChanges();
        // TableKnown is false only for a register with no table known, either never read or with
        // no serial.
        EXPECT_EQ(changes.TableKnown, c.Known);
        EXPECT_EQ(changes.New, c.New);
        EXPECT_EQ(changes.Deleted, c.Deleted);
        QList<int64_t> deleted;
        for (const TArticleChange& item : changes.Items)
            if (item.State == TArticleState::asDeleted)
                deleted << item.Code;
        EXPECT_EQ(deleted, c.DeletedCodes);
        // Each comparison has a title, including one that cannot compare anything.
        EXPECT_FALSE(changes.Title.isEmpty());
        // What is not known is not sent either.
        if (!c.Known) {
            EXPECT_TRUE(changes.Empty());
            // The title names the register that could not be compared.
            EXPECT_TRUE(changes.Title.contains(QStringLiteral("«Касса 2»"))) << changes.Title.toStdString();
        }
    }
}
