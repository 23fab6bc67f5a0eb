// Price lists from spreadsheets and separated text: rows read as the formats store them, a
// mapping by letters or by title words, matching by code or by barcode, and the preview's new,
// changed, unchanged and refused rows before anything is stored, against a real database.
#include "PriceList.h"
#include "AppError.h"
#include "ArticleTestSupport.h"
#include "PriceListReader.h"
#include "RecordingNotifier.h"
#include "SpreadsheetFiles.h"
#include "TvRROInit.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sheettest;

namespace {

// One row as the reader handed it: the line number it reported and its cells. Rows compare whole,
// so an expectation can be a plain list of them.
struct TReadRow {
    qint64 Line;
    QStringList Cells;
    bool operator==(const TReadRow& O) const { return Line == O.Line && Cells == O.Cells; }
};

// gtest finds this overload by argument lookup and uses it to print a TReadRow in failure
// messages, as the line number followed by the cells joined with " | ".
void PrintTo(const TReadRow& R, std::ostream* Out) {
    *Out << R.Line << ": " << R.Cells.join(QStringLiteral(" | ")).toStdString();
}

// Collects every row of sheet Sheet, counted from 1, into a list. When Error is given, the
// reader's error is handed back and nothing is asserted, so a test can expect the read to fail;
// without it, any failure fails the test.
QList<TReadRow> ReadAll(const QString& Path, int Sheet, QString* Error = nullptr) {
    QList<TReadRow> rows;
    TPriceListReader reader(Path, Sheet);
    // The callback returns true on each row so the reader goes on to the end.
    const bool ok = reader.Read([&](qint64 Line, const QStringList& Cells) {
        QStringList cells = Cells;
        // Only trailing empty cells are dropped, because formats differ in how many blank cells
        // they report at a row's end. An empty cell in the middle stays as "", as in row 4 of the
        // workbook, whose name is empty.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        // Every row the reader gives is kept, even one trimmed down to no cells. The empty fifth
        // row is missing from FirstSheet, so the reader itself must skip it.
        rows.append({Line, cells});
        return true;
    });
    if (Error)
        *Error = reader.Error();
    else
        EXPECT_TRUE(ok) << reader.Error().toStdString();
    return rows;
}

// The first sheet: a title row, numbers kept as numbers and as text, a comma decimal, empty
// cells, an empty row; the second sheet another list.
const QList<TSheetRows>& Workbook() {
    // Function-local static: built once on first use and shared by every file the first test
    // writes.
    static const QList<TSheetRows> sheets = {
        {
            {Text("Код"), Text("Наименование"), Text("Цена"), Text("Штрихкод")},
            {Number("101"), Text("Хлеб  белый"), Number("12.5"), Text("4820000000011")},
            {Text("102"), Text("Молоко <2,5%> & \"Ко\""), Text("45,50"), Empty()},
            {Number("103"), Empty(), Number("7"), Number("4820000000028")},
            {Empty(), Empty()},
            {Number("104"), Text("Сыр"), Number("0.5")},
        },
        {
            {Text("Name"), Text("Price")},
            {Text("Чай"), Number("3")},
        },
    };
    return sheets;
}

// What sheet 1 must read as. Numbers come as plain text ("101", "12.5"); text cells come
// unchanged, with the double space, markup characters and "45,50" untouched. Line numbers jump
// from 4 to 6 because the empty row is skipped but keeps its number.
const QList<TReadRow> FirstSheet = {
    {1, {"Код", "Наименование", "Цена", "Штрихкод"}},
    {2, {"101", "Хлеб  белый", "12.5", "4820000000011"}},
    {3, {"102", "Молоко <2,5%> & \"Ко\"", "45,50"}},
    {4, {"103", "", "7", "4820000000028"}},
    {6, {"104", "Сыр", "0.5"}},
};
// Sheet 2 is read on its own, with its lines counted from 1 again.
const QList<TReadRow> SecondSheet = {{1, {"Name", "Price"}}, {2, {"Чай", "3"}}};

// Each test gets a fresh temporary folder, a fresh article database and a service bound to both.
// Later expectations count on the three articles SetUp stores.
class PriceListTest : public ::testing::Test {
protected:
    // The service is pointed at the database before anything is read or applied.
    void SetUp() override {
        FService.SetDBName(FDb.Path());
        // Code 101 has the same barcode as the lists use, so the lists can match it by code or by
        // barcode.
        FDb.Insert({{"CODE", 101}, {"NAME", "Хлеб"}, {"PRICE", 12.0}, {"TAX", 1}, {"BARCODE", "4820000000011"}});
        // Code 102 keeps barcode "0". A list row for it with an empty barcode cell must leave that
        // value alone.
        FDb.Insert({{"CODE", 102}, {"NAME", "Молоко"}, {"PRICE", 45.5}, {"TAX", 1}, {"BARCODE", "0"}});
        // Code 105 appears in no code-mapped list. It shows that articles absent from a list are
        // left as they are, and its barcode is what the barcode test matches against.
        FDb.Insert({{"CODE", 105}, {"NAME", "Кефир"}, {"PRICE", 9.0}, {"TAX", 2}, {"BARCODE", "4820000000035"}});
    }
    QString File(const QString& Name) const { return FDir.filePath(Name); }
    // It uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. It returns the full path so callers can hand it straight to the service.
    QString WriteText(const QString& Name, const QByteArray& Bytes) const {
        QFile f(File(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    }
    // CODE, NAME, PRICE and BARCODE of every row, ordered by code.
    QStringList Table() const {
        // One string per stored row, fields joined by "|". The five fields come from positions 1,
        // 2, 3, 14 and 8 of each row FDb.Rows() gives, so a change in that column layout changes
        // every expected Table string.
        QStringList rows;
        for (const QVariantList& r : FDb.Rows())
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(r[1].toString(), r[2].toString(), QString::number(r[3].toDouble(), 'f', 2),
                             r[14].toString(), r[8].toString());
        // The price is formatted with two decimals, so 12 reads "12.00" and 45.5 reads "45.50".
        return rows;
    }

    // Members are built in declaration order, and FNotes must come before FService, which takes a
    // reference to it.
    QTemporaryDir FDir;
    arttest::TArticleDb FDb;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
};

} // namespace

// The same workbook is written three ways: XLSX with shared strings, XLSX with inline strings, and
// ODS. Each must read back identically, sheet by sheet.
TEST(PriceListReaderTest, RowsAreReadAsEachFormatStoresThem) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } files[] = {
        {"shared.xlsx", [](const QString& p) { WriteXlsx(p, Workbook(), true); }},
        {"inline.xlsx", [](const QString& p) { WriteXlsx(p, Workbook(), false); }},
        {"sheets.ods", [](const QString& p) { WriteOds(p, Workbook()); }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        f.write(path);
        // Sheets are numbered from 1.
        EXPECT_EQ(ReadAll(path, 1), FirstSheet);
        EXPECT_EQ(ReadAll(path, 2), SecondSheet);
        QString error;
        // A sheet past the last is an error naming the sheet, with no rows handed over.
        EXPECT_TRUE(ReadAll(path, 3, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("нет листа 3"))) << error.toStdString();
    }
}

// Separated text has no declared separator. Each file must be split on the right one and give the
// expected rows, with quoted fields kept whole.
TEST(PriceListReaderTest, SeparatedTextFindsItsSeparator) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        QChar separator;
        QList<TReadRow> rows;
    } files[] = {
        {"semicolon",
         "\xCA\xEE\xE4;\xD6\xE5\xED\xE0\r\n7;\"a;b\";45,50\r\n",
         u';',
         {{1, {"Код", "Цена"}}, {2, {"7", "a;b", "45,50"}}}},
        {"comma",
         "Code,Name,Price\n7,\"Bread, white\",\"45,50\"\n\n8,Tea,3.5\n",
         u',',
         {{1, {"Code", "Name", "Price"}}, {2, {"7", "Bread, white", "45,50"}}, {4, {"8", "Tea", "3.5"}}}},
        {"tab", "PLU\tName\n7\tMilk;fresh\n", u'\t', {{1, {"PLU", "Name"}}, {2, {"7", "Milk;fresh"}}}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name) + QStringLiteral(".csv"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        // ReadAll passes sheet 1, which text files accept like a workbook's first sheet.
        EXPECT_EQ(ReadAll(path, 1), f.rows);
        TPriceListReader reader(path);
        // The callback stops the read at the first row. The separator must already be settled by
        // then, because it is checked right after.
        reader.Read([](qint64, const QStringList&) { return false; });
        EXPECT_EQ(reader.Separator(), f.separator);
    }
}

