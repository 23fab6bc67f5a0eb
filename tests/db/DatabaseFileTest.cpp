// Creating a new database file with the schema, and taking over a file of the old program.
#include "DatabaseFile.h"
#include "DbTestSupport.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads a table's column names from the Firebird system tables in their stored order; each is
// trimmed, since the names come padded with spaces.
QStringList ColumnsOf(TMyDB& db, const QString& table) {
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select RDB$FIELD_NAME as N from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? "
                                "order by RDB$FIELD_POSITION"),
                 {table});
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("N")).AsString().trimmed();
    return names;
}

// The article name's bytes as the file stores them, read by isql without any conversion.
QByteArray RawName(const QString& path) {
    QByteArray out;
    // SET LIST ON prints each value on a line of its own, and the angle brackets mark where the
    // name starts and ends, keeping any spaces inside it.
    RunIsql("CONNECT '" + path.toUtf8() +
                "' USER 'SYSDBA';\nSET LIST ON;\nSELECT '<' || NAME || '>' AS V FROM ARTICLES;\n",
            out);
    const int from = out.indexOf('<'), to = out.lastIndexOf('>');
    // The bytes between the first '<' and the last '>'; for output holding "V <abc>" that is
    // "abc", and empty when the markers are missing or out of order.
    return from < 0 || to < from ? QByteArray() : out.mid(from + 1, to - from - 1);
}

} // namespace

TEST_F(DbTest, NewFileHoldsTheTablesInTheirColumnOrder) {
    auto db = Connect();
    // The columns are compared as one comma-joined list, so both the names and their order must
    // match exactly.
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("ARTICLES")).join(QLatin1Char(',')),
              QStringLiteral("ID,SERIAL,CODE,NAME,PRICE,AMOUNT,NUMDEP,AGROUP,TAX,FLAG,AC0,OPERATION,RESULT,LCODE,"
                             "LAMOUNT,BARCODE,BARCODE2,BARCODE3,BARCODE4"));
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("JOURNAL")).join(QLatin1Char(',')),
              QStringLiteral("ID,SERIAL,SDATE,RECNUM,TRANSSTRING,TRANSSQ,DOCNUM"));
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("JOURNALTEXT")).join(QLatin1Char(',')),
              QStringLiteral("SERIAL,SDATE,STRNUM,TRANSSTRING,DOCNUM,CHECKTYPE"));
    // The row identities are unique: a plain insert of a second identical row is refused.
    TMyQuery q(db.get());
    const QString ins =
        QStringLiteral("insert into JOURNALTEXT (SERIAL, SDATE, STRNUM, DOCNUM) values ('A', '01.02.2024', 1, 1)");
    q.ExecuteSQL(ins);
    EXPECT_THROW(q.ExecuteSQL(ins), EDatabaseError);
    // JOURNAL keys ascend in storing order.
    for (int i = 0; i < 3; ++i)
        q.ExecuteSQL(QStringLiteral("insert into JOURNAL (SERIAL, RECNUM, DOCNUM) values ('A', ?, 1)"), {i});
    // The row with the highest ID carries RECNUM 2, the last one stored, which holds only if IDs
    // are handed out in rising order.
    q.ExecuteSQL(QStringLiteral("select RECNUM from JOURNAL where ID = (select max(ID) from JOURNAL)"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("RECNUM")).AsInteger(), 2);
}

TEST_F(DbTest, CreationRefusesAnExistingFileOrAMissingFolder) {
    // The fixture's own database file already exists at Path(), so creating over it is refused.
    EXPECT_THROW(CreateDatabaseFile(Path()), EDatabaseError);
    const QString nowhere = FDir.filePath(QStringLiteral("missing/TvDB.FDB"));
    // A path in a folder that does not exist must fail with a message naming that path, and the
    // folder must not be made along the way.
    try {
        CreateDatabaseFile(nowhere);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(nowhere)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("missing"))));
    const QString fresh = FDir.filePath(QStringLiteral("fresh.fdb"));
    // The first preparation creates the file and the second finds and opens it.
    EXPECT_EQ(PrepareDatabaseFile(fresh), TDatabaseFileAction::dfCreated);
    EXPECT_EQ(PrepareDatabaseFile(fresh), TDatabaseFileAction::dfOpened);
}

