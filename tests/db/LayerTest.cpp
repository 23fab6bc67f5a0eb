// The database layer on a real embedded database: connection, key generation, conditions,
// options, statements and transactions.
#include "DbTestSupport.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyQuery.h"
#include "TMyTable.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// MATCHING (SERIAL, CODE) makes a second store with the same pair update that row in place, so its
// ID is kept. MATCHING compares nulls as equal, so a null SERIAL matches a null SERIAL.
const QString kUpsert = QStringLiteral("UPDATE OR INSERT INTO Articles (SERIAL, CODE, NAME, PRICE, AMOUNT) VALUES (?, "
                                       "?, ?, ?, ?) MATCHING (SERIAL, CODE)");

void StoreArticle(TMyQuery& q, const QString& serial, qint64 code, const QString& name, double price = 1.5) {
    // AMOUNT is always 2.0. EXPECT rather than ASSERT lets a test continue after a failed store,
    // and 0 is ExecuteSQL's success result.
    EXPECT_EQ(q.ExecuteSQL(kUpsert, {serial, code, name, price, 2.0}), 0);
}

} // namespace

TEST_F(DbTest, ConnectionTakesDefaultLoginAndDescribesItself) {
    auto db = Connect();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->DBObject().userName(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(db->DBObject().password(), QStringLiteral("sqlpwd741"));
    EXPECT_TRUE(db->AutoCommit());
    // The description must begin with the class name, a bracketed upper-case hex number, then ": ,
    // " with nothing between the colon and the comma.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TMyDB: \\[[0-9A-F]+\\]: , ")).match(db->Description()).hasMatch());
    EXPECT_TRUE(db->Description().endsWith(Path()));
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select CURRENT_USER from RDB$DATABASE"));
    // The engine names the CURRENT_USER column USER, so the field is looked up by that name.
    EXPECT_EQ(q.FieldByName(QStringLiteral("USER")).AsString(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(q.Description().startsWith(QStringLiteral("TMyQuery: [")));
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    EXPECT_TRUE(t.Description().endsWith(QStringLiteral("]: ARTICLES")));
}

TEST_F(DbTest, GeneratorNameIsFormedOnlyWhenTheTableNameIsSet) {
    auto db = Connect();
    TMyTable t(db.get());
    EXPECT_TRUE(t.GeneratorName().isEmpty());
    t.SetTableName(QStringLiteral("articles"));
    // The name is built from the table name in upper case, even though it was set in lower case.
    EXPECT_EQ(t.GeneratorName(), QStringLiteral("GEN_ARTICLES_ID"));
    t.SetKeyFields(QStringLiteral("CODE"));
    // Changing the key fields leaves the generator name as it was.
    EXPECT_EQ(t.GeneratorName(), QStringLiteral("GEN_ARTICLES_ID"));
    EXPECT_EQ(t.KeyFields(), QStringLiteral("CODE"));
    const qint64 first = db->GetGeneratorValueSQL(t.GeneratorName());
    // Each call advances the generator by one, so the second call returns one more than the first.
    EXPECT_EQ(db->GetGeneratorValue(t.GeneratorName()), first + 1);
    EXPECT_THROW(db->GetGeneratorValueSQL(QStringLiteral("GEN_NONE")), EDatabaseError);
}

// One row of the key-mode table. IdRequired tells whether the view marks ID as a required field.
struct KeyModeCase {
    TGetGenIDMode Mode;
    bool KeyAfterInsert; // ID known as soon as the row is started
    bool KeyAfterPost;   // ID known in the view after posting
    bool IdRequired;
    const char* GeneratorMode; // option left on the view, empty: none
};

// Each mode overrides the "gmInsert" preset: igOnNewRecord keeps it and fills ID on Insert,
// igBeforePost switches it to "gmPost", and igNever removes it together with KeyGenerator.
TEST_F(DbTest, NewRowGetsItsKeyAsTheModeSays) {
    const KeyModeCase cases[] = {{igOnNewRecord, true, true, true, "gmInsert"},
                                 {igBeforePost, false, true, false, "gmPost"},
                                 {igNever, false, false, false, ""}};
    auto db = Connect();
    qint64 code = 0;
    for (const KeyModeCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        // Code goes 1, 2, 3 across the cases. Every row is named the same, so the filtered view
        // counts 1, 2, then 3 rows after each Post.
        ++code;
        TMyTable t(db.get(), QStringLiteral("ARTICLES"));
        // The preset is applied before SetKeyGenerateMode, so the expectations below show what the
        // mode leaves in place.
        SetSpecificOption(*t.TableObject(), QStringLiteral("GeneratorMode"), QStringLiteral("gmInsert"));
        t.SetKeyGenerateMode(c.Mode);
        t.UseFieldCondition(QStringLiteral("NAME"), QStringLiteral("Хлеб"));
        t.Open();
        EXPECT_EQ(t.TableObject()->SpecificOption(QStringLiteral("GeneratorMode")),
                  QString::fromLatin1(c.GeneratorMode));
        EXPECT_EQ(t.TableObject()->SpecificOptions().contains(QStringLiteral("KeyGenerator")), c.Mode != igNever);
        EXPECT_EQ(t.KeyFields().isEmpty(), c.Mode == igNever);
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).Required(), c.IdRequired);
        t.Insert();
        EXPECT_EQ(!t.FieldByName(QStringLiteral("ID")).IsNull(), c.KeyAfterInsert);
        t.FieldByName(QStringLiteral("CODE")).SetAsInt64(code);
        t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Хлеб"));
        t.Post();
        EXPECT_EQ(!t.FieldByName(QStringLiteral("ID")).IsNull(), c.KeyAfterPost);
        EXPECT_EQ(t.RecordCount(), static_cast<quint32>(code));

        TMyQuery q(db.get());
        q.ExecuteSQL(QStringLiteral("select ID, NAME from ARTICLES where CODE = ?"), {code});
        ASSERT_FALSE(q.Eof());
        // The stored ID is positive in every mode, igNever included. So with igNever the key comes
        // from the database side, not from the view.
        EXPECT_GT(q.FieldByNameAsInt64(QStringLiteral("ID")), 0);
        EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Хлеб"));
        // The view's ID is compared only in the modes where the view learns it.
        if (c.KeyAfterPost) {
            EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("ID")), t.FieldByName(QStringLiteral("ID")).AsInt64());
        }
    }
}