// ColumnOf is zero-based. Letters ignore case, and numbers count from 1: "name=2" gives 1. For
// "AB", A is 1 and B is 2, so 1×26+2 = 28, and zero-based that is 27. Text() writes the mapping
// back with upper-case letters and no spaces.
TEST(PriceListMappingTest, LettersNumbersAndTitleWords) {
    QString error;
    const std::optional<TPriceMapping> m =
        TPriceMapping::Parse(QStringLiteral("code=A, name=2,price=c,barcode=AB"), error);
    ASSERT_TRUE(m) << error.toStdString();
    EXPECT_EQ(m->ColumnOf(QStringLiteral("CODE")), 0);
    EXPECT_EQ(m->ColumnOf(QStringLiteral("NAME")), 1);
    EXPECT_EQ(m->ColumnOf(QStringLiteral("PRICE")), 2);
    EXPECT_EQ(m->ColumnOf(QStringLiteral("BARCODE")), 27);
    EXPECT_EQ(m->Text(), QStringLiteral("code=A,name=B,price=C,barcode=AB"));

    const struct {
        const char* text;
        const char* error;
    } wrong[] = {
        {"code=A,colour=B", "Неизвестное поле \"colour\""},
        {"code=A,price=0", "\"0\" не является столбцом"},
        {"code=A,price=A1", "\"A1\" не является столбцом"},
        {"name=A,price=B", "Не указан столбец кода (code) или штрихкода (barcode)"},
        {"code=A,stock=B", "Не указан столбец цены (price) или наименования (name)"},
    };
    // Each wrong mapping is refused, and its error carries the quoted reason. A row needs a code
    // or a barcode to match by, and a price or a name to change.
    for (const auto& w : wrong) {
        EXPECT_FALSE(TPriceMapping::Parse(QString::fromUtf8(w.text), error)) << w.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(w.error))) << error.toStdString();
    }

    // Guess matches titles by their words after trimming. Here the spellings "Артикул", "EAN-13"
    // and "Штрих-код 2" are all recognised, a second barcode column becomes barcode2, and the
    // unknown "Примечание" is left unmapped.
    const TPriceMapping guessed = TPriceMapping::Guess({QStringLiteral("Артикул"), QStringLiteral(" Название товара "),
                                                        QStringLiteral("EAN-13"), QStringLiteral("Цена, грн"),
                                                        QStringLiteral("Штрих-код 2"), QStringLiteral("Примечание")});
    EXPECT_EQ(guessed.Text(), QStringLiteral("code=A,name=B,price=D,barcode=C,barcode2=E"));
    // A recognised title row means one header row. A first row of data ("7", "Хлеб") means none.
    EXPECT_EQ(guessed.HeaderRows, 1);
    EXPECT_EQ(TPriceMapping::Guess({QStringLiteral("7"), QStringLiteral("Хлеб")}).HeaderRows, 0);
    // LayoutKey ignores case, outer spaces and a trailing empty title, but not the order of the
    // columns.
    EXPECT_EQ(TPriceMapping::LayoutKey({QStringLiteral("Код "), QStringLiteral("Цена"), QString()}),
              TPriceMapping::LayoutKey({QStringLiteral("код"), QStringLiteral("ЦЕНА")}));
    EXPECT_NE(TPriceMapping::LayoutKey({QStringLiteral("Код"), QStringLiteral("Цена")}),
              TPriceMapping::LayoutKey({QStringLiteral("Цена"), QStringLiteral("Код")}));
}