TEST_F(DbTest, FileOfTheOldProgramIsConvertedAndTheOriginalKept) {
    // The old file is built by isql with character set NONE, so its text columns hold the raw
    // Windows-1251 bytes of each string.
    const QString old = FDir.filePath(QStringLiteral("old/TvDB.FDB"));
    QDir(FDir.path()).mkpath(QStringLiteral("old"));
    const QString name = QStringLiteral("Молоко 'Ферма' ёЁ №1");
    const QString serial = QStringLiteral("ПН00000001");
    QByteArray script =
        "CREATE DATABASE '" + old.toUtf8() + "' USER 'SYSDBA' PASSWORD 'x' DEFAULT CHARACTER SET NONE;\n";
    script +=
        "CREATE TABLE ARTICLES (ID INTEGER NOT NULL PRIMARY KEY, SERIAL VARCHAR(10), CODE BIGINT, NAME VARCHAR(30), "
        "PRICE DOUBLE PRECISION, AMOUNT DOUBLE PRECISION, NUMDEP SMALLINT, AGROUP SMALLINT, TAX SMALLINT, "
        "FLAG SMALLINT, AC0 SMALLINT, OPERATION SMALLINT, RESULT INTEGER, LCODE INTEGER, LAMOUNT DOUBLE PRECISION, "
        "BARCODE VARCHAR(13), BARCODE2 VARCHAR(13), BARCODE3 VARCHAR(13), BARCODE4 VARCHAR(13));\n";
    script += "CREATE TABLE JOURNAL (ID INTEGER NOT NULL PRIMARY KEY, SERIAL CHAR(10), SDATE DATE, RECNUM INTEGER, "
              "TRANSSTRING VARCHAR(250), TRANSSQ INTEGER, DOCNUM INTEGER);\n";
    script += "CREATE TABLE JOURNALTEXT (ID INTEGER, SERIAL VARCHAR(10), SDATE DATE, STRNUM INTEGER, "
              "TRANSSTRING VARCHAR(250), DOCNUM INTEGER, CHECKTYPE INTEGER);\n";
    QByteArray quotedName = win1251::Encode(name);
    // Quotes are doubled after encoding, so the apostrophes in the name survive inside the SQL
    // literal.
    quotedName.replace('\'', "''");
    script += "INSERT INTO ARTICLES (ID, SERIAL, CODE, NAME, PRICE) VALUES (17, '" + win1251::Encode(serial) +
              "', 5, '" + quotedName + "', 12.5);\n";
    script += "INSERT INTO JOURNAL (ID, SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) VALUES (40, '" +
              win1251::Encode(serial) + "', '15.03.2024', 0, 'ABCD', -1, 7);\n";
    script += "INSERT INTO JOURNALTEXT (SERIAL, SDATE, STRNUM, TRANSSTRING, DOCNUM, CHECKTYPE) VALUES ('" +
              win1251::Encode(serial) + "', '15.03.2024', 1, '" + win1251::Encode(QStringLiteral("ИТОГО  12.50")) +
              "', 7, 0);\nCOMMIT;\n";
    QByteArray output;
    // isql must succeed and the stored name must be exactly its Windows-1251 bytes before the
    // conversion itself is tested.
    ASSERT_EQ(RunIsql(script, output), 0) << output.toStdString();
    const QByteArray rawName = RawName(old);
    ASSERT_EQ(rawName, win1251::Encode(name));

    EXPECT_TRUE(IsLegacyDatabase(old));
    // The legacy file is refused when opened directly, before any conversion.
    EXPECT_THROW(TMyDB(QString(), old, QString(), QString()), EDatabaseError); // would garble the text
    EXPECT_EQ(PrepareDatabaseFile(old), TDatabaseFileAction::dfConverted);
    // Conversion renames the original by putting win1251 before its extension and writes the
    // converted file under the old name.
    const QString backup = FDir.filePath(QStringLiteral("old/TvDB.win1251.FDB"));
    // The original keeps its single-byte text under its new name.
    EXPECT_TRUE(IsLegacyDatabase(backup));
    EXPECT_EQ(RawName(backup), rawName);
    // The old path itself now holds a file that is no longer legacy.
    EXPECT_FALSE(IsLegacyDatabase(old));

    // The converted file opens normally and yields the same Unicode text, serial, ID and price as
    // were stored.
    TMyDB db(QString(), old, QString(), QString());
    TMyTable t(&db, QStringLiteral("ARTICLES"));
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1u);
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME")).AsString(), name);
    EXPECT_EQ(t.FieldByName(QStringLiteral("SERIAL")).AsString(), serial);
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 17);
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE")).AsFloat(), 12.5);
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select SERIAL, DOCNUM from JOURNAL where SERIAL = ?"), {serial});
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("DOCNUM")).AsInteger(), 7);
    q.ExecuteSQL(QStringLiteral("select TRANSSTRING from JOURNALTEXT"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("TRANSSTRING")).AsString(), QStringLiteral("ИТОГО  12.50"));
    // New keys continue after the copied ones.
    q.ExecuteSQL(QStringLiteral("insert into ARTICLES (CODE) values (6)"));
    q.ExecuteSQL(QStringLiteral("select ID from ARTICLES where CODE = 6"));
    // With ID 17 copied, the next ID handed out is 18.
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 18);
}

