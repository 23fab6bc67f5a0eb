// Files of the old program that repeat a row identity (the old program kept no such index): every
// row comes over as it is, and the program works with the file afterwards.
#include "DatabaseFile.h"
#include "DbTestSupport.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "Win1251.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Name holds Cyrillic text; Insert encodes it to bytes.
struct TArticleRow {
    int Id;
    const char* Serial; // nullptr: null
    qint64 Code;
    QString Name;
};

// The statement is built as literal SQL, so neither Serial nor Name may contain a single quote.
// The name goes in as Windows-1251 bytes, which character set NONE stores unchanged.
QByteArray Insert(const TArticleRow& R) {
    const QByteArray serial = R.Serial ? "'" + QByteArray(R.Serial) + "'" : QByteArray("NULL");
    return "INSERT INTO ARTICLES (ID, SERIAL, CODE, NAME) VALUES (" + QByteArray::number(R.Id) + ", " + serial + ", " +
           QByteArray::number(R.Code) + ", '" + win1251::Encode(R.Name) + "');\n";
}

// Rows are read in ID order, so the list lines up with the rows array and later inserts come last.
QList<QPair<qint64, QString>> CodesAndNames(TMyDB& Db) {
    TMyQuery q(&Db);
    q.ExecuteSQL(QStringLiteral("select CODE, NAME from ARTICLES order by ID"));
    QList<QPair<qint64, QString>> out;
    for (; !q.Eof(); q.Next())
        out.append({q.FieldByName(QStringLiteral("CODE")).AsInt64(), q.FieldByName(QStringLiteral("NAME")).AsString()});
    return out;
}

} // namespace

TEST_F(DbTest, RepeatedArticleCodesAreKeptAndTheFileWorks) {
    const QString old = FDir.filePath(QStringLiteral("old/TvDB.FDB"));
    QDir(FDir.path()).mkpath(QStringLiteral("old"));
    // The repeated (SERIAL, CODE) groups are (null, 5) twice and (TZ01, 7) three times. (TZ02, 7)
    // and (null, 9) occur once, so the notes list only two ARTICLES groups.
    const TArticleRow rows[] = {
        {1, nullptr, 5, QStringLiteral("Хлеб")},    {2, nullptr, 5, QStringLiteral("Хлеб белый")},
        {3, "TZ01", 7, QStringLiteral("Молоко")},   {4, "TZ01", 7, QStringLiteral("Молоко 2")},
        {5, "TZ01", 7, QStringLiteral("Молоко 3")}, {6, "TZ02", 7, QStringLiteral("Кефир")},
        {7, nullptr, 9, QStringLiteral("Сыр")},
    };
    QByteArray script = LegacyDatabaseScript(old);
    for (const TArticleRow& r : rows)
        script += Insert(r);
    // The journal may repeat its rows as well.
    for (int id : {40, 41})
        script += "INSERT INTO JOURNAL (ID, SERIAL, SDATE, RECNUM, TRANSSTRING, DOCNUM) VALUES (" +
                  QByteArray::number(id) + ", 'TZ01', '15.03.2024', 1, 'AB', 7);\n";
    script += "COMMIT;\n";
    QByteArray output;
    ASSERT_EQ(RunIsql(script, output), 0) << output.toStdString();

    // Opened as it is, the file names the command that converts it where it lies.
    try {
        TMyDB refused(QString(), old, QString(), QString());
        ADD_FAILURE() << "an old file was opened";
    } catch (const EDatabaseError& e) {
        // The refusal must end with the command line that converts the file, with the path in
        // double quotes.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("talvora-zevo-cli convert-database \"%1\"").arg(old)))
            << e.what();
    }

    QStringList notes;
    // PrepareDatabaseFile converts the file in place and adds one note per table and per repeated
    // group.
    EXPECT_EQ(PrepareDatabaseFile(old, {}, &notes), TDatabaseFileAction::dfConverted);
    EXPECT_EQ(
        notes,
        (QStringList{QStringLiteral("В таблице ARTICLES базы данных \"%1\" повторяются строки (SERIAL, CODE): "
                                    "перенесены как есть, индекс UQ_ARTICLES_SERIAL_CODE сделан неуникальным")
                         .arg(old),
                     QStringLiteral("  ARTICLES: SERIAL, CODE = <пусто>, 5: строк 2"),
                     QStringLiteral("  ARTICLES: SERIAL, CODE = TZ01, 7: строк 3"),
                     QStringLiteral("В таблице JOURNAL базы данных \"%1\" повторяются строки (SERIAL, SDATE, "
                                    "RECNUM, DOCNUM): перенесены как есть, индекс UQ_JOURNAL_ROW сделан "
                                    "неуникальным")
                         .arg(old),
                     QStringLiteral("  JOURNAL: SERIAL, SDATE, RECNUM, DOCNUM = TZ01, 2024-03-15, 1, 7: строк 2")}));

    // Every row as it was, codes unchanged: they are the register's article numbers.
    TMyDB db(QString(), old, QString(), QString());
    QList<QPair<qint64, QString>> expected;
    for (const TArticleRow& r : rows)
        expected.append({r.Code, r.Name});
    EXPECT_EQ(CodesAndNames(db), expected);

    // The rows stay editable one by one, and updating an article by its code reaches every row
    // that holds the code.
    TMyQuery q(&db);
    // The update by ID changes only row 2, not its twin with the same code.
    q.ExecuteSQL(QStringLiteral("update ARTICLES set NAME = ? where ID = ?"), {QStringLiteral("Батон"), 2});
    // UPDATE OR INSERT updates every matching row, so all three TZ01/7 rows (indices 2, 3, 4) get
    // the new name; the TZ02 row does not match.
    q.ExecuteSQL(QStringLiteral("UPDATE OR INSERT INTO Articles (SERIAL, CODE, NAME) Values (?, ?, ?) "
                                "MATCHING (SERIAL, CODE)"),
                 {QStringLiteral("TZ01"), 7, QStringLiteral("Молоко новое")});
    // No row has code 11, so a row is inserted; it is expected last in ID order.
    q.ExecuteSQL(QStringLiteral("UPDATE OR INSERT INTO Articles (CODE, NAME) Values (?, ?) MATCHING (CODE)"),
                 {11, QStringLiteral("Новый")});
    expected[1].second = QStringLiteral("Батон");
    for (int i : {2, 3, 4})
        expected[i].second = QStringLiteral("Молоко новое");
    expected.append({11, QStringLiteral("Новый")});
    EXPECT_EQ(CodesAndNames(db), expected);
}