// Rows are numbered from the title row as 1. Cells are named by column letter and row, so "B5" is
// the 31-character name in row 5. The code 4294967296 is 2^32, one past the allowed maximum.
TEST_F(PriceListTest, PreviewThenApplyMatchedByCode) {
    // The same list as XLSX, ODS and text, mapped by letters and by its title words.
    const TSheetRows rows = {
        {Text("Код"), Text("Наименование"), Text("Цена"), Text("Штрихкод")},
        {Number("101"), Text("Хлеб белый"), Number("12.5"), Text("4820000000011")}, // changed
        {Text("102"), Text("Молоко"), Text("45,50"), Empty()},                      // unchanged
        {Number("106"), Text("Соль"), Number("3"), Number("4820000000042")},        // new
        {Number("107"), Text(QString(31, u'Ж')), Number("1")},                      // refused: name
        {Number("108"), Text("Перец"), Number("-1")},                               // refused: price
        {Number("4294967296"), Text("Лук"), Number("1")},                           // refused: code
        {Number("109"), Empty(), Number("2")},                                      // refused: new, no name
        {Number("106"), Text("Соль"), Number("4")},                                 // refused: repeated
    };
    // The XLSX carries a second sheet. The expected counts show that its row adds nothing.
    WriteXlsx(File("list.xlsx"), {rows, {{Text("другой лист")}}});
    WriteOds(File("list.ods"), {rows});
    // The text form writes the same nine lines in UTF-8, with the 31-character name spliced in as
    // bytes.
    const QString csv = WriteText("list.csv", "Код;Наименование;Цена;Штрихкод\n101;Хлеб белый;12.5;4820000000011\n"
                                              "102;Молоко;45,50;\n106;Соль;3;4820000000042\n107;" +
                                                  QString(31, u'Ж').toUtf8() +
                                                  ";1\n108;Перец;-1\n4294967296;Лук;1\n109;;2\n106;Соль;4\n");
    QString error;
    const TPriceMapping byLetters = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C,barcode=D"), error);
    // A title-guessed mapping leaves HeaderRows to Guess. The loop below sets it to 1 for every
    // case, so all four read alike.
    const TPriceMapping byTitles = TPriceMapping::Guess({"Код", "Наименование", "Цена", "Штрихкод"});
    // Row 102 is unchanged because "45,50" equals the stored 45.5 and its empty barcode cell
    // changes nothing. The new article's line also shows the values it gets for fields the list
    // does not carry.
    const QStringList expected = {
        QStringLiteral("Новых: 1, изменённых: 1, без изменений: 1, отклонённых строк: 5"),
        QStringLiteral("Новые товары:"),
        QStringLiteral("  строка 4: код 106 \"Соль\": Цена 3.00, Штрихкод 4820000000042, Остаток 0, Отдел 1, Группа 1, "
                       "Налог А, Фиксированная цена"),
        QStringLiteral("Изменённые товары:"),
        QStringLiteral("  строка 2: код 101 \"Хлеб белый\": Наименование: Хлеб → Хлеб белый; Цена: 12.00 → 12.50"),
        QStringLiteral("Отклонённые строки:"),
        QStringLiteral("  B5: наименование длиннее 30 символов (31)"),
        QStringLiteral("  C6: цена не может быть меньше 0"),
        QStringLiteral("  A7: код «4294967296» вне допустимых пределов (от 1 до 4294967295)"),
        QStringLiteral("  B8: новый товар (код 109) без наименования"),
        QStringLiteral("  A9: код 106 уже был в строке 4"),
    };
    const struct {
        const char* name;
        QString file;
        TPriceMapping mapping;
    } cases[] = {
        {"xlsx by letters", File("list.xlsx"), byLetters},
        {"xlsx by titles", File("list.xlsx"), byTitles},
        {"ods by titles", File("list.ods"), byTitles},
        {"csv by letters", csv, byLetters},
    };
    const QStringList before = Table();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy of the mapping, so setting HeaderRows leaves the case's own
        // mapping alone.
        TPriceMapping m = c.mapping;
        m.HeaderRows = 1;
        const TPricePreview p = FService.PreviewPriceList(c.file, m);
        ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
        EXPECT_EQ(p.Lines(), expected);
        EXPECT_EQ(Table(), before) << "a preview stores nothing";
    }
    TPriceMapping m = byLetters;
    m.HeaderRows = 1;
    // Apply returns the number of articles stored: one new (106) and one changed (101). Article
    // 105, absent from the list, is kept, and 102 keeps its barcode "0".
    EXPECT_EQ(FService.ApplyPriceList(FService.PreviewPriceList(File("list.xlsx"), m)), 2);
    EXPECT_EQ(Table(), (QStringList{"101|Хлеб белый|12.50|4820000000011|0", "102|Молоко|45.50|0|0",
                                    "105|Кефир|9.00|4820000000035|0", "106|Соль|3.00|4820000000042|0"}));
    // Read again, the list changes nothing more.
    const TPricePreview again = FService.PreviewPriceList(File("list.xlsx"), m);
    // After storing, 101 and 106 match the list, which gives three unchanged with 102. The five
    // refusals remain because their rows still break the same rules, row 9 still repeating 106.
    EXPECT_EQ(again.Counts(), QStringLiteral("Новых: 0, изменённых: 0, без изменений: 3, отклонённых строк: 5"));
}

