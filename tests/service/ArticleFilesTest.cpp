// The article files against a real embedded database: the exact CSV and XML forms, round trips
// through a fresh database, and the import failures with what they leave stored.
#include "AppError.h"
#include "ArticleTestSupport.h"
#include "EDatabaseError.h"
#include "RecordingNotifier.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using arttest::TArticleDb;

namespace {

using TStatus = QPair<QString, int>;

// Fixture for the article-file tests. Each test gets its own temporary directory for files, a
// database that the service starts out pointed at, a notifier that collects messages, and a list
// of every progress report the service makes.
class ArticleFilesTest : public ::testing::Test {
protected:
    // The directory must be usable before any file is written into it. Each status report is
    // appended as a (text, percent) pair, so tests can check both the first and last reports and a
    // report at a known position.
    void SetUp() override {
        ASSERT_TRUE(FFiles.isValid());
        Use(FDb);
        FService.SetStatusProc([this](const QString& text, int percent) { FStatuses.append({text, percent}); });
    }
    // The service keeps this database until the next call, so loops that make a new database for
    // each case must call this again each time.
    void Use(const TArticleDb& db) { FService.SetDBName(db.Path()); }
    // The same name used again gives the same path, so a later write replaces the earlier file.
    QString File(const char* name) const { return FFiles.filePath(QString::fromLatin1(name)); }
    // WriteOnly truncates an existing file, so names reused across loop cases ("in.csv",
    // "bad.xml") hold only the current case's bytes. EXPECT is used instead of ASSERT because
    // gtest's ASSERT macros only work in functions returning void.
    QString WriteFile(const char* name, const QByteArray& bytes) const {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Returns the raw bytes, so export tests compare encoding, quoting and line endings exactly.
    QByteArray ReadFile(const QString& path) const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // An import that fails with an error naming what Expected names; the database is checked after.
    template <typename TError> QString ImportFails(bool csv, const QString& path) {
        // Only TError is caught here. Any other exception type leaves the helper and fails the
        // test through gtest. An import that returns normally, true or false, falls through to
        // ADD_FAILURE.
        try {
            csv ? FService.ReadArticlesFromCSV(path) : FService.ReadArticlesFromXML(path);
        } catch (const TError& e) {
            // After a failed import no named Qt SQL connection may remain, so the service must
            // remove every connection it opened, even on the error path.
            EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
            // Whatever the operation reported ends with an empty status.
            if (!FStatuses.isEmpty()) {
                EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
            }
            // The message is decoded as UTF-8, so the Russian texts compared by the tests come
            // back whole.
            return QString::fromUtf8(e.what());
        }
        ADD_FAILURE() << "no error";
        return QString();
    }
    // The codes stored, in code order.
    QList<qlonglong> Codes(const TArticleDb& db) const {
        QList<qlonglong> codes;
        // Column 1 of each row is CODE; the values are widened to qlonglong so codes up to
        // 4294967295 compare exactly.
        for (const QVariantList& r : db.Rows())
            codes.append(r[1].toLongLong());
        return codes;
    }

    QTemporaryDir FFiles;
    // The database the service is bound to in SetUp; tests that call Use with another database
    // leave it unchanged.
    TArticleDb FDb;
    TRecordingNotifier FNotes;
    // Members are built in declaration order, so FNotes exists before FService receives a
    // reference to it.
    TTvRROInit FService{FNotes};
    // Filled by the status callback; tests that check positions in it clear it right before the
    // import they look at.
    QList<TStatus> FStatuses;
};

// A floating-point value as it comes back from a file: at most 15 significant digits.
QVariant Fifteen(const QVariant& v) {
    // Null stays null, so empty columns still compare as null. For example, 0.1 * 3 is stored as
    // 0.30000000000000004, printed with 15 significant digits as "0.3", and read back as 0.3.
    return v.isNull() ? v : QVariant(QString::number(v.toDouble(), 'g', 15).toDouble());
}

QByteArray CsvLines(const QStringList& lines) {
    // Every line, the last included, gets CRLF, and the whole text is encoded to Windows-1251. For
    // example, {"a", "b"} gives the bytes "a\r\nb\r\n".
    return win1251::Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// A good line for code N.
QString Line(int code, const QString& name = QStringLiteral("Товар")) {
    // Gives exactly 13 fields: serial "0", the code, the name, price 1.5, amount 2, NUMDEP 1,
    // AGROUP 0, TAX 1, FLAG 0, a 13-digit barcode and three empty barcodes. The name goes in
    // unquoted, so a name holding ";" or quotes changes how the line splits.
    return QStringLiteral("0;%1;%2;1.5;2;1;0;1;0;4820000000011;;;").arg(code).arg(name);
}

} // namespace

TEST_F(ArticleFilesTest, CsvExportWritesTheFileForm) {
    FDb.Insert({{"CODE", 1},
                {"NAME", "Молоко 2,5%"},
                {"PRICE", 12.5},
                {"AMOUNT", 3.0},
                {"NUMDEP", 1},
                {"AGROUP", 0},
                {"TAX", 1},
                {"FLAG", 0},
                {"BARCODE", "4820000000011"}});
    FDb.Insert({{"SERIAL", "ТЗ00000001"}, {"CODE", 2}, {"NAME", "Сыр \"Гауда\""}, {"PRICE", 0.125}});
    FDb.Insert({{"SERIAL", "  "},
                {"CODE", 3},
                {"NAME", "a;b"},
                {"PRICE", 99999.99},
                {"AMOUNT", 2.47},
                {"BARCODE4", "0"},
                {"AC0", 1}});
    const QString path = File("out.csv");
    ASSERT_TRUE(FService.WriteArticlesToCSV(path));
    EXPECT_EQ(ReadFile(path), CsvLines({QStringLiteral("0;1;\"Молоко 2,5%\";12.5;3;1;0;1;0;4820000000011;;;"),
                                        QStringLiteral("ТЗ00000001;2;\"Сыр \"\"Гауда\"\"\";0.125;;;;;;;;;"),
                                        QStringLiteral("0;3;\"a;b\";99999.99;2.47;;;;;;;;0")}));
    // The first report names the first row exported; 33 matches the first of three rows.
    EXPECT_EQ(FStatuses.first(), TStatus(QStringLiteral("Выгрузка Молоко 2,5%"), 33));
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));