// Dropping ARTICLES_REGISTER makes the fixture's file look like one from before that table
// existed.
TEST_F(DbTest, AFileOfAnEarlierVersionGainsTheRegisterCopyAndKeepsItsRows) {
    {
        auto db = Connect();
        TMyQuery q(db.get());
        q.ExecuteSQL(QStringLiteral("insert into ARTICLES (CODE, NAME) values (5, 'Хлеб')"));
        q.ExecuteSQL(QStringLiteral("drop table ARTICLES_REGISTER"));
        // Closing the query and leaving the block ends this connection before UpgradeDatabaseFile
        // works on the file.
        q.Close();
    }
    // The upgrade returns what it added; here that is the one dropped table.
    EXPECT_EQ(UpgradeDatabaseFile(Path()), QStringList{QStringLiteral("ARTICLES_REGISTER")});
    // After the upgrade, preparing the file just opens it.
    EXPECT_EQ(PrepareDatabaseFile(Path()), TDatabaseFileAction::dfOpened);
    EXPECT_TRUE(UpgradeDatabaseFile(Path()).isEmpty()) << "a current file is left as it is";
    auto db = Connect();
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("ARTICLES_REGISTER")).join(QLatin1Char(',')),
              QStringLiteral("SERIAL,CODE,NAME,PRICE,AMOUNT,NUMDEP,AGROUP,TAX,FLAG,BARCODE,BARCODE2,BARCODE3,"
                             "BARCODE4,STORED"));
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select NAME from ARTICLES where CODE = 5"));
    // The row stored before the upgrade is still there.
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Хлеб"));
    // One copy per register and code.
    const QString ins = QStringLiteral("insert into ARTICLES_REGISTER (SERIAL, CODE) values ('A', 1)");
    q.ExecuteSQL(ins);
    EXPECT_THROW(q.ExecuteSQL(ins), EDatabaseError);
}