// No code column is mapped, so barcodes find the articles. 4820000000011 is 101, whose price goes
// from 12 to 13. The barcode of 105, written as a number, still matches, and its price 9 is
// unchanged.
TEST_F(PriceListTest, WithoutCodesArticlesAreMatchedByBarcode) {
    WriteOds(File("ean.ods"), {{{Text("EAN"), Text("Цена")},
                                {Text("4820000000011"), Number("13")},
                                {Number("4820000000035"), Number("9")},
                                {Text("4820000000059"), Number("2")},
                                {Empty(), Number("5")}}});
    QString error;
    TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("barcode=A,price=B,name=C"), error);
    m.HeaderRows = 1;
    const TPricePreview p = FService.PreviewPriceList(File("ean.ods"), m);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    EXPECT_EQ(p.Counts(), QStringLiteral("Новых: 0, изменённых: 1, без изменений: 1, отклонённых строк: 2"));
    ASSERT_EQ(p.Changed.size(), 1);
    EXPECT_EQ(p.Changed[0].Code, 101);
    ASSERT_EQ(p.Refused.size(), 2);
    // An unknown barcode would make a new article. With the name column C empty it is refused, and
    // the code it would receive (106 here) is named.
    EXPECT_EQ(p.Refused[0].Reason, QStringLiteral("новый товар (код 106) без наименования"));
    EXPECT_EQ(p.Refused[0].Line, 4);
    // A row with no barcode has nothing to match by. It is refused, not stored.
    EXPECT_EQ(p.Refused[1].Reason, QStringLiteral("штрихкод не указан, товар не с чем сопоставить"));
    EXPECT_EQ(p.Refused[1].Line, 5);
}