    // An empty table gives an empty file, replacing what was there.
    TArticleDb empty;
    Use(empty);
    // Exporting to the same path from a database with no rows leaves a zero-byte file, not the
    // earlier contents.
    ASSERT_TRUE(FService.WriteArticlesToCSV(path));
    EXPECT_TRUE(ReadFile(path).isEmpty());
}

// Exports awkward names from arttest::HardNames, along with prices that need many digits (odd i
// adds 1e-9, for example 0.100000001 at i = 1), alternating null amounts and barcodes holding a
// space or ";". Then it imports them into a fresh database and compares every cell.
TEST_F(ArticleFilesTest, CsvRoundTripRestoresTheTable) {
    const QStringList names = arttest::HardNames();
    for (int i = 0; i < names.size(); ++i)
        FDb.Insert({{"CODE", 100 + i},
                    {"NAME", names[i]},
                    {"PRICE", 0.1 * i + 1e-9 * (i % 2)},
                    {"AMOUNT", i % 3 ? QVariant(123456.789 * i) : QVariant()},
                    {"NUMDEP", i},
                    {"AGROUP", 2 * i},
                    {"TAX", 1 + i % 7},
                    {"FLAG", i % 3},
                    {"BARCODE", QString::number(4820000000000LL + i)},
                    {"BARCODE2", i % 2 ? QVariant() : QVariant("")},
                    {"BARCODE3", "12 34"},
                    {"BARCODE4", "1;2"}});
    const QString path = File("trip.csv");
    ASSERT_TRUE(FService.WriteArticlesToCSV(path));
    TArticleDb fresh;
    Use(fresh);
    ASSERT_TRUE(FService.ReadArticlesFromCSV(path));
    QList<QVariantList> expected = FDb.Rows();
    // Adjusts the source rows to what a CSV round trip is expected to give: apostrophes in NAME
    // come back as double quotes, a null AMOUNT comes back as 0, and PRICE and AMOUNT keep 15
    // significant digits.
    for (QVariantList& r : expected) {
        QString name = r[2].toString();
        r[2] = name.replace(u'\'', u'"');
        if (r[4].isNull())
            r[4] = 0.0;
        for (int c : {3, 4})
            r[c] = Fifteen(r[c]);
        // BARCODE2 (column 15), whether empty or null, is expected to come back as "0". BARCODE3
        // and BARCODE4 must come back exactly as stored, ";" included.
        if (r[15].toString().isEmpty())
            r[15] = QStringLiteral("0");
    }
    const QList<QVariantList> rows = fresh.Rows();
    ASSERT_EQ(rows.size(), expected.size());
    // Compares cell by cell, so a failure names the row index and the column.
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < rows[i].size(); ++c)
            EXPECT_EQ(rows[i][c], expected[i][c]) << i << " " << arttest::Columns[c].toStdString();
}