TEST_F(DbTest, AFileOfAnEarlierVersionGainsTheJournalsDayRecordsAndIndexes) {
    {
        auto db = Connect();
        TMyQuery q(db.get());
        // Two tables and two indexes are dropped, but only the tables appear in the upgrade's
        // list; the indexes are made again without being listed.
        q.ExecuteSQL(QStringLiteral("drop table JOURNAL_DAYS"));
        q.ExecuteSQL(QStringLiteral("drop table JOURNAL_MISMATCHES"));
        q.ExecuteSQL(QStringLiteral("drop index IX_JOURNAL_HEAD"));
        q.ExecuteSQL(QStringLiteral("drop index IX_JOURNALTEXT_HEAD"));
        q.Close();
    }
    EXPECT_EQ(UpgradeDatabaseFile(Path()),
              (QStringList{QStringLiteral("JOURNAL_DAYS"), QStringLiteral("JOURNAL_MISMATCHES")}));
    // A second upgrade finds nothing missing.
    EXPECT_TRUE(UpgradeDatabaseFile(Path()).isEmpty());
    auto db = Connect();
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("JOURNAL_DAYS")).join(QLatin1Char(',')),
              QStringLiteral("SERIAL,SDATE,TEXTS,COMPLETE,LASTDOC,BROKENDOC,CHECKED,STORED"));
    EXPECT_EQ(ColumnsOf(*db, QStringLiteral("JOURNAL_MISMATCHES")).join(QLatin1Char(',')),
              QStringLiteral("SERIAL,SDATE,DOCNUM,REBUILT,RECORDED"));
    // The headers' indexes are made again.
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select count(*) as N from RDB$INDICES where RDB$INDEX_NAME in "
                                "('IX_JOURNAL_HEAD', 'IX_JOURNALTEXT_HEAD')"));
    // Both index names must be present in the system table.
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInt64(), 2);
    // One record per register, day and table.
    const QString ins = QStringLiteral("insert into JOURNAL_DAYS (SERIAL, SDATE, TEXTS, COMPLETE, CHECKED) "
                                       "values ('A', '2024-03-05', 0, 1, 0)");
    q.ExecuteSQL(ins);
    EXPECT_THROW(q.ExecuteSQL(ins), EDatabaseError);
}

// A file of an earlier version gains the tables of the owner's deletions and of what is known of
// each register's table, and the trigger that notes a deletion; rows deleted then are noted, a
// clearing transaction's are not.
TEST_F(DbTest, AFileOfAnEarlierVersionGainsTheNotedDeletions) {
    {
        auto db = Connect();
        TMyQuery q(db.get());
        // The trigger and both tables are dropped, then three rows are stored with no trigger in
        // place: one with a register serial, two without.
        q.ExecuteSQL(QStringLiteral("drop trigger ARTICLES_AUD"));
        q.ExecuteSQL(QStringLiteral("drop table ARTICLES_DELETED"));
        q.ExecuteSQL(QStringLiteral("drop table ARTICLES_REGISTER_STATE"));
        q.ExecuteSQL(QStringLiteral("insert into ARTICLES (SERIAL, CODE, NAME) values ('ТЗ00000001', 5, 'Хлеб')"));
        q.ExecuteSQL(QStringLiteral("insert into ARTICLES (CODE, NAME) values (6, 'Соль')"));
        q.ExecuteSQL(QStringLiteral("insert into ARTICLES (CODE, NAME) values (7, 'Чай')"));
        q.Close();
    }
    // The upgrade lists the two tables first and the trigger last.
    EXPECT_EQ(UpgradeDatabaseFile(Path()),
              (QStringList{"ARTICLES_DELETED", "ARTICLES_REGISTER_STATE", "ARTICLES_AUD"}));
    EXPECT_TRUE(UpgradeDatabaseFile(Path()).isEmpty()) << "a current file is left as it is";
    auto db = Connect();
    TMyQuery q(db.get());
    // Two rows are deleted and one gets a new code.
    q.ExecuteSQL(QStringLiteral("delete from ARTICLES where CODE in (5, 6)"));
    q.ExecuteSQL(QStringLiteral("update ARTICLES set CODE = 70 where CODE = 7"));
    q.ExecuteSQL(QStringLiteral("select SERIAL || ':' || CODE as K from ARTICLES_DELETED order by CODE"));
    QStringList noted;
    for (; !q.Eof(); q.Next())
        noted << q.FieldByName(QStringLiteral("K")).AsString();
    // Both deletions are noted, and so is the code change: 7 shows up as deleted under its old
    // code; rows without a serial have nothing before the colon.
    EXPECT_EQ(noted, (QStringList{"ТЗ00000001:5", ":6", ":7"}));
}