TEST_F(DbTest, PostedRowsCanBeEditedAndDeletedThroughTheView) {
    auto db = Connect();
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    t.Open();
    t.Insert();
    t.FieldByName(QStringLiteral("CODE")).SetAsInt64(1);
    t.Post();
    t.Edit();
    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Молоко"));
    t.Post();
    // Refresh rereads the row from the database, so the new name shows the edit was written, not
    // only buffered.
    t.Refresh();
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Молоко"));
    // Deleting the only row leaves the view empty, and the second view opened afterwards confirms
    // the row is gone from the file.
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    TMyTable fresh(db.get(), QStringLiteral("ARTICLES"));
    fresh.Open();
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_THROW(fresh.FieldByName(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_EQ(fresh.FindField(QStringLiteral("NOPE")), nullptr);
    // The count is 19, the same number of columns ARTICLES has in LegacyDatabaseScript.
    EXPECT_EQ(fresh.FieldCount(), 19);
}

TEST_F(DbTest, ConditionsAreJoinedWithAndBeforeOpen) {
    auto db = Connect();
    TMyQuery q(db.get());
    const QString ins = QStringLiteral(
        "UPDATE OR INSERT INTO Journal (SERIAL, SDate, RecNum, TransString, TRANSSQ, DocNum) VALUES (?, ?, ?, ?, ?, ?) "
        "MATCHING (Serial, SDate, RecNum, DocNum)");
    const QDate day(2024, 3, 15);
    // Six rows: two serials on day-1, day and day+1, with DocNum 9, 10 and 11.
    for (const QString& serial : {QStringLiteral("ПН0001"), QStringLiteral("ПН0002")})
        for (int d = -1; d <= 1; ++d)
            q.ExecuteSQL(ins, {serial, day.addDays(d), 0, QStringLiteral("AB"), -1, 10 + d});

    struct Case {
        QString Serial;
        QDate From, To;
        int Rows;
    } cases[] = {{QStringLiteral("ПН0001"), day, day, 1},
                 {QStringLiteral("ПН0002"), day.addDays(-1), day, 2},
                 {QStringLiteral("ПН0001"), day.addDays(5), day.addDays(6), 0},
                 {QString(), day.addDays(-1), day.addDays(1), 6}};
    // For example, ПН0002 from day-1 to day keeps 2 of the 6 rows: one serial, two of the three
    // days.
    for (const Case& c : cases) {
        TMyTable t(db.get(), QStringLiteral("JOURNAL"));
        if (!c.Serial.isEmpty())
            t.UseFieldCondition(QStringLiteral("SERIAL"), c.Serial);
        t.UseDateCondition(QStringLiteral("SDATE"), c.From, c.To);
        t.Open();
        EXPECT_EQ(static_cast<int>(t.RecordCount()), c.Rows) << c.Serial.toStdString();
        for (t.First(); !t.Eof(); t.Next()) {
            if (!c.Serial.isEmpty()) {
                EXPECT_EQ(t.FieldByName(QStringLiteral("SERIAL")).AsString(), c.Serial);
            }
            // Only the lower date bound is checked per row; the row count covers the upper one.
            EXPECT_GE(t.FieldByName(QStringLiteral("SDATE")).AsDate(), c.From);
        }
        t.Close();
        // ClearConditions drops both the serial and the date condition, so reopening shows all 6
        // rows.
        t.ClearConditions();
        t.Open();
        EXPECT_EQ(t.RecordCount(), 6u);
    }
}

TEST_F(DbTest, NamesOutsideTheSchemaNeverReachTheStatement) {
    auto db = Connect();
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    // A column name is accepted only if it is a column of the view's table. Text that is no name
    // at all fails, and so does SDATE, which exists only in JOURNAL.
    EXPECT_THROW(t.UseFieldCondition(QStringLiteral("SERIAL = SERIAL OR 1"), QStringLiteral("x")), EDatabaseError);
    EXPECT_THROW(t.UseFieldCondition(QStringLiteral("SDATE"), QStringLiteral("x")), EDatabaseError); // not in ARTICLES
    // The value is compared as data, so a quote-laden value simply matches no row.
    t.UseFieldCondition(QStringLiteral("SERIAL"), QStringLiteral("' OR ''='"));
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    TMyTable bad(db.get(), QStringLiteral("ARTICLES; DROP TABLE JOURNAL"));
    // The table name is not checked until Open, where the appended statement makes opening fail.
    EXPECT_THROW(bad.Open(), EDatabaseError);
}

TEST_F(DbTest, BlankOptionValueRemovesTheOption) {
    auto db = Connect();
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    TDataSetBase& v = *t.TableObject();
    SetSpecificOption(v, QStringLiteral("KeyGenerator"), QStringLiteral("GEN_ARTICLES_ID"));
    EXPECT_EQ(v.SpecificOption(QStringLiteral("KeyGenerator")), QStringLiteral("GEN_ARTICLES_ID"));
    // A value of only blanks removes the option instead of storing it.
    SetSpecificOption(v, QStringLiteral("KeyGenerator"), QStringLiteral("  "));
    EXPECT_FALSE(v.SpecificOptions().contains(QStringLiteral("KeyGenerator")));
    SetSpecificOption(v, QStringLiteral("Absent"), QString()); // no error
    t.SetAutoCommit(false);
    EXPECT_EQ(v.SpecificOption(QStringLiteral("AutoCommit")), QStringLiteral("False"));
    t.SetTransactionParams({QStringLiteral("read_committed"), QStringLiteral("nowait")});
    // The transaction parameters are stored as one option, joined by newlines.
    EXPECT_EQ(v.SpecificOption(QStringLiteral("Params")), QStringLiteral("read_committed\nnowait"));
}

TEST_F(DbTest, StatementsReturnZeroAndNextExEndsWithNothing) {
    auto db = Connect();
    TMyQuery q(db.get());
    // Open() reports whether a result set is open: false before any select, and false again after
    // Close or a statement that returns no rows.
    EXPECT_FALSE(q.Open());
    StoreArticle(q, QString(), 1, QStringLiteral("a"));
    StoreArticle(q, QString(), 2, QStringLiteral("b"));
    EXPECT_EQ(q.ExecuteSQL(QStringLiteral("select CODE from ARTICLES order by CODE")), 0);
    EXPECT_TRUE(q.Open());
    EXPECT_EQ(q.RecordCount(), 2u);
    EXPECT_EQ(q.FieldByNameAsLong(QStringLiteral("CODE")), 1u);
    // NextEx returns the query itself while it moves onto a row, and nullptr once it moves past
    // the last one, leaving Eof true.
    EXPECT_EQ(q.NextEx(), &q);
    EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("CODE")), 2);
    EXPECT_EQ(q.NextEx(), nullptr);
    EXPECT_TRUE(q.Eof());
    q.Close();
    EXPECT_FALSE(q.Open());
    EXPECT_EQ(q.ExecuteSQL(QStringLiteral("delete from ARTICLES where CODE = ?"), {99}), 0);
    // A delete that matches nothing still returns 0; RowsAffected is what shows no row was
    // touched.
    EXPECT_EQ(q.RowsAffected(), 0);
}