// Each case writes one file and checks the row stored for code 5: its serial, name, price, first
// barcode, BARCODE2 (an empty field is stored as "0"), and the progress report for its line.
TEST_F(ArticleFilesTest, CsvImportForms) {
    const QByteArray bom("\xEF\xBB\xBF");
    const struct {
        const char* name;
        QByteArray bytes;
        bool bySerial;
        QString serial; // stored for code 5
        QString text;   // stored NAME of code 5
        QString barcode2;
    } cases[] = {
        {"a single line", CsvLines({Line(5)}), false, QString(), QStringLiteral("Товар"), "0"},
        {"no final line break", win1251::Encode(Line(4) + "\r\n" + Line(5)), false, QString(), "Товар", "0"},
        {"line feeds only", win1251::Encode(Line(4) + "\n" + Line(5) + "\n"), false, QString(), "Товар", "0"},
        {"UTF-8 mark", bom + (Line(5, "Ёж") + "\r\n").toUtf8(), false, QString(), "Ёж", "0"},
        {"apostrophes", CsvLines({Line(5, "it's")}), false, QString(), "it\"s", "0"},
        {"blank name", CsvLines({Line(5, "\" \"")}), false, QString(), "0", "0"},
        {"quoted name", CsvLines({Line(5, "\"a; \"\"b\"\"\"")}), false, QString(), "a; \"b\"", "0"},
        // Kept per register, the lines become the register's, whatever serial number the file gives.
        {"serial 0 with the serial", CsvLines({Line(5)}), true, "ТЗ00000007", "Товар", "0"},
        {"serial of the file", CsvLines({"'Z'" + Line(5).mid(1)}), true, "ТЗ00000007", "Товар", "0"},
        {"more than 13 fields", CsvLines({Line(5) + ";extra"}), false, QString(), "Товар", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArticleDb db;
        Use(db);
        // Both settings stay on the service from one case to the next, so every case sets them
        // again.
        FService.SetFilterDataBySerial(c.bySerial);
        FService.SetArticleRegister({QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000007"), false});
        // Cleared so that the index size() - 2 counts from the end of this import's reports only.
        FStatuses.clear();
        ASSERT_TRUE(FService.ReadArticlesFromCSV(WriteFile("in.csv", c.bytes)));
        QVariantList row;
        for (const QVariantList& r : db.Rows())
            if (r[1].toInt() == 5)
                row = r;
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row[0].isNull(), c.serial.isNull());
        EXPECT_EQ(row[0].toString(), c.serial);
        EXPECT_EQ(row[2].toString(), c.text);
        EXPECT_EQ(row[3].toDouble(), 1.5);
        EXPECT_EQ(row[14].toString(), QStringLiteral("4820000000011"));
        EXPECT_EQ(row[15].toString(), c.barcode2);
        // The report just before the final one is for the last line read, code 5, at 100 percent.
        EXPECT_EQ(FStatuses.at(FStatuses.size() - 2), TStatus(QStringLiteral("Чтение кода 5"), 100));
    }
}

// Each case stores the lines before the failing one and none of the lines from it on. The message
// starts with the line number and, for field errors, names the 1-based field number and the
// column.
TEST_F(ArticleFilesTest, CsvImportStopsAtTheFailingLineKeepingTheLinesBefore) {
    const struct {
        const char* name;
        QStringList lines;
        QString error; // a part of the message
        QList<qlonglong> stored;
    } cases[] = {
        {"twelve fields", {Line(1), Line(2), Line(3).chopped(1), Line(4)}, "Строка 3: полей 12, а нужно 13", {1, 2}},
        {"empty line", {Line(1), "", Line(3)}, "Строка 2: полей 1, а нужно 13", {1}},
        {"price not a number",
         {Line(1), QStringLiteral("0;2;x;abc;2;1;0;1;0;;;;"), Line(3)},
         "Строка 2, поле 4 (PRICE): \"abc\" не является числом",
         {1}},
        {"code not a number", {QStringLiteral("0;x1;x;1;2;1;0;1;0;;;;")}, "Строка 1, поле 2 (CODE)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArticleDb db;
        Use(db);
        const QString message = ImportFails<TAppError>(true, WriteFile("bad.csv", CsvLines(c.lines)));
        EXPECT_TRUE(message.contains(c.error)) << message.toStdString();
        EXPECT_EQ(Codes(db), c.stored);
    }

    // A name longer than its column is refused before the database sees it: the line before stays,
    // the one after is not read, and the message says so.
    TArticleDb db;
    Use(db);
    EXPECT_EQ(
        ImportFails<TAppError>(true, WriteFile("long.csv", CsvLines({Line(1), Line(2, QString(31, u'я')), Line(3)}))),
        QStringLiteral("Строка 2, поле 3 (NAME): текст длиннее 30 символов (31). Сохранено строк до неё: 1; "
                       "строка 2 и следующие не загружены."));
    EXPECT_EQ(Codes(db), QList<qlonglong>{1});

    // Far past the lines committed together: everything before the failing line is there.
    QStringList many;
    for (int i = 1; i <= 4500; ++i)
        many.append(i == 4321 ? QStringLiteral("0;") : Line(i));
    TArticleDb big;
    Use(big);
    EXPECT_TRUE(
        ImportFails<TAppError>(true, WriteFile("many.csv", CsvLines(many))).contains(QStringLiteral("Строка 4321")));
    const QList<qlonglong> codes = Codes(big);
    // 4320 codes ending with 4320 show that every line before the failure was stored, with no gap
    // at any commit boundary.
    ASSERT_EQ(codes.size(), 4320);
    EXPECT_EQ(codes.last(), 4320);
}

// The file is read a few hundred lines ahead of the storing; whatever ends the import, at any
// distance from the start, the lines before the failing one are stored and none after it.
TEST_F(ArticleFilesTest, AnImportEndedFarIntoTheFileKeepsExactlyTheLinesBefore) {
    const struct {
        const char* name;
        int failing;  // the line that ends the import
        bool refused; // by the database; otherwise the line is written in UTF-8
    } cases[] = {
        {"database, first line", 1, true},      {"database, line 256", 256, true},
        {"database, line 257", 257, true},      {"database, line 3001", 3001, true},
        {"UTF-8 line, line 2", 2, false},       {"UTF-8 line, line 2049", 2049, false},
        {"UTF-8 line, line 3500", 3500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArticleDb db;
        Use(db);
        // The trigger raises this exception when an inserted CODE equals the failing line's
        // number. For UTF-8 cases the number is -1, which no code from 1 to 4000 matches, so the
        // database refuses nothing.
        db.Execute(QStringLiteral("CREATE EXCEPTION E_REFUSED 'refused'"));
        db.Execute(QStringLiteral("CREATE TRIGGER ARTICLES_REFUSE FOR ARTICLES ACTIVE BEFORE INSERT POSITION 10 AS "
                                  "BEGIN IF (NEW.CODE = %1) THEN EXCEPTION E_REFUSED; END")
                       .arg(c.refused ? c.failing : -1));
        QByteArray bytes;
        for (int i = 1; i <= 4000; ++i) {
            const QString line = Line(i, QStringLiteral("Ёжик")) + QStringLiteral("\r\n");
            // "Ёжик" has different bytes in the two encodings, so only the failing line's bytes
            // differ from the rest of the file.
            bytes += !c.refused && i == c.failing ? line.toUtf8() : win1251::Encode(line);
        }
        const QString path = WriteFile("far.csv", bytes);
        const QString message =
            c.refused ? ImportFails<EDatabaseError>(true, path) : ImportFails<TAppError>(true, path);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Строка %1").arg(c.failing))) << message.toStdString();
        const QString kept = c.failing == 1 ? QStringLiteral("Ничего не сохранено.")
                                            : QStringLiteral("Сохранено строк до неё: %1; строка %2 и следующие не "
                                                             "загружены.")
                                                  .arg(c.failing - 1)
                                                  .arg(c.failing);
        EXPECT_TRUE(message.contains(kept)) << message.toStdString();
        const QList<qlonglong> codes = Codes(db);
        // Codes equal line numbers, so exactly failing - 1 rows, ending with code failing - 1,
        // means everything before the failure was stored and nothing after it.
        ASSERT_EQ(codes.size(), c.failing - 1);
        if (!codes.isEmpty()) {
            EXPECT_EQ(codes.last(), c.failing - 1);
        }
    }
}

// The whole file is on one line: the declaration, then one Art element per row listing every
// column in a fixed order, with empty values for nulls, then a final newline.
TEST_F(ArticleFilesTest, XmlExportWritesTheFileForm) {
    FDb.Insert({{"CODE", 1},
                {"NAME", "a & \"b\" <c> 'd'"},
                {"PRICE", 12.5},
                {"AC0", 2},
                {"LAMOUNT", 0.125},
                {"BARCODE", "123"}});
    const QString path = File("out.xml");
    ASSERT_TRUE(FService.WriteArticlesToXML(path));
    // &, double quotes, < and > are escaped. The apostrophe stays as it is, since the attribute
    // values are delimited by double quotes.
    EXPECT_EQ(
        ReadFile(path).toStdString(),
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ARTICLES><Art SERIAL=\"\" CODE=\"1\" "
                    "NAME=\"a &amp; &quot;b&quot; &lt;c&gt; 'd'\" PRICE=\"12.5\" AMOUNT=\"\" NUMDEP=\"\" "
                    "AGROUP=\"\" TAX=\"\" FLAG=\"\" AC0=\"2\" OPERATION=\"\" RESULT=\"\" LCODE=\"\" "
                    "LAMOUNT=\"0.125\" BARCODE=\"123\" BARCODE2=\"\" BARCODE3=\"\" BARCODE4=\"\"/></ARTICLES>\n"));
    // With a single row, the first report is already at 100 percent.
    EXPECT_EQ(FStatuses.first(), TStatus(QStringLiteral("Выгрузка a & \"b\" <c> 'd'"), 100));
}

// Fills every column, including those the CSV form lacks, and expects an XML round trip to return
// identical rows apart from float rounding.
TEST_F(ArticleFilesTest, XmlRoundTripRestoresEveryColumn) {
    const QStringList names = arttest::HardNames();
    for (int i = 0; i < names.size(); ++i)
        FDb.Insert({{"SERIAL", i % 2 ? QStringLiteral("ТЗ%1").arg(i) : QString()},
                    {"CODE", 7 + i},
                    {"NAME", QString(names[i]).replace(u'\'', u'"')},
                    {"PRICE", 0.1 * i},
                    {"AMOUNT", 1e-7 * i},
                    {"NUMDEP", i},
                    {"AGROUP", i},
                    {"TAX", 1 + i % 7},
                    {"FLAG", i % 3},
                    {"AC0", i % 3},
                    {"OPERATION", i},
                    {"RESULT", -i},
                    {"LCODE", 1000 + i},
                    {"LAMOUNT", 12345678.125 * i},
                    {"BARCODE", "1"},
                    {"BARCODE2", "2 2"},
                    {"BARCODE3", ""},
                    {"BARCODE4", "4"}});
    const QString path = File("trip.xml");
    ASSERT_TRUE(FService.WriteArticlesToXML(path));
    TArticleDb fresh;
    Use(fresh);
    ASSERT_TRUE(FService.ReadArticlesFromXML(path));
    QList<QVariantList> expected = FDb.Rows();
    for (QVariantList& r : expected)
        for (int c : {3, 4, 13})
            r[c] = Fifteen(r[c]);
    EXPECT_EQ(fresh.Rows(), expected);

    // Kept per register, every element becomes the register's article, the rest as in the file.
    TArticleDb oneRegister;
    Use(oneRegister);
    FService.SetFilterDataBySerial(true);
    FService.SetArticleRegister({QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000007"), false});
    // The same file is read again into an empty database, with per-register filtering now on and
    // the register serial "ТЗ00000007".
    ASSERT_TRUE(FService.ReadArticlesFromXML(path));
    // expected is changed in place from the first comparison, so only SERIAL and the row order
    // differ from it.
    for (QVariantList& r : expected)
        r[0] = QStringLiteral("ТЗ00000007");
    // The rows come ordered by serial number and code: now by code alone.
    std::sort(expected.begin(), expected.end(),
              [](const QVariantList& a, const QVariantList& b) { return a[1].toLongLong() < b[1].toLongLong(); });
    EXPECT_EQ(oneRegister.Rows(), expected);
}

// Element names are ignored, attribute names match columns regardless of case, and unknown
// attributes are skipped. An element for an existing code changes only the columns it names; the
// element nested inside Other is not imported as an article.
TEST_F(ArticleFilesTest, XmlImportMatchesAttributesLooselyAndSkipsWhatIsNoColumn) {
    // Code 2 starts with name "old". The file's element for code 2 gives only a price, so the name
    // must stay.
    FDb.Insert({{"CODE", 2}, {"NAME", "old"}, {"PRICE", 9.0}});
    // A byte-order mark before the declaration and line breaks between the elements are accepted.
    const QByteArray xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Whatever>\n"
                           "  <!-- a comment -->\n"
                           "  <Art colour=\"red\" code=\"1\" Name=\"it's\" PRICE=\"\" Tax=\"3\"/>\n"
                           "  <Other CODE=\"2\" unknown=\"x\" price=\"1.25\"><Nested CODE=\"99\"/></Other>\n"
                           "  <Art NAME=\"Ёж\" CODE=\"3\" AMOUNT=\"1e3\" trailing=\"\"/>\n"
                           "</Whatever>\n";
    FStatuses.clear();
    ASSERT_TRUE(FService.ReadArticlesFromXML(WriteFile("in.xml", xml)));
    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("it\"s"));
    // PRICE="" is stored as NULL, not as 0.
    EXPECT_TRUE(rows[0][3].isNull());
    EXPECT_EQ(rows[0][7].toInt(), 3);
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("old"));
    EXPECT_EQ(rows[1][3].toDouble(), 1.25);
    EXPECT_EQ(rows[2][2].toString(), QStringLiteral("Ёж"));
    EXPECT_EQ(rows[2][4].toDouble(), 1000.0);
    // One report per imported element, counted from 0, reaching 100 at the third. The final empty
    // report with -1 closes the import.
    EXPECT_EQ(FStatuses, (QList<TStatus>{{QStringLiteral("Чтение строки 0"), 0},
                                         {QStringLiteral("Чтение строки 1"), 50},
                                         {QStringLiteral("Чтение строки 2"), 100},
                                         {QString(), -1}}));
}

// A failed XML import stores none of its elements. Element 1 of the generated files has CODE 1 and
// NAME "new", so if anything were written, the existing row's "before" would become "new".
TEST_F(ArticleFilesTest, XmlImportFailuresStoreNothing) {
    FDb.Insert({{"CODE", 1}, {"NAME", "before"}});
    // Builds count elements; the first count - 1 are valid (CODE i, NAME "new") and the last one
    // is bad.
    const auto elements = [](int count, const QByteArray& bad) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ARTICLES>";
        for (int i = 1; i <= count; ++i)
            xml += i == count ? bad : "<Art CODE=\"" + QByteArray::number(i) + "\" NAME=\"new\"/>";
        return xml + "</ARTICLES>";
    };
    const struct {
        const char* name;
        QByteArray xml;
        QString error;
    } cases[] = {
        {"not well-formed", "<?xml version=\"1.0\"?>\n<ARTICLES>\n<Art CODE=\"1\" NAME=\"x/>\n</ARTICLES>",
         "строка 4, столбец"},
        {"empty file", "", "строка 1, столбец"},
        {"an element naming no column", elements(3, "<Art colour=\"red\"/>"),
         "Элемент 3 файла XML не называет ни одного столбца"},
        {"tenth element not a number", elements(10, "<Art CODE=\"x\"/>"), "Элемент 10 файла XML, атрибут CODE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same fixture database is used for every case, so it must still hold just the one
        // "before" row after each one.
        const QString message = ImportFails<TAppError>(false, WriteFile("bad.xml", c.xml));
        EXPECT_TRUE(message.contains(c.error)) << message.toStdString();
        const QList<QVariantList> rows = FDb.Rows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][2].toString(), QStringLiteral("before"));
    }
    // A text longer than its column undoes the elements before it as well.
    EXPECT_EQ(ImportFails<TAppError>(false, WriteFile("long.xml", elements(10, "<Art CODE=\"10\" NAME=\"" +
                                                                                   QByteArray(31, 'x') + "\"/>"))),
              QStringLiteral("Элемент 10 файла XML, атрибут NAME: текст длиннее 30 символов (31)"));
    EXPECT_EQ(FDb.Count(), 1);
}

TEST_F(ArticleFilesTest, NumbersOutOfTheirRangeEndTheImportNamingTheRange) {
    const QString bytes = QStringLiteral("(от 0 до 255)");
    const QString codes = QStringLiteral("(от 0 до 4294967295)");
    const QString amounts = QStringLiteral("(от -922337203685477.5807 до 922337203685477.5807)");
    const struct {
        const char* column;
        const char* value;
        QString range;
    } cases[] = {
        {"AGROUP", "40000", bytes},
        {"NUMDEP", "70000", bytes},
        {"TAX", "65537", bytes},
        {"FLAG", "256", bytes},
        {"TAX", "-1", bytes},
        {"CODE", "4294967338", codes},
        {"CODE", "-5", codes},
        {"CODE", "99999999999999999999", codes},
        {"PRICE", "1e15", amounts},
        {"AMOUNT", "1e308", amounts},
        {"PRICE", "123456789012345678901234.56789", amounts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value);
        const QString column = QString::fromLatin1(c.column);
        const QString value = QString::fromLatin1(c.value);
        // The refusal text shared by both forms, for example "\"40000\" вне допустимых пределов
        // (от 0 до 255)".
        const QString refused = QStringLiteral("\"%1\" вне допустимых пределов %2").arg(value, c.range);

        // CSV: the lines before stay stored, nothing after.
        QStringList bad = Line(2).split(u';');
        const QStringList csvColumns = {"SERIAL", "CODE", "NAME", "PRICE", "AMOUNT", "NUMDEP", "AGROUP", "TAX", "FLAG"};
        const qsizetype index = csvColumns.indexOf(column);
        ASSERT_GE(index, 0);
        bad[index] = value;
        TArticleDb csvDb;
        Use(csvDb);
        const QString csvMessage =
            ImportFails<TAppError>(true, WriteFile("range.csv", CsvLines({Line(1), bad.join(u';'), Line(3)})));
        EXPECT_EQ(csvMessage, QStringLiteral("Строка 2, поле %1 (%2): ").arg(index + 1).arg(column) + refused +
                                  QStringLiteral(". Сохранено строк до неё: 1; строка 2 и следующие не загружены."));
        EXPECT_EQ(Codes(csvDb), QList<qlonglong>{1});

        // XML: the whole file is refused.
        TArticleDb xmlDb;
        Use(xmlDb);
        // When the column under test is CODE, no second CODE attribute is added, so the element
        // never names CODE twice.
        const QByteArray attribute = column == QLatin1String("CODE") ? QByteArray() : "CODE=\"3\" ";
        const QByteArray xml = "<ARTICLES><Art CODE=\"1\" NAME=\"a\"/><Art CODE=\"2\" NAME=\"b\"/><Art " + attribute +
                               c.column + "=\"" + c.value + "\"/></ARTICLES>";
        const QString xmlMessage = ImportFails<TAppError>(false, WriteFile("range.xml", xml));
        EXPECT_EQ(xmlMessage, QStringLiteral("Элемент 3 файла XML, атрибут %1: ").arg(column) + refused);
        // The XML file has no declaration, and the database stays empty even though elements 1 and
        // 2 were valid.
        EXPECT_EQ(xmlDb.Count(), 0);
    }

    // Columns not in the CSV file are held to their own types.
    Use(FDb);
    const struct {
        const char* attribute;
        const char* value;
        const char* range;
    } xmlOnly[] = {{"LCODE", "5000000000", "(от -2147483648 до 2147483647)"},
                   {"AC0", "40000", "(от -32768 до 32767)"},
                   {"OPERATION", "-32769", "(от -32768 до 32767)"},
                   {"RESULT", "2147483648", "(от -2147483648 до 2147483647)"}};
    // LCODE, AC0, OPERATION and RESULT appear only in the XML form. Each is checked against the
    // range of its own type, and the failing element leaves nothing stored.
    for (const auto& c : xmlOnly) {
        SCOPED_TRACE(c.attribute);
        const QByteArray xml =
            QByteArray("<ARTICLES><Art CODE=\"1\" ") + c.attribute + "=\"" + c.value + "\"/></ARTICLES>";
        EXPECT_EQ(ImportFails<TAppError>(false, WriteFile("range.xml", xml)),
                  QStringLiteral("Элемент 1 файла XML, атрибут %1: \"%2\" вне допустимых пределов %3")
                      .arg(QString::fromLatin1(c.attribute), QString::fromLatin1(c.value), QString::fromUtf8(c.range)));
        EXPECT_EQ(FDb.Count(), 0);
    }

    // The edges themselves are stored as they stand, the largest code unsigned.
    FStatuses.clear();
    // The first line holds each largest accepted value: code 4294967295, price 922337203685476,
    // NUMDEP, TAX and FLAG 255. The second line holds all zeros. Both lines must be stored without
    // error.
    ASSERT_TRUE(FService.ReadArticlesFromCSV(
        WriteFile("edges.csv", CsvLines({QStringLiteral("0;4294967295;a;922337203685476;-5.5;255;0;255;255;;;;"),
                                         QStringLiteral("0;0;b;0;0;0;0;0;0;;;;")}))));
    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), 2);
    // Rows come in code order, so row 1 is code 4294967295, read back without sign loss.
    EXPECT_EQ(rows[1][1].toLongLong(), 4294967295LL);
    EXPECT_EQ(rows[1][3].toDouble(), 922337203685476.0);
    EXPECT_EQ(rows[1][5].toInt(), 255);
}