// The file is judged by its content, not its name. Text named .xlsx fails as a whole, with no rows
// of any kind.
TEST_F(PriceListTest, AFileThatIsNoSpreadsheetIsRefusedWhole) {
    const QString fake = WriteText("fake.xlsx", "Код;Цена\n1;2\n");
    QString error;
    const TPricePreview p =
        FService.PreviewPriceList(fake, *TPriceMapping::Parse(QStringLiteral("code=A,price=B"), error));
    EXPECT_FALSE(p.Ok());
    EXPECT_TRUE(p.Error.contains(QStringLiteral("не является книгой XLSX"))) << p.Error.toStdString();
    EXPECT_TRUE(p.Added.isEmpty() && p.Changed.isEmpty() && p.Refused.isEmpty());
}

// Every cell that holds no price to take is a refused row naming the cell and why, in each format;
// nothing is made up for it (no price 0, no day number as a price, no rounding away of decimals).
TEST_F(PriceListTest, CellsWithoutATrueValueAreRefusedByName) {
    const struct {
        const char* name;
        QList<TCell> cells;  // code, name, price
        QByteArray csv;      // the same row as text; empty: the case has no text form
        // The letter of the cell first, then the reason. The loop below puts the row number after
        // the letter.
        const char* refused; // "C: why" (the row's number is put in), or empty when stored
    } cases[] = {
        {"formula without its value", {Number("201"), Text("Формула"), Formula()}, "", "C: формула без значения"},
        {"date", {Number("202"), Text("Дата"), Date("45000")}, "", "C: дата, а не цена"},
        {"date of the workbook's format", {Number("203"), Text("Дата"), Date("45001", true)}, "", "C: дата, а не цена"},
        {"three decimals",
         {Number("204"), Text("Три знака"), Text("12,345")},
         "204;Три знака;12,345",
         "C: больше двух знаков после запятой"},
        {"a billionth",
         {Number("205"), Text("Малость"), Number("1E-9")},
         "205;Малость;1e-9",
         "C: больше двух знаков после запятой"},
        {"code 0", {Number("0"), Text("Ноль"), Number("5")}, "0;Ноль;5", "A: код 0 недопустим"},
        {"no number",
         {Number("206"), Text("Текст"), Text("нетцены")},
         "206;Текст;нетцены",
         "C: цена «нетцены» — не число"},
        {"new without a price",
         {Number("207"), Text("Без цены"), Empty()},
         "207;Без цены;",
         "C: новый товар (код 207) без цены"},
        {"a long value cut",
         {Number("208"), Text("Длинное"), Text(QString(100, u'ы'))},
         "208;Длинное;" + QString(100, u'ы').toUtf8(),
         "C: цена «ыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыыы…» — не число"},
        {"binary noise of a price",
         {Number("209"), Text("Шум"), Number("12.350000000000001")},
         "209;Шум;12.350000000000001",
         ""},
        {"known article, price left empty", {Number("101"), Text("Хлеб"), Empty()}, "101;Хлеб;", ""},
    };
    TSheetRows rows = {{Text("Код"), Text("Наименование"), Text("Цена")}};
    QByteArray csv = "Код;Наименование;Цена\n";
    QStringList sheetRefused, csvRefused;
    for (const auto& c : cases) {
        rows << c.cells;
        const QString refused = QString::fromUtf8(c.refused);
        if (!refused.isEmpty())
            sheetRefused << QStringLiteral("  ") + refused.left(1) + QString::number(rows.size()) + refused.mid(1);
        if (c.csv.isEmpty())
            continue;
        csv += c.csv + "\n";
        if (!refused.isEmpty())
            csvRefused << QStringLiteral("  ") + refused.left(1) + QString::number(csv.count('\n')) + refused.mid(1);
    }
    WriteXlsx(File("cells.xlsx"), {rows});
    // The last argument false writes texts into the cells instead of the shared string list. The
    // refusals must be the same either way.
    WriteXlsx(File("inline.xlsx"), {rows}, false);
    WriteOds(File("cells.ods"), {rows});
    const struct {
        const char* name;
        QString file;
        QStringList refused;
    } files[] = {{"xlsx", File("cells.xlsx"), sheetRefused},
                 {"xlsx, inline texts", File("inline.xlsx"), sheetRefused},
                 {"ods", File("cells.ods"), sheetRefused},
                 {"csv", WriteText("cells.csv", csv), csvRefused}};
    QString error;
    TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C"), error);
    m.HeaderRows = 1;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const TPricePreview p = FService.PreviewPriceList(f.file, m);
        ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
        const QStringList lines = p.Lines();
        const qsizetype from = lines.indexOf(QStringLiteral("Отклонённые строки:"));
        ASSERT_GE(from, 0) << lines.join(u'\n').toStdString();
        // The refused section comes last in Lines, so everything after its heading is exactly the
        // refused rows.
        EXPECT_EQ(lines.mid(from + 1), f.refused);
        // Only the price of the binary noise is stored, as the two decimals it means.
        ASSERT_EQ(p.Added.size(), 1);
        EXPECT_EQ(p.Added[0].Code, 209);
        // The exact comparison holds only if 12.350000000000001 was rounded to the two decimals
        // 12.35.
        EXPECT_EQ(p.Added[0].Values[p.Added[0].Columns.indexOf(QStringLiteral("PRICE"))].toDouble(), 12.35);
        // The one unchanged row is 101. Its empty price keeps the stored 12.00, and its name
        // equals the stored one.
        EXPECT_EQ(p.Unchanged, 1);
    }
}