TEST_F(DbTest, UpdateOrInsertKeepsTheKeyAndCyrillicRoundTrips) {
    auto db = Connect();
    TMyQuery q(db.get());
    const QString serial = QStringLiteral("ПН00012345");
    const QString name = QStringLiteral("Сыр \"Ё-мое\" ґєії №5");
    StoreArticle(q, serial, 42, QStringLiteral("старое"));
    q.ExecuteSQL(QStringLiteral("select ID from ARTICLES where CODE = 42"));
    const qint64 id = q.FieldByNameAsInt64(QStringLiteral("ID"));
    StoreArticle(q, serial, 42, name, 9.99);
    // A different SERIAL with the same code does not match, so it adds a separate row; the serial
    // filter below still finds exactly one.
    StoreArticle(q, QStringLiteral("ДРУГОЙ"), 42, name); // another register, same code
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    t.UseFieldCondition(QStringLiteral("SERIAL"), serial);
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1u);
    // The ID read before the second store is unchanged, so the update happened in place.
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInt64(), id);
    EXPECT_EQ(t.FieldByName(QStringLiteral("SERIAL")).AsString(), serial);
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME")).AsString(), name);
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE")).AsFloat(), 9.99);
    // A name longer than its column is refused, and the earlier rows stay as they were.
    EXPECT_THROW(StoreArticle(q, serial, 43, QString(31, QChar(u'Ж'))), EDatabaseError);
    // Exactly 30 characters are accepted, so the limit above is the column length, not the letter.
    StoreArticle(q, serial, 43, QString(30, QChar(u'Ж')));
}