// Each case puts one bad line between two good lines. The full message must match: line, field
// number and column, what was found and at which 1-based position in the value, then which lines
// were kept.
TEST_F(ArticleFilesTest, HostileCsvLinesAreRefusedNamingLineFieldAndWhatWasKept) {
    const QString kept = QStringLiteral(". Сохранено строк до неё: 1; строка 2 и следующие не загружены.");
    const QString control = QStringLiteral(": управляющие символы в значениях недопустимы");
    const QByteArray good = win1251::Encode(Line(1) + QStringLiteral("\r\n"));
    const QByteArray after = win1251::Encode(Line(3) + QStringLiteral("\r\n"));
    const auto windows = [&](const QString& line) { return good + win1251::Encode(line + "\r\n") + after; };
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
        QList<qlonglong> stored;
    } cases[] = {
        {"NUL inside the code",
         good +
             QByteArray("0;55\0"
                        "00;NulCode;9.99;1;1;0;1;0;;;;\r\n",
                        36) +
             after,
         "Строка 2, поле 2 (CODE): нулевой байт (код 00) в позиции 3" + control + kept,
         {1}},
        {"NUL inside the price",
         good +
             QByteArray("0;2;a;9\0"
                        ".99;1;1;0;1;0;;;;\r\n",
                        27) +
             after,
         "Строка 2, поле 4 (PRICE): нулевой байт (код 00) в позиции 2" + control + kept,
         {1}},
        {"TAB in the name",
         windows(Line(2, "a\tb")),
         "Строка 2, поле 3 (NAME): табуляция (код 09) в позиции 2" + control + kept,
         {1}},
        {"quoted line break in the name",
         windows(Line(2, "\"a\r\nb\"")),
         "Строка 2, поле 3 (NAME): перевод строки (код 0D) в позиции 2" + control + kept,
         {1}},
        {"control character in a barcode",
         windows("0;2;a;1;1;1;0;1;0;12\x01"
                 "3;;;"),
         "Строка 2, поле 10 (BARCODE): управляющий символ (код 01) в позиции 3" + control + kept,
         {1}},
        {"separators only", windows(";;;;;;;;;;;;"), "Строка 2, поле 2 (CODE): код артикула не указан" + kept, {1}},
        {"blank code",
         windows("0;  ;a;1;1;1;0;1;0;;;;"),
         "Строка 2, поле 2 (CODE): код артикула не указан" + kept,
         {1}},
        {"code with letters after it",
         windows("0;55x;a;1;1;1;0;1;0;;;;"),
         "Строка 2, поле 2 (CODE): \"55x\" не является числом" + kept,
         {1}},
        {"price with letters after it",
         windows("0;2;a;1.5x;1;1;0;1;0;;;;"),
         "Строка 2, поле 4 (PRICE): \"1.5x\" не является числом" + kept,
         {1}},
        {"price of two points",
         windows("0;2;a;1.5.0;1;1;0;1;0;;;;"),
         "Строка 2, поле 4 (PRICE): \"1.5.0\" не является числом" + kept,
         {1}},
        {"barcode of 14 characters",
         windows("0;2;a;1;1;1;0;1;0;12345678901234;;;"),
         "Строка 2, поле 10 (BARCODE): текст длиннее 13 символов (14)" + kept,
         {1}},
        {"serial of 11 characters",
         windows("ABCDEFGHIJK;2;a;1;1;1;0;1;0;;;;"),
         "Строка 2, поле 1 (SERIAL): текст длиннее 10 символов (11)" + kept,
         {1}},
        {"refused at the first line",
         QByteArray(";;;;;;;;;;;;\r\n") + after,
         "Строка 1, поле 2 (CODE): код артикула не указан. Ничего не сохранено.",
         {}},
        {"a UTF-8 line in a Windows-1251 file",
         good + (Line(2, "Ёжик") + "\r\n").toUtf8() + win1251::Encode(Line(3, "Ёжик") + "\r\n"),
         "Строка 2 записана в кодировке UTF-8, а файл прочитан в кодировке Windows-1251; сохраните файл в одной "
         "кодировке" +
             kept,
         {1}},
        {"a Windows-1251 line in a UTF-8 file",
         "\xEF\xBB\xBF" + (Line(1, "Ёж") + "\r\n").toUtf8() + win1251::Encode(Line(2, "Ёж") + "\r\n"),
         "Строка 2 не является текстом UTF-8, а файл прочитан в кодировке UTF-8; сохраните файл в одной кодировке" +
             kept,
         {1}},
        {"a line longer than any article line",
         good + QByteArray(70000, 'x') + "\r\n" + after,
         "Строка 2 длиннее 65536 байт: в файле артикулов таких строк не бывает, файл не загружен",
         {}},
        {"a long quoted line break run",
         good + "0;2;\"" + QByteArray(70000, '\n') + "\";\r\n",
         "Строка 2 длиннее 65536 байт: в файле артикулов таких строк не бывает, файл не загружен",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArticleDb db;
        Use(db);
        const QString message = ImportFails<TAppError>(true, WriteFile("hostile.csv", c.bytes));
        EXPECT_TRUE(message == c.message) << message.toStdString() << "\n" << c.message.toStdString();
        // Bad bytes are named by their code, so the message itself never holds a NUL.
        EXPECT_FALSE(message.contains(QChar(0)));
        EXPECT_EQ(Codes(db), c.stored);
    }
}