// A damaged archive is refused whole, however little of it is damaged, and so is one that would
// unpack beyond what a spreadsheet may: before its memory grows, with a message of a few words.
TEST_F(PriceListTest, DamagedAndSwollenSpreadsheetsAreRefusedWhole) {
    const TSheetRows list = {{Text("Код"), Text("Наименование"), Text("Цена")},
                             {Number("301"), Text("МОлоко"), Number("10")}};
    // 5 << 20 is 5,242,880 characters and 2 << 20 is 2,097,152. Repeated letters pack into very
    // little, so the archive is small but unpacks large.
    const QString big(5 << 20, u'a');
    const QString long2(2 << 20, u'a');
    const struct {
        const char* name;
        QString file;
        std::function<void(const QString&)> write;
        const char* said;
    } cases[] = {
        {"stored sheet, wrong checksum", "stored.xlsx",
         [&](const QString& p) {
             // The extra false argument is used in the stored-entry cases. The damaged part must
             // be caught whether it is stored or packed.
             WriteXlsx(p, {list}, true, false);
             BreakChecksum(p, QStringLiteral("xl/worksheets/sheet1.xml"));
         },
         "файл повреждён (контрольная сумма части xl/worksheets/sheet1.xml не сходится)"},
        {"packed strings, wrong checksum", "packed.xlsx",
         [&](const QString& p) {
             WriteXlsx(p, {list});
             BreakChecksum(p, QStringLiteral("xl/sharedStrings.xml"));
         },
         "файл повреждён (контрольная сумма части xl/sharedStrings.xml не сходится)"},
        {"stored ods content, wrong checksum", "stored.ods",
         [&](const QString& p) {
             WriteOds(p, {list}, false);
             BreakChecksum(p, QStringLiteral("content.xml"));
         },
         "файл повреждён (контрольная сумма части content.xml не сходится)"},
        {"a string of 5 MB packed a thousand times", "bomb.xlsx",
         [&](const QString& p) {
             WriteXlsx(p, {{list[0], {Number("302"), Text(big), Number("1")}}});
         },
         "файл не загружен: часть xl/sharedStrings.xml распаковывается в"},
        {"a cell of 5 MB packed a thousand times", "bomb.ods",
         [&](const QString& p) {
             WriteOds(p, {{list[0], {Number("302"), Text(big), Number("1")}}});
         },
         "файл не загружен: часть content.xml распаковывается в"},
        {"a value of 2 MB", "run.xlsx",
         [&](const QString& p) {
             // Written inline, the 2 MB value sits in the sheet itself, where the cap on one value
             // applies.
             WriteXlsx(p, {{list[0], {Number("302"), Text(long2), Number("1")}}}, false);
         },
         "файл повреждён (в части xl/worksheets/sheet1.xml значение длиннее 1 МБ)"},
        {"a shared string beyond a cell", "string.xlsx",
         [&](const QString& p) {
             // 40,000 characters passes the 1 MB cap but is beyond 32,767 characters. A shared
             // string is checked against that limit on its own.
             WriteXlsx(p, {{list[0], {Number("302"), Text(QString(40000, u'b')), Number("1")}}});
         },
         "файл не загружен: общая строка 3 длиннее 32767 символов"},
        {"an inline cell beyond a cell", "inline.xlsx",
         [&](const QString& p) {
             WriteXlsx(p, {{list[0], {Number("302"), Text(QString(40000, u'b')), Number("1")}}}, false);
         },
         "файл не загружен: ячейка B2 длиннее 32767 символов"},
        {"a billion blanks", "blanks.ods",
         [&](const QString& p) {
             // Written by hand so that a single space element asks for a billion spaces. The cell
             // must be refused from that count, before the spaces are expanded.
             TZipWriter zip(p);
             const std::unique_ptr<QIODevice> content = zip.NewEntry(QStringLiteral("content.xml"));
             content->write(
                 "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                 "<office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>a<text:s "
                 "text:c=\"1000000000\"/>b</text:p></table:table-cell></table:table-row></table:table>"
                 "</office:spreadsheet></office:body></office:document-content>");
             content->close();
             zip.Close();
         },
         "файл не загружен: ячейка A1 длиннее 32767 символов"},
    };
    QString error;
    TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C"), error);
    m.HeaderRows = 1;
    const QStringList before = Table();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.file);
        c.write(path);
        const TPricePreview p = FService.PreviewPriceList(path, m);
        EXPECT_FALSE(p.Ok());
        // Each error starts with the path in native separators, then ": " and the reason.
        EXPECT_TRUE(
            p.Error.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromUtf8(c.said)))
            << p.Error.toStdString();
        // Even the unpacking errors stay below 300 characters, so no cell content is quoted in
        // full.
        EXPECT_LT(p.Error.size(), 300);
        EXPECT_EQ(p.AddedCount + p.ChangedCount, 0);
    }
    // Checked once after all cases: no damaged or swollen file stored anything.
    EXPECT_EQ(Table(), before);
}