TEST_F(DbTest, TransactionsCommitWhenAskedAndFailedStatementsLeaveThemClean) {
    auto db = Connect();
    db->SetAutoCommit(false);
    TMyQuery writer(db.get());
    StoreArticle(writer, QString(), 1, QStringLiteral("a"));
    EXPECT_TRUE(writer.Transaction()->Active());
    // A failing statement inside the transaction undoes itself only.
    EXPECT_THROW(writer.ExecuteSQL(QStringLiteral("insert into NOWHERE values (1)")), EDatabaseError);
    EXPECT_TRUE(writer.Transaction()->Active());
    StoreArticle(writer, QString(), 2, QStringLiteral("b"));

    auto other = Connect();
    TMyQuery reader(other.get());
    reader.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
    // The reader uses its own connection, so it cannot see the writer's uncommitted rows.
    EXPECT_EQ(reader.FieldByNameAsInt64(QStringLiteral("N")), 0);
    EXPECT_GE(db->TransactionCount(), 3);
    // The reader sees both rows afterwards, so the forced close committed the open transaction
    // rather than rolling it back.
    db->ForceCloseTransactions();
    EXPECT_FALSE(writer.Transaction()->Active());
    reader.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
    EXPECT_EQ(reader.FieldByNameAsInt64(QStringLiteral("N")), 2);

    // With automatic commit, a failing statement leaves no transaction behind.
    db->SetAutoCommit(true);
    // "x" cannot be converted to the integer ID, so the statement fails before writing.
    EXPECT_THROW(
        writer.ExecuteSQL(QStringLiteral("insert into ARTICLES (ID, CODE) values (?, ?)"), {QStringLiteral("x"), 1}),
        EDatabaseError);
    // With automatic commit the failed statement's transaction is closed too, and the next store
    // commits on its own.
    EXPECT_FALSE(writer.Transaction()->Active());
    StoreArticle(writer, QString(), 3, QStringLiteral("c"));
    reader.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
    EXPECT_EQ(reader.FieldByNameAsInt64(QStringLiteral("N")), 3);
}