// "|" is taken as part of a value. The other cases cover files with no line ending and files that
// are not regular files.
TEST_F(ArticleFilesTest, ValuesWithBarsAndFilesWithoutLineBreaksStayWhatTheyAre) {
    // "|" is a character of the name and the barcode, not a separator.
    ASSERT_TRUE(
        FService.ReadArticlesFromCSV(WriteFile("bars.csv", CsvLines({"0;77;Evil|77;1;1;1;0;1;0;1|2|3|4|5;;;"}))));
    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Evil|77"));
    EXPECT_EQ(rows[0][14].toString(), QStringLiteral("1|2|3|4|5"));

    // A file that never ends a line is refused after its first 64 KiB, not read to its end; a device
    // that never ends is no file to import at all.
    EXPECT_EQ(ImportFails<TAppError>(true, WriteFile("zeros.csv", QByteArray(1 << 20, '\0'))),
              QStringLiteral("Строка 1 длиннее 65536 байт: в файле артикулов таких строк не бывает, файл не загружен"));
    // A device path is refused as not a regular file; this expects a system where /dev/zero
    // exists.
    EXPECT_EQ(ImportFails<TAppError>(true, QStringLiteral("/dev/zero")),
              QStringLiteral("Не обычный файл: /dev/zero (устройство)"));

    // A UTF-16 file without its mark is read byte by byte: the message names the NUL, whole.
    QByteArray utf16;
    // Each character is followed by a 0 byte, so the byte after the first "0" is a NUL at position
    // 2 of SERIAL.
    for (const QChar c : Line(9))
        utf16.append(static_cast<char>(c.unicode())).append('\0');
    const QString message = ImportFails<TAppError>(true, WriteFile("utf16.csv", utf16));
    EXPECT_EQ(message, QStringLiteral("Строка 1, поле 1 (SERIAL): нулевой байт (код 00) в позиции 2: управляющие "
                                      "символы в значениях недопустимы. Ничего не сохранено."));
    // Only code 77 from the start of this test remains.
    EXPECT_EQ(FDb.Count(), 1);
}