// A long list is counted whole but only its first rows of each kind are held to show; storing reads
// the file again and stores what was shown, or nothing when the file or the table changed since.
TEST_F(PriceListTest, ALongListIsCountedWholeAndStoredByReadingItAgain) {
    const int rows = TPricePreview::KeptPerGroup + 500;
    QByteArray text = "Код;Наименование;Цена\n101;Хлеб;13\n";
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("%1;Товар %1;%2\n").arg(1000 + i).arg(i % 7 + 1).toUtf8();
    text += "1000;Повтор;1\n";
    const QString file = WriteText("long.csv", text);
    QString error;
    TPriceMapping m = *TPriceMapping::Parse(QStringLiteral("code=A,name=B,price=C"), error);
    m.HeaderRows = 1;
    const TPricePreview p = FService.PreviewPriceList(file, m);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    // 101 changes from 12 to 13. Articles 102 and 105 are absent, so nothing is unchanged.
    EXPECT_EQ(p.Counts(), QStringLiteral("Новых: %1, изменённых: 1, без изменений: 0, отклонённых строк: 1").arg(rows));
    EXPECT_EQ(p.Added.size(), TPricePreview::KeptPerGroup);
    // With 10 shown per group, the rest are summed up as "… и ещё", here rows−10.
    const QStringList lines = p.Lines(10);
    EXPECT_TRUE(lines.contains(QStringLiteral("  … и ещё %1").arg(rows - 10))) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("  A%1: код 1000 уже был в строке 3").arg(rows + 3));

    // The table changed since the preview: nothing is stored.
    FDb.Insert({{"CODE", 1003}, {"NAME", "Уже есть"}, {"PRICE", 1.0}, {"TAX", 1}});
    const QStringList before = Table();
    // Applying reads the file again and checks it against the database. On a mismatch it throws
    // and stores none of the rows.
    EXPECT_THROW(FService.ApplyPriceList(p), TAppError);
    EXPECT_EQ(Table(), before);
    // The extra article is removed, so only the file differs in the next step.
    FDb.Execute(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 1003"));
    // The file changed since the preview: nothing is stored either.
    const TPricePreview fresh = FService.PreviewPriceList(file, m);
    // The file grows by one row after the preview. Applying that preview must refuse it.
    WriteText("long.csv", text + "9999;Ещё;1\n");
    EXPECT_THROW(FService.ApplyPriceList(fresh), TAppError);
    // The before snapshot held four rows: the three from SetUp plus 1003. With 1003 removed and
    // nothing stored, three remain.
    EXPECT_EQ(Table().size(), before.size() - 1);
    // As previewed, every row is stored.
    EXPECT_EQ(FService.ApplyPriceList(FService.PreviewPriceList(file, m)), rows + 2);
    // Three from SetUp, then rows new ones, then 9999.
    EXPECT_EQ(Table().size(), 3 + rows + 1);
}