TEST_F(DbTest, TableViewWritesInItsOwnUpdateTransaction) {
    auto db = Connect();
    TMyTable t(db.get(), QStringLiteral("ARTICLES"));
    t.SetAutoCommit(false);
    t.Open();
    t.Insert();
    t.FieldByName(QStringLiteral("CODE")).SetAsInt64(5);
    t.Post();
    // The view's rows go into its own update transaction, which stays open with automatic commit
    // off. A query on the same connection sees nothing until t.Commit().
    EXPECT_TRUE(t.UpdateTransaction()->Active());
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
    EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("N")), 0);
    t.Commit();
    q.ExecuteSQL(QStringLiteral("select count(*) as N from ARTICLES"));
    EXPECT_EQ(q.FieldByNameAsInt64(QStringLiteral("N")), 1);
    // CloseDataSets closes every dataset of the connection: both the table view and the query.
    db->CloseDataSets();
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(q.Open());
}

TEST_F(DbTest, ReadOnlySelectOfTheReceiptReconstruction) {
    auto db = Connect();
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("insert into JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) "
                                "values (?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("S1"), QDate(2024, 1, 2), 0, QStringLiteral("00"), -1, 3});
    // GetDBTable's object is handed back through FreeDBTable. release() comes first, so the
    // unique_ptr does not delete it a second time.
    std::unique_ptr<TMyTable> t(GetDBTable(db.get()));
    t->SetOptions(t->Options() | poStartTransaction);
    // The select is set by hand and no table name is given, so the view can read rows but has
    // nowhere to write them.
    t->SelectSQL() = QStringList{QStringLiteral("SELECT * FROM JOURNAL WHERE (Serial = ?) ORDER BY DocNum, RecNum")};
    t->TableObject()->SetParams({QStringLiteral("S1")});
    db->SetAutoCommit(false);
    t->Open();
    t->First();
    ASSERT_EQ(t->RecordCount(), 1u);
    EXPECT_EQ(t->FieldByName(QStringLiteral("DOCNUM")).AsInteger(), 3);
    t->Edit();
    t->FieldByName(QStringLiteral("DOCNUM")).SetAsInteger(4);
    EXPECT_THROW(t->Post(), EDatabaseError); // no table name: nothing is written
    // Cancel ends edit mode before the table is freed.
    t->Cancel();
    FreeDBTable(t.release());
}

TEST_F(DbTest, AddressesMakeConnectionsAndLocalhostPrefixIsDropped) {
    TDBConnectionSettings settings; // embedded by default
    // The "localhost:" prefix yields an embedded address with no server, and the default SYSDBA
    // login.
    const TDatabaseAddress local = TDatabaseAddress::Of(settings, QStringLiteral("localhost:") + Path());
    EXPECT_TRUE(local.Server.isEmpty());
    EXPECT_EQ(local.User, QStringLiteral("SYSDBA"));
    const std::unique_ptr<TMyDB> db = OpenConnection(local);
    // The connection goes to the file; the address stays as it was given.
    EXPECT_EQ(local.Name, QStringLiteral("localhost:") + Path());
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->DBName(), Path());
    // In server mode the address has a server, written as host "/" port.
    settings.Mode = TDBMode::dmServer;
    settings.Port = 3051;
    EXPECT_EQ(TDatabaseAddress::Of(settings, Path()).Server, QStringLiteral("127.0.0.1/3051"));
}