// Only the file's own columns are set. An element must give a usable CODE, and the whole XML file
// is refused when one element is bad.
TEST_F(ArticleFilesTest, XmlImportSetsOnlyTheFilesColumnsAndNeedsACode) {
    // The key is the database's own: a file naming it, or anything else no column of the file,
    // is passed over and counted, and later imports of new articles still find free keys.
    const QByteArray xml = "<ARTICLES><Art ID=\"1\" CODE=\"10\" NAME=\"a\" colour=\"red\"/>"
                           "<Art ID=\"2\" CODE=\"11\" NAME=\"b\"/><Art id=\"3\" CODE=\"12\" NAME=\"c|d\"/></ARTICLES>";
    ASSERT_TRUE(FService.ReadArticlesFromXML(WriteFile("ids.xml", xml)));
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral(
                                   "Атрибутов, которые не являются столбцами файла артикулов, пропущено: 4 (первый из "
                                   "них: ID).")});
    QStringList lines;
    for (int code = 1; code <= 12; ++code)
        lines.append(Line(100 + code));
    // Twelve new codes, 101 to 112, added after rows whose file named IDs 1 to 3, must all be
    // stored, for 15 rows in total.
    ASSERT_TRUE(FService.ReadArticlesFromCSV(WriteFile("new.csv", CsvLines(lines))));
    EXPECT_EQ(FDb.Count(), 15);
    // In code order, 10, 11, 12 come first, so row 2 is code 12 with its "|" kept.
    EXPECT_EQ(FDb.Rows()[2][2].toString(), QStringLiteral("c|d"));

    TArticleDb db;
    Use(db);
    // Every case starts with a valid element for code 1, so an empty database afterwards shows the
    // whole file was refused.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<ARTICLES><Art CODE=\"1\" NAME=\"a\"/>";
    const struct {
        const char* name;
        QByteArray xml;
        QString message;
    } cases[] = {
        {"empty code", head + "<Art CODE=\"\" NAME=\"b\"/></ARTICLES>",
         "Элемент 2 файла XML, атрибут CODE: код артикула не указан"},
        {"blank code", head + "<Art CODE=\"  \" NAME=\"b\"/></ARTICLES>",
         "Элемент 2 файла XML, атрибут CODE: код артикула не указан"},
        {"no code", head + "<Art NAME=\"b\" PRICE=\"1\"/></ARTICLES>",
         "Элемент 2 файла XML: нет атрибута CODE, код артикула не указан"},
        {"code with a NUL reference", head + "<Art CODE=\"5&#0;5\"/></ARTICLES>", QString()},
        {"TAB in the name", head + "<Art CODE=\"2\" NAME=\"a&#9;b\"/></ARTICLES>",
         "Элемент 2 файла XML, атрибут NAME: табуляция (код 09) в позиции 2: управляющие символы в значениях "
         "недопустимы"},
        {"a column twice", head + "<Art CODE=\"2\" name=\"x\" NAME=\"y\"/></ARTICLES>",
         "Элемент 2 файла XML: столбец NAME назван дважды"},
        {"cut short", head + "<Art CODE=\"2\"", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = ImportFails<TAppError>(false, WriteFile("bad.xml", c.xml));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(db.Count(), 0);
    }
}