TEST_F(DbTest, OldFileIsConvertedWithTheSharedEngineOnceNobodyElseHasItOpen) {
    ASSERT_FALSE(SharedEngineRoot().isEmpty());
    const QString old = FDir.filePath(QStringLiteral("old/TvDB.FDB"));
    QDir(FDir.path()).mkpath(QStringLiteral("old"));
    QByteArray script = LegacyDatabaseScript(old);
    QList<QPair<qint64, QString>> expected;
    for (int i = 1; i <= 300; ++i) {
        const TArticleRow row{i, "TZ01", 1000 + i, QStringLiteral("Товар №%1 ёЁ").arg(i)};
        script += Insert(row);
        expected.append({row.Code, row.Name});
    }
    // RECNUM runs 1 to 200 and DOCNUM is i / 10, that is 0 to 20.
    for (int i = 1; i <= 200; ++i)
        script += "INSERT INTO JOURNAL (ID, SERIAL, SDATE, RECNUM, TRANSSTRING, DOCNUM) VALUES (" +
                  QByteArray::number(i) + ", 'TZ01', '15.03.2024', " + QByteArray::number(i) + ", 'AB', " +
                  QByteArray::number(i / 10) + ");\n";
    script += "COMMIT;\n";
    QByteArray output;
    ASSERT_EQ(RunIsql(script, output), 0) << output.toStdString();
    // The size is kept to check below that the refused conversion left the file untouched.
    const qint64 size = QFileInfo(old).size();

    {
        // Another process has the old file open: the file stays as it is, nothing is left beside it.
        TIsqlHolder holder;
        // The holder uses the shared engine settings by default, so isql keeps the file open
        // alongside this process.
        ASSERT_TRUE(holder.Start(old, QByteArray())) << holder.Output().toStdString();
        try {
            PrepareDatabaseFile(old);
            ADD_FAILURE() << "converted a file another process has open";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("открыт другой программой"))) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("файл оставлен без изменений"))) << e.what();
        }
        // Only the original file remains in the folder; the refused conversion left nothing beside
        // it.
        EXPECT_EQ(QDir(FDir.filePath(QStringLiteral("old"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("TvDB.FDB")});
        EXPECT_EQ(QFileInfo(old).size(), size);
    }

    // The holder's scope has ended and isql has let go of the file, so the conversion now
    // succeeds.
    EXPECT_EQ(PrepareDatabaseFile(old), TDatabaseFileAction::dfConverted);
    TMyDB db(QString(), old, QString(), QString());
    EXPECT_EQ(CodesAndNames(db), expected);
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select count(*) as N, sum(RECNUM) as S from JOURNAL"));
    EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("N")), 200);
    // 200 * 201 / 2 = 20100 matches only if every RECNUM from 1 to 200 came across once.
    EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("S")), 200 * 201 / 2);
}