TEST_F(DbTest, OpeningFailuresNameTheFileAndCreateNothing) {
    const QString missing = FDir.filePath(QStringLiteral("none/TvDB.FDB"));
    try {
        // The parent folder "none" does not exist. The error must name the path, and no file may
        // be left there.
        TMyDB db(QString(), missing, QString(), QString());
        FAIL() << "opened a missing file";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    QFile junk(FDir.filePath(QStringLiteral("junk.fdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes that are not a database file. Opening them must fail with an error naming the
    // file.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        TMyDB db(QString(), junk.fileName(), QString(), QString());
        FAIL() << "opened a file that is no database";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(junk.fileName())) << e.what();
    }
}

TEST_F(DbTest, FileHeldByAnotherProcessIsSharedOrReportedWithTheWayToShareIt) {
    // isql keeps the file open in its own embedded engine until its input ends: with the program's
    // engine settings the engines share the file; the system's settings hold it for one process.
    struct TCase {
        const char* Name;
        bool SharedEngine;
    };
    // true: isql uses the program's engine settings; false: the system's settings.
    const TCase cases[] = {{"same engine settings", true}, {"system engine settings", false}};
    ASSERT_FALSE(SharedEngineRoot().isEmpty());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIsqlHolder holder;
        ASSERT_TRUE(holder.Start(Path(), QByteArray(), c.SharedEngine)) << holder.Output().toStdString();
        try {
            TMyDB db(QString(), Path(), QString(), QString());
            EXPECT_TRUE(c.SharedEngine) << "opened a file another process holds for itself";
            TMyQuery q(&db);
            // Only user attachments (system flag 0) are counted. At least 2 means both isql and
            // this connection have the file open at once.
            q.ExecuteSQL(QStringLiteral("select count(*) as N from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"));
            EXPECT_GE(q.FieldByNameAsInt64(QStringLiteral("N")), 2);
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.SharedEngine) << e.what();
            // In the system-settings case the error text must contain two fixed phrases and the
            // file path.
            EXPECT_TRUE(e.Text().contains(QStringLiteral("занят другой программой"))) << e.what();
            EXPECT_TRUE(e.Text().contains(QStringLiteral("сервер"))) << e.what();
            EXPECT_TRUE(e.Text().contains(Path())) << e.what();
        }
        EXPECT_TRUE(holder.Finish());
    }
    // Once every holder has finished, a plain connection opens the file again.
    auto db = Connect(); // free again once the other process has let go
    EXPECT_TRUE(db->Connected());
}

TEST_F(DbTest, WritersMeetingOnARowGetAPlainMessage) {
    {
        auto db = Connect();
        TMyQuery q(db.get());
        StoreArticle(q, QString(), 1, QStringLiteral("a"));
    }
    // Another process changes the row and keeps its transaction open; this one's change of the
    // same row waits for it and then fails, with words the user can act on.
    TIsqlHolder holder;
    // isql's UPDATE leaves an uncommitted change on the row with CODE 1. Start returns only after
    // it has run.
    ASSERT_TRUE(holder.Start(Path(), "UPDATE ARTICLES SET NAME = 'held' WHERE CODE = 1;\n"))
        << holder.Output().toStdString();
    QString message;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        try {
            TMyDB db(QString(), Path(), QString(), QString());
            TMyQuery q(&db);
            q.ExecuteSQL(QStringLiteral("update ARTICLES set NAME = 'mine' where CODE = 1"));
        } catch (const EDatabaseError& e) {
            // message is written in the writer thread and read only after join(), which orders the
            // two accesses.
            message = e.Message();
        }
        done = true;
    });
    QThread::msleep(300);
    // After 300 ms the writer must still be running: it is blocked waiting for isql's transaction,
    // not failing at once.
    const bool waited = !done;
    // The COMMIT releases the row. The waiting writer then fails, because the row changed under
    // it.
    EXPECT_TRUE(holder.Finish("COMMIT;\n")) << holder.Output().toStdString();
    writer.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(message.contains(QStringLiteral("изменяет другая программа"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("concurrent"))) << message.toStdString();
    auto db = Connect();
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select NAME from ARTICLES where CODE = 1"));
    // The row keeps isql's value, so the failed writer changed nothing.
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("held"));
}