// Parser errors are reported in Russian, with the line and column where the parser stopped, after
// the text "файл повреждён, строка".
TEST_F(ArticleFilesTest, XmlParseErrorsAreInRussianWithLineAndColumn) {
    const struct {
        const char* name;
        QByteArray xml;
        QString reason;
    } cases[] = {
        {"cut short", "<ARTICLES>\n<Art CODE=\"1\"/>\n",
         "строка 3, столбец 0: документ обрывается, не закрыв всех элементов"},
        {"tags crossed", "<ARTICLES>\n<Art CODE=\"1\"></ARTICLE></ARTICLES>",
         "строка 2, столбец 24: закрывающий тег не соответствует открывающему"},
        {"attribute twice", "<ARTICLES><Art CODE=\"1\" CODE=\"2\"/></ARTICLES>", "атрибут 'CODE' указан дважды"},
        {"undeclared entity", "<ARTICLES><Art CODE=\"&x;\"/></ARTICLES>", "сущность 'x' не объявлена"},
        {"text after the end", "<ARTICLES/><more/>", "лишний текст после конца документа"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = ImportFails<TAppError>(false, WriteFile("bad.xml", c.xml));
        // Some reasons carry no position, so only the reason is matched, and the common prefix is
        // checked separately.
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral(": файл повреждён, строка "))) << message.toStdString();
    }
}