TEST_F(DbTest, ARowHeldLongerThanTheLockWaitIsABusyDatabaseNotAWaitForGood) {
    {
        auto db = Connect();
        TMyQuery q(db.get());
        StoreArticle(q, QString(), 1, QStringLiteral("a"));
    }
    // Another process changes the row and keeps its transaction open for longer than any wait.
    TIsqlHolder holder;
    ASSERT_TRUE(holder.Start(Path(), "UPDATE ARTICLES SET NAME = 'held' WHERE CODE = 1;\n"))
        << holder.Output().toStdString();
    std::atomic<bool> done{false};
    std::optional<EDatabaseError> error;
    std::thread writer([&] {
        try {
            TMyDB db(QString(), Path(), QString(), QString());
            TMyQuery q(&db);
            q.ExecuteSQL(QStringLiteral("update ARTICLES set NAME = 'mine' where CODE = 1"));
        } catch (const EDatabaseError& e) {
            error = e;
        }
        done = true;
    });
    // Far longer than the wait: a writer still waiting then would wait for good.
    const QDeadlineTimer bound(std::chrono::seconds(LockWaitSeconds * 8));
    while (!done && !bound.hasExpired())
        QThread::msleep(50);
    // done is read before Finish, because ending isql's transaction would let a writer that waits
    // for good finish too, and the test could not tell the two apart.
    const bool ended = done;
    EXPECT_TRUE(holder.Finish("ROLLBACK;\n")) << holder.Output().toStdString();
    writer.join();
    ASSERT_TRUE(ended) << "the writer waited for the held row without a bound";
    ASSERT_TRUE(error.has_value());
    // A lock wait that runs out is reported as Busy, and the error text starts with the busy
    // phrase.
    EXPECT_EQ(error->Kind(), EDatabaseError::TKind::Busy);
    EXPECT_TRUE(error->Text().startsWith(QStringLiteral("База данных занята другой программой"))) << error->what();
    EXPECT_FALSE(error->Message().contains(QLatin1String("concurrent"))) << error->what();
}

TEST(DatabaseErrorText, TheEngineWordsGoToTheDetailAndTheUserGetsRussianOnes) {
    const struct {
        const char* Name;
        const char* Engine;
        EDatabaseError::TKind Kind;
        const char* Starts;
    } cases[] = {
        {"full disk",
         "I/O error during \"write\" operation for file \"/x/shop.FDB\" Error while trying to write to file No space "
         "left on device - At sub procedure 'ROW_' line: 5, col: 1",
         EDatabaseError::TKind::DiskFull, "На диске с базой данных нет места"},
        {"wait ran out", "lock time-out on wait transaction deadlock update conflicts with concurrent update",
         EDatabaseError::TKind::Busy, "База данных занята другой программой"},
        {"rows met", "deadlock update conflicts with concurrent update concurrent transaction number is 12",
         EDatabaseError::TKind::Busy, "База данных занята другой программой: эти же строки в это время изменяет"},
        {"anything else", "arithmetic exception, numeric overflow, or string truncation", EDatabaseError::TKind::Other,
         "Не удалось сохранить. Подробности ошибки записаны в журнал программы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const EDatabaseError e(QStringLiteral("Не удалось сохранить"), QString::fromUtf8(c.Engine));
        EXPECT_EQ(e.Kind(), c.Kind);
        EXPECT_TRUE(e.Text().startsWith(QString::fromUtf8(c.Starts))) << e.Text().toStdString();
        // The user's text must not contain these English engine words in any case.
        for (const char* english : {"error", "lock", "conflict", "exception"})
            EXPECT_FALSE(e.Text().contains(QLatin1String(english), Qt::CaseInsensitive)) << e.Text().toStdString();
    }
    // DiskFullText puts the count of saved rows into its sentence.
    EXPECT_EQ(EDatabaseError::DiskFullText(1233),
              QStringLiteral("на диске нет места: сохранено 1233 строк, освободите место и повторите"));
}
