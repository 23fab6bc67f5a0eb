// The journal download between the simulated register's journal and a real embedded database:
// rows of records and printed lines, repeated downloads, broken and unreadable documents,
// connections dropped at every packet, and the sales rebuilt from what was downloaded.
#include "ArticleTestSupport.h"
#include "EcrErrors.h"
#include "ExpectedSales.h"
#include "LoopbackPort.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "SalesList.h"
#include "ServiceWiring.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "VekLogFile.h"
#include "Win1251.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace regsim;

namespace {

// Runs the service's journal download against a simulated register and a real embedded database,
// then reads the stored tables back and compares them with rows built from the same simulated
// documents. The fixture shares one simulated journal with the simulator, starts the simulator
// under one serial, and wires the service to its port, the database and a log in a temporary
// directory. Each test fills the journal through Put and downloads with a connect, read,
// disconnect helper. It then compares the journal or journaltext table, read through a separate
// connection, with Expected or ExpectedText as whole text lists. Faults, breaks and packet limits
// set on the simulator or the journal stop downloads part way, and the tests check which rows
// survive and what the service reports.
const QString Serial = QStringLiteral("ТВ00000042");
const QDate Day(2024, 3, 5);

// Builds a timestamp on the given day; the minute defaults to 0, so At(Day, 9) is nine o'clock
// sharp.
QDateTime At(const QDate& day, int hour, int minute = 0) {
    return QDateTime(day, QTime(hour, minute));
}

// A row as "serial date doc rec sq text"; text rows with "doc str type text".
QString RowText(const jw::TJournalRow& r) {
    // The field order matches what Stored reads from each column, so stored rows and expected rows
    // compare as plain strings.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(r.Serial, r.SDate.toString(Qt::ISODate))
        .arg(r.DocNum)
        .arg(r.RecNum)
        .arg(r.TransSq)
        .arg(r.TransString);
}

// Joins the rows of each document under the given serial, in the order given. Callers pass
// documents by ascending date and number because Stored sorts by serial, sdate, docnum and recnum.
QStringList Expected(const QList<jw::TJournalDocument>& docs, const QString& serial = Serial) {
    QStringList out;
    for (const jw::TJournalDocument& d : docs)
        for (const jw::TJournalRow& r : d.Rows(serial))
            out << RowText(r);
    return out;
}

QStringList ExpectedText(const QList<jw::TJournalDocument>& docs) {
    QStringList out;
    for (const jw::TJournalDocument& d : docs) {
        // Check type 'S' maps to 1, 'Z' to -3 and any other letter to 0, the same mapping
        // StoreText uses for the CHECKTYPE column.
        const int code = d.Header().CheckType == 'S' ? 1 : d.Header().CheckType == 'Z' ? -3 : 0;
        const int doc = static_cast<int>(d.Header().DocNumber);
        // Each document opens with a line numbered 0 whose text is null, which StoredText prints
        // as NULL.
        out << QStringLiteral("%1 0 %2 NULL").arg(doc).arg(code);
        int n = 0;
        for (QString line : d.PrintedLines())
            out << QStringLiteral("%1 %2 %3 %4").arg(doc).arg(++n).arg(code).arg(line.replace('\'', '"'));
    }
    return out;
}

// Each test gets a fresh simulator, journal, database, service and log directory, because gtest
// builds a new fixture object for every TEST_F.
class JournalDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The journal is shared with the simulator, so documents a test adds later through Put are
        // what the register answers with.
        InstallJournal(FSim, FJournal);
        FSim.SetSerial(Serial);
        ASSERT_TRUE(FSim.Start());
        // Statuses the service reports land in FStatuses as text and percentage pairs. The tests
        // treat an empty text with -1 as the cleared status.
        servicetest::Wire(FService, FSim.Port(), 2000, FDb.Path(), &FStatuses);
        ASSERT_TRUE(FLogDir.isValid());
        FLog.SetLogFileDir(FLogDir.path());
        FLog.SetFileNamePrefix(QStringLiteral("jd"));
        FLog.OpenLogFile(true);
        // The service writes to FLog, so LogText can read back what the service logged during a
        // download.
        FService.SetLogFile(&FLog);
    }
    // Disconnects even when a test fails an assertion while still connected.
    void TearDown() override { FService.Disconnect(); }

    // A failed connect returns false without reading anything. The text flag chooses the
    // printed-line download over the record download, and the connection is closed after each read
    // so the next download connects afresh.
    bool Download(const QDate& from, const QDate& to, bool delExisting, bool text = false) {
        if (!FService.Connect())
            return false;
        const bool ok = text ? FService.ReadTextJournalToDB(from, to, delExisting).Ok
                             : FService.ReadJournalToDB(from, to, delExisting).Ok;
        FService.Disconnect();
        return ok;
    }
    // The where text is pasted into the SQL as it stands, so callers pass a whole clause such as
    // "where serial = '...'". The ordering gives the same sequence Expected builds.
    QStringList Stored(const QString& where = QString()) {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select * from journal %1 order by serial, sdate, docnum, recnum").arg(where));
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            jw::TJournalRow r;
            r.Serial = q.FieldByName("SERIAL").AsString();
            r.SDate = q.FieldByName("SDATE").Value().toDate();
            r.DocNum = static_cast<int>(q.FieldByName("DOCNUM").AsInt64());
            r.RecNum = static_cast<int>(q.FieldByName("RECNUM").AsInt64());
            r.TransSq = static_cast<int>(q.FieldByName("TRANSSQ").AsInt64());
            r.TransString = q.FieldByName("TRANSSTRING").AsString();
            out << RowText(r);
        }
        return out;
    }
    // Checks that every row carries Day as its date. It sorts by document and line number only,
    // which suits tests that store a single day for a single register.
    QStringList StoredText() {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select * from journaltext order by docnum, strnum"));
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            TMyField& text = q.FieldByName("TRANSSTRING");
            EXPECT_EQ(q.FieldByName("SDATE").Value().toDate(), Day);
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.FieldByName("DOCNUM").AsInt64())
                       .arg(q.FieldByName("STRNUM").AsInt64())
                       .arg(q.FieldByName("CHECKTYPE").AsInt64())
                       .arg(text.IsNull() ? QStringLiteral("NULL") : text.AsString());
        }
        return out;
    }
    // Values bind to the ? placeholders in order, on the fixture's own connection.
    void Execute(const QString& sql, const QVariantList& values = {}) {
        TMyQuery q(&Reader());
        q.ExecuteSQL(sql, values);
    }
    // Stores the documents' rows as a download of an earlier day would have.
    void Store(const QList<jw::TJournalDocument>& docs, const QString& serial = Serial) {
        for (const jw::TJournalDocument& d : docs)
            for (const jw::TJournalRow& r : d.Rows(serial))
                Execute(QStringLiteral("insert into journal (serial, sdate, recnum, transstring, transsq, docnum) "
                                       "values (?, ?, ?, ?, ?, ?)"),
                        {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
    }
    // The same for the printed lines.
    void StoreText(const QList<jw::TJournalDocument>& docs) {
        for (const jw::TJournalDocument& d : docs) {
            const int code = d.Header().CheckType == 'S' ? 1 : d.Header().CheckType == 'Z' ? -3 : 0;
            const int doc = static_cast<int>(d.Header().DocNumber);
            // The date is taken from the document's first row, so the header line and the printed
            // lines carry the same date as the records.
            const QDate day = d.Rows(Serial).first().SDate;
            // The header line is inserted without transstring, so it reads back as NULL, like the
            // header line a download writes.
            Execute(QStringLiteral("insert into journaltext (serial, sdate, strnum, docnum, checktype) "
                                   "values (?, ?, 0, ?, ?)"),
                    {Serial, day, doc, code});
            int n = 0;
            for (QString line : d.PrintedLines())
                Execute(
                    QStringLiteral("insert into journaltext (serial, sdate, strnum, transstring, docnum, checktype) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {Serial, day, ++n, line.replace('\'', '"'), doc, code});
        }
    }
    // Builds the message the service gives when the register holds no document in the period. The
    // caller passes the period already formatted as two dates joined by " - ".
    QString NothingHeld(const QString& period) const {
        return QStringLiteral("В ЭККА нет документов за %1. Сохраненные ранее данные оставлены без изменений.")
            .arg(period);
    }
    // One connection for the test's own reads and writes, each statement committed on its own.
    TMyDB& Reader() {
        // Opened on first use and kept for the fixture's lifetime, so every read and write a test
        // makes goes through one connection.
        if (!FReader)
            FReader = std::make_unique<TMyDB>(QString(), FDb.Path(), QString(), QString());
        return *FReader;
    }
    // Reads the whole log file and decodes it with win1251::Decode, so Cyrillic log messages can
    // be searched as QString.
    QString LogText() {
        QFile f(FLog.FileName());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return win1251::Decode(f.readAll());
    }
    // Three receipts of the day: a sale with a discount, a return, a receipt whose second record
    // carries operation number 40000.
    QList<jw::TJournalDocument> ThreeReceipts(uint32_t first = 118) {
        jw::TJournalDocument a(first, At(Day, 9), 'F', 7);
        a.Sale(12, 2000, 150, QStringLiteral("Сік 'Яблуко'")).Close();
        jw::TJournalDocument b(first + 1, At(Day, 10), 'S', 7);
        b.Sale(13, 1000, 999).Close();
        jw::TJournalDocument c(first + 2, At(Day, 11), 'F', 7);
        c.Sale(14, 500, 2000);
        c.SetNextOperation(40000);
        c.Sale(15, 1000, 100).Close();
        return {a, b, c};
    }
    // Appends to the journal the simulator reads, so the documents are served in the order given.
    void Put(const QList<jw::TJournalDocument>& docs) {
        for (const jw::TJournalDocument& d : docs)
            FJournal->Add(d);
    }

    arttest::TArticleDb FDb;
    // Shared between the fixture and the simulator, so Clear, SetBreak and the Set...Answer calls
    // act on what the running simulator serves.
    std::shared_ptr<TSimJournal> FJournal = std::make_shared<TSimJournal>();
    TRegisterSimulator FSim;
    // Declared before FService, so it is built first and still exists while the service holds the
    // reference it is given. Messages the service reports collect in FNotes.Messages.
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    QList<QPair<QString, int>> FStatuses;
    QTemporaryDir FLogDir;
    TVekLogFile FLog;
    // A separate connection to the same database file, kept apart from the one the service opens
    // for downloads.
    std::unique_ptr<TMyDB> FReader;
};

} // namespace

// A full download of three receipts: every row stored as Expected builds it, no message, and
// statuses for every record.
TEST_F(JournalDownloadTest, StoresEveryDocumentRowByRow) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    ASSERT_TRUE(Download(Day, Day, true)) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(FNotes.Messages.isEmpty()) << FNotes.Messages.join(u'\n').toStdString();
    const QStringList stored = Stored();
    EXPECT_EQ(stored, Expected(docs));
    // Row 0 is the 58-byte header with TRANSSQ -1; operation 40000 is stored as -25536.
    EXPECT_TRUE(stored.first().startsWith(Serial + QStringLiteral(" 2024-03-05 118 0 -1 FE76000000")));
    // Field 5 onwards is the hex text of row 0. Its 116 characters are two hex digits for each of
    // the 58 header bytes.
    EXPECT_EQ(stored.first().section(u' ', 5).size(), 116);
    // 40000 − 65536 = −25536, so the operation number comes out as a signed 16-bit value; it is
    // record 2 of document 120.
    EXPECT_EQ(stored.filter(QStringLiteral(" 120 2 -25536 ")).size(), 1);

    // Every record shows in the status with the share of documents read, then the status clears.
    const QString firstStatus = QStringLiteral("Чтение записи [118:1]: ") + docs[0].HexRecords()[0].left(10);
    ASSERT_FALSE(FStatuses.isEmpty());
    // Document 118 is the first of the three documents 118 to 120, so its share is 1 of 3, 33
    // percent once truncated. Document 120 reaches 100.
    EXPECT_TRUE(FStatuses.contains(qMakePair(firstStatus, 33)));
    EXPECT_TRUE(FStatuses.contains(
        qMakePair(QStringLiteral("Чтение записи [120:1]: ") + docs[2].HexRecords()[0].left(10), 100)));
    // After the download the last status is the empty text with -1, the cleared status.
    EXPECT_EQ(FStatuses.last(), qMakePair(QString(), -1));
}

// Checks which documents a day's range takes, a gap in the numbers, another register's rows and a
// period with no documents.
TEST_F(JournalDownloadTest, EdgesOfTheDocumentRange) {
    // The day before holds 118 alone; the day holds 120 and 122, and the journal has no 121.
    const QList<jw::TJournalDocument> docs = ThreeReceipts(120);
    jw::TJournalDocument yesterday(118, At(Day.addDays(-1), 9));
    yesterday.Sale(1, 1000, 100).Close();
    Put({yesterday, docs[0], docs[2]});
    // Rows of another register are never touched.
    const jw::TJournalDocument other(5, At(Day, 12), 'F', 1, QStringLiteral("ZN"));
    // These rows go in under another serial before any download; the checks use ours, so only this
    // register's rows are compared.
    for (const jw::TJournalRow& r : other.Rows(QStringLiteral("ЗВ00000001")))
        Execute(QStringLiteral("insert into journal (serial, sdate, recnum, transstring, transsq, docnum) values "
                               "(?, ?, ?, ?, ?, ?)"),
                {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
    const QStringList foreign = Stored();
    // Restricts Stored to the simulated register's serial.
    const QString ours = QStringLiteral("where serial = '%1'").arg(Serial);

    // Document 118 lies on the day before, so the day's range holds only 120 and 122. The missing
    // 121 stores nothing and raises no message.
    ASSERT_TRUE(Download(Day, Day, true));
    EXPECT_TRUE(FNotes.Messages.isEmpty()) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_EQ(Stored(ours), Expected({docs[0], docs[2]}));
    // Percentages count the numbers of the range, the missing one included.
    EXPECT_TRUE(FStatuses.contains(
        qMakePair(QStringLiteral("Чтение записи [122:1]: ") + docs[2].HexRecords()[0].left(10), 66)));

    FStatuses.clear();
    // The day before holds only 118, so its single record status reaches 100. Its rows then sort
    // ahead of the day's rows because Stored orders by date first.
    ASSERT_TRUE(Download(Day.addDays(-1), Day.addDays(-1), true));
    EXPECT_TRUE(FStatuses.contains(
        qMakePair(QStringLiteral("Чтение записи [118:1]: ") + yesterday.HexRecords()[0].left(10), 100)));
    EXPECT_EQ(Stored(ours), Expected({yesterday, docs[0], docs[2]}));

    // A period the register holds no document of: nothing read, true, and what was stored for
    // the period stays, which the message says.
    Execute(QStringLiteral("update journal set sdate = ? where serial = ?"), {Day.addDays(3), Serial});
    const QStringList before = Stored();
    // With or without delExisting, an empty period reads nothing and deletes nothing; the only
    // note is the NothingHeld message.
    for (const bool delExisting : {true, false}) {
        FNotes.Messages.clear();
        ASSERT_TRUE(Download(Day.addDays(2), Day.addDays(3), delExisting));
        EXPECT_EQ(FNotes.Messages, QStringList{NothingHeld(QStringLiteral("07.03.2024 - 08.03.2024"))});
        EXPECT_EQ(Stored(), before);
    }
}

// Compares what a second download does with rows an earlier download left, with and without
// delExisting.
TEST_F(JournalDownloadTest, DownloadingAgainReplacesEachDocumentOrUpdatesInPlace) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    // What an earlier download left: document 117, which the register no longer holds, document
    // 118 with a record more than the register now sends and another text, 119 and 120 as the
    // register holds them; and rows of another register.
    jw::TJournalDocument gone(117, At(Day, 8));
    gone.Sale(3, 1000, 300).Close();
    const QString other = QStringLiteral("ЗВ00000001");
    // Rebuilds the same starting table for each case: 117, the three documents, 118 under another
    // serial, 118's record 1 overwritten with AA and an extra record 9 for 118.
    const auto storeEarlier = [&] {
        Execute(QStringLiteral("delete from journal"));
        Store({gone});
        Store(docs);
        Store({docs[0]}, other);
        Execute(
            QStringLiteral("update journal set transstring = 'AA' where serial = ? and docnum = 118 and recnum = 1"),
            {Serial});
        Execute(QStringLiteral("insert into journal (serial, sdate, recnum, transstring, transsq, docnum) values "
                               "(?, ?, 9, 'BB', 0, 118)"),
                {Serial, Day});
    };
    // Lists the ids of every row except record 9, in id order. An unchanged list shows that the
    // rows the register sends again were updated where they stand and not deleted and inserted
    // anew.
    const auto ids = [&] {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select list(id) from (select id from journal where recnum < 9 order by id)"));
        return q.FieldByName("LIST").AsString();
    };
    // Run at once to store the earlier state and capture the single record 9 row of document 118.
    const QStringList earlierRow9 = [&] {
        storeEarlier();
        return Stored(QStringLiteral("where recnum = 9"));
    }();
    ASSERT_EQ(earlierRow9.size(), 1);
    // In the second case record 9 sorts after 118's records and before document 119, because
    // Stored orders by docnum and then recnum.
    const struct {
        bool delExisting;
        QStringList expected;
    } cases[] = {
        // Each document read replaces its stored rows; nothing else is deleted.
        {true, Expected({gone}) + Expected(docs)},
        // Rows are updated in place and none deleted: the extra record stays.
        {false, Expected({gone}) + Expected({docs[0]}) + earlierRow9 + Expected({docs[1], docs[2]})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delExisting);
        storeEarlier();
        // Taken after each rebuild, because ids change every time storeEarlier deletes and
        // reinserts the table.
        const QString before = ids();
        ASSERT_TRUE(Download(Day, Day, c.delExisting));
        EXPECT_TRUE(FNotes.Messages.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("where serial = '%1'").arg(Serial)).join(u'\n').toStdString(),
                  c.expected.join(u'\n').toStdString());
        // The other register's copy of 118 comes through both cases unchanged.
        EXPECT_EQ(Stored(QStringLiteral("where serial = '%1'").arg(other)), Expected({docs[0]}, other));
        // Rows the new copy also has are rewritten where they are.
        EXPECT_EQ(ids(), before);
    }
}

// The printed-line download stores each document's header line and printed lines with its type
// code, and repeated downloads leave the same rows.
TEST_F(JournalDownloadTest, PrintedLinesWithTheirTypeCodes) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    ASSERT_TRUE(Download(Day, Day, true, true)) << FNotes.Messages.join(u'\n').toStdString();
    const QStringList stored = StoredText();
    EXPECT_EQ(stored, ExpectedText(docs));
    EXPECT_TRUE(stored.contains(QStringLiteral("119 0 1 NULL"))); // a return receipt is type 1
    EXPECT_FALSE(stored.join(u'\n').contains(u'\''));
    EXPECT_TRUE(stored.join(u'\n').contains(QStringLiteral("Сік \"Яблуко\"")));
    // The printed-line download's status names the record but has no hex suffix, unlike the record
    // download's.
    EXPECT_TRUE(FStatuses.contains(qMakePair(QStringLiteral("Чтение записи [118:1]"), 33)));

    // Again without replacing: the same rows; the range deletion leaves other days alone.
    ASSERT_TRUE(Download(Day, Day, false, true));
    EXPECT_EQ(StoredText(), ExpectedText(docs));
    // The next day holds no document, so even with replacement the stored lines of Day stay.
    ASSERT_TRUE(Download(Day.addDays(1), Day.addDays(1), true, true));
    EXPECT_EQ(StoredText(), ExpectedText(docs));
    ASSERT_TRUE(Download(Day, Day, true, true));
    EXPECT_EQ(StoredText(), ExpectedText(docs));
}

// A document whose reading breaks off must store none of its rows, in both the record and the
// printed-line downloads.
TEST_F(JournalDownloadTest, ADocumentThatBreaksOffLeavesNoRows) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    const struct {
        const char* name;
        TSimBreak how;
        bool ok;
        QList<int> stored; // documents stored whole
        bool message;
    } cases[] = {
        // A register error inside a document drops that document; the download goes on.
        {"header error",
         [] {
             TSimBreak b;
             b.After = 2;
             b.HeaderError = true;
             return b;
         }(),
         true,
         {0, 2},
         false},
        // A dropped connection ends the download with the documents before it.
        {"connection closed",
         [] {
             // A closed connection at 119 makes the download fail with one message, and only 118,
             // read before it, is stored.
             TSimBreak b;
             b.After = 2;
             b.Close = true;
             return b;
         }(),
         false,
         {0},
         true},
    };
    // Each case runs once for the records and once for the printed lines.
    for (const auto& c : cases) {
        for (const bool text : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (text ? " text" : " records"));
            // Resets the journal and sets the break on document 119 so that each round starts from
            // the same served documents.
            FJournal->Clear();
            Put(docs);
            FJournal->SetBreak(119, c.how);
            FNotes.Messages.clear();
            // Both tables are emptied, so whatever is stored afterwards came from this download
            // alone.
            Execute(QStringLiteral("delete from journal"));
            Execute(QStringLiteral("delete from journaltext"));
            EXPECT_EQ(Download(Day, Day, true, text), c.ok);
            EXPECT_EQ(FNotes.Messages.size(), c.message ? 1 : 0) << FNotes.Messages.join(u'\n').toStdString();
            QList<jw::TJournalDocument> whole;
            for (int i : c.stored)
                whole << docs[i];
            EXPECT_EQ(text ? StoredText() : Stored(), text ? ExpectedText(whole) : Expected(whole));
            // Either way the log names the document read only in part.
            EXPECT_TRUE(LogText().contains(QStringLiteral("Документ 119 прочитан не полностью")));

            // Once the register reads again, the day comes whole.
            FJournal->ClearBreaks();
            FNotes.Messages.clear();
            ASSERT_TRUE(Download(Day, Day, true, text)) << FNotes.Messages.join(u'\n').toStdString();
            EXPECT_EQ(text ? StoredText() : Stored(), text ? ExpectedText(docs) : Expected(docs));
        }
    }
}

// Checks that late answers are waited for up to the wait timeout and that one past it ends the
// download.
TEST_F(JournalDownloadTest, ALateAnswerWithinTheTimeoutIsWaitedForAndOneBeyondItEndsTheDownload) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    // Answers delayed by 150 against a 400 timeout arrive in time, so three late answers to the
    // targeted command still give a whole day.
    FService.Ecr()->SetWaitTimeout(400);
    FSim.AddFault(TSimFault::Late(150).ForCommand(125, "2\t").Times(3));
    ASSERT_TRUE(Download(Day, Day, true));
    EXPECT_EQ(Stored(), Expected(docs));

    // The fourth record answer comes too late: the stored day stays as it was; over an empty
    // table, the documents before it are stored and none of the rest.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        FNotes.Messages.clear();
        if (!stored)
            Execute(QStringLiteral("delete from journal"));
        // Six answers on time, then one delayed 800, past the 400 timeout.
        FSim.AddFault(TSimFault::Late(0).ForCommand(125, "2\t").Times(6)); // the first document and a record
        FSim.AddFault(TSimFault::Late(800).ForCommand(125, "2\t"));
        EXPECT_FALSE(Download(Day, Day, true));
        // The single message is the register's own timeout text, as GetErrorMessage gives it.
        EXPECT_EQ(FNotes.Messages, QStringList{FService.Ecr()->GetErrorMessage(ecrerr::erTimeout, -1, QString())});
        // Over the stored day the failed download with replacement keeps every row; over an empty
        // table only 118, read before the late answer, is stored.
        EXPECT_EQ(Stored(), stored ? Expected(docs) : Expected({docs[0]}));
        FSim.ClearFaults();
        // Waits until the simulator sees the client gone, so the next round does not start against
        // a half-closed connection.
        ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
    }
    FSim.ClearFaults();
    ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
    ASSERT_TRUE(Download(Day, Day, true));
    EXPECT_EQ(Stored(), Expected(docs));
}

// Spoils document 119's record or header in one of three ways and checks that the conversion error
// names that document and that what came before it stays stored.
TEST_F(JournalDownloadTest, AnUnreadableRecordOrHeaderStopsAtItsDocument) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    QList<QByteArray> badHeader;
    for (const QString& f : docs[1].HeaderAnswer())
        badHeader << win1251::Encode(f);
    // Field 3 of the header answer becomes a word instead of a number.
    badHeader[3] = "семь";
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"record not Base64", [&] { FJournal->SetRecordAnswer(119, 1, "AQ*D"); }},
        {"header field not a number", [&] { FJournal->SetHeaderAnswer(119, badHeader); }},
        {"header fields missing", [&] { FJournal->SetHeaderAnswer(119, badHeader.mid(0, 4)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FJournal->Clear();
        Put(docs);
        c.spoil();
        Execute(QStringLiteral("delete from journal"));
        ASSERT_TRUE(FService.Connect());
        // The conversion error leaves ReadJournalToDB as an EConvertError, so reaching the next
        // line means nothing was raised.
        try {
            FService.ReadJournalToDB(Day, Day, true);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Документ 119: "))) << e.Message().toStdString();
        }
        FService.Disconnect();
        // Document 118, read before the spoiled one, is stored whole.
        EXPECT_EQ(Stored(), Expected({docs[0]}));
        // The status is cleared even when the read ends in an exception.
        EXPECT_EQ(FStatuses.last(), qMakePair(QString(), -1));
    }
}

// Closes the connection after each possible number of packets and checks that only whole documents
// remain.
TEST_F(JournalDownloadTest, AConnectionDroppedAtAnyPacketLeavesOnlyWholeDocuments) {
    // Two short documents: every packet of the download is a drop point.
    jw::TJournalDocument a(1, At(Day, 9), 'F', 1), b(2, At(Day, 10), 'S', 1);
    a.Sale(1, 1000, 100);
    b.Sale(2, 1000, 200);
    Put({a, b});
    // A shorter wait timeout makes each dropped download fail quickly.
    FService.Ecr()->SetWaitTimeout(500);
    const struct {
        const char* name;
        bool text;
        bool storedBefore; // the day was downloaded whole before
    } cases[] = {
        {"records over an empty table", false, false},
        {"records over the stored day", false, true},
        {"printed lines over an empty table", true, false},
        {"printed lines over the stored day", true, true},
    };
    for (const auto& c : cases) {
        const QStringList clean = c.text ? ExpectedText({a, b}) : Expected({a, b});
        const QStringList onlyA = c.text ? ExpectedText({a}) : Expected({a});
        const auto stored = [&] { return c.text ? StoredText() : Stored(); };
        int failed = 0, whole = 0;
        // Starts at 4 packets and raises the count until three downloads in a row succeed. The
        // ASSERT_LT bound stops the loop if success never comes.
        for (int packets = 4;; ++packets) {
            SCOPED_TRACE(
                QStringLiteral("%1, drop after %2 packets").arg(QLatin1String(c.name)).arg(packets).toStdString());
            Execute(QStringLiteral("delete from journal"));
            Execute(QStringLiteral("delete from journaltext"));
            if (c.storedBefore) {
                // With the day stored beforehand, a broken download must leave the table exactly
                // as it was.
                c.text ? StoreText({a, b}) : Store({a, b});
                ASSERT_EQ(stored(), clean);
            }
            FNotes.Messages.clear();
            FSim.SetCloseAfterPackets(packets);
            ASSERT_TRUE(FService.Connect());
            const bool ok =
                (c.text ? FService.ReadTextJournalToDB(Day, Day, true) : FService.ReadJournalToDB(Day, Day, true)).Ok;
            FService.Disconnect();
            // Waits until the simulator has seen the client leave before the next round.
            ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
            const QStringList after = stored();
            if (ok) {
                EXPECT_TRUE(FNotes.Messages.isEmpty());
                EXPECT_EQ(after, clean);
                ++whole;
                if (whole == 3) // the close-set answers after the last record change nothing
                    break;
                continue;
            }
            ++failed;
            EXPECT_EQ(FNotes.Messages.size(), 1);
            if (c.storedBefore)
                // The broken download leaves the stored day row for row as it was.
                EXPECT_EQ(after, clean);
            else
                EXPECT_TRUE(after.isEmpty() || after == onlyA || after == clean) << after.join(u'\n').toStdString();
            // The next download, over whatever the broken one left, gives exactly the register's rows.
            FSim.SetCloseAfterPackets(-1);
            EXPECT_TRUE(Download(Day, Day, true, c.text));
            EXPECT_EQ(stored(), clean);
            ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
            ASSERT_LT(packets, 100);
        }
        // More than 15 drop points must have produced a failure, so the loop really crossed the
        // download's packets.
        EXPECT_GT(failed, 15);
    }
}

// Generates a seeded journal spanning two days, downloads one day and checks the rebuilt sales
// against what the generator describes.
TEST_F(JournalDownloadTest, SalesOfADownloadedDayAreWhatWasSold) {
    jw::TGeneratorOptions options;
    // A fixed seed makes the generated documents the same on every run.
    options.Seed = 77;
    options.FirstDay = Day.addDays(-1);
    options.Receipts = 120;
    options.ReceiptsPerShift = 40;
    options.ShiftsPerDay = 2;
    options.Articles = 30;
    const std::vector<jw::TDocumentDescription> described = FJournal->Generate(options);
    const QList<jw::TJournalDocument> written = FJournal->Documents();
    ASSERT_EQ(written.size(), static_cast<qsizetype>(described.size()));
    TExpectedSales expected;
    QList<jw::TJournalDocument> ofTheDay;
    // Descriptions and written documents pair by index, which the size check above guards; only
    // those dated Day count.
    for (std::size_t i = 0; i < described.size(); ++i) {
        if (described[i].When.date() != Day)
            continue;
        expected.AddDocument(described[i], written[static_cast<qsizetype>(i)]);
        ofTheDay << written[static_cast<qsizetype>(i)];
    }
    ASSERT_FALSE(ofTheDay.isEmpty());

    ASSERT_TRUE(Download(Day, Day, true));
    EXPECT_EQ(Stored(), Expected(ofTheDay));
    const TSalesRebuildResult sales = FService.GenerateSales(Day, Day, Serial);
    EXPECT_GT(sales.List->Count(), 10);
    ExpectSales(*sales.List, expected, "downloaded day");
    // The rebuild returns 101 when the expected sales hold sum errors and 0 otherwise.
    EXPECT_EQ(sales.Code, expected.SumErrors > 0 ? 101 : 0);
    // A later rebuild whose receipts all agree does not repeat an earlier mismatch.
    const TSalesRebuildResult later = FService.GenerateSales(Day.addDays(-30), Day.addDays(-30), Serial);
    EXPECT_EQ(later.List->Count(), 0);
    EXPECT_EQ(later.Code, 0);

    // A blank serial gives an empty list without the database.
    FService.SetDBName(QStringLiteral("/nonexistent/TvDB.FDB"));
    EXPECT_EQ(FService.GenerateSales(Day, Day, QStringLiteral("  ")).List->Count(), 0);
}

// "Прочитать продажи" as one operation: the range downloaded, the register's sales computed, the
// connection closed; without a download the stored sales of the register stored last; a register
// that does not answer says so, and nothing is computed.
TEST_F(JournalDownloadTest, ReadingSalesDownloadsTheRangeAndComputesTheRegistersSales) {
    Put(ThreeReceipts());
    // Reads the day with a download, then computes that register's sales.
    const TSalesReadResult read = FService.ReadSales({.First = Day, .Last = Day, .Download = true});
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Downloaded.Documents, 3);
    EXPECT_EQ(read.Registers, TSalesQuery::Single(Serial));
    EXPECT_EQ(read.Sales.Code, TSalesCode::scSales);
    EXPECT_EQ(read.Sales.Total.Sum, read.Sales.Tables.TotalSum());
    EXPECT_TRUE(read.IncompleteDays.isEmpty());
    // ReadSales closes the connection it opened itself.
    EXPECT_FALSE(FService.Connected());
    EXPECT_TRUE(FStatuses.contains({QStringLiteral("Формирование продаж..."), -1}));

    // Without Download nothing is read from the register, yet the stored day gives the same
    // register and total.
    const TSalesReadResult stored = FService.ReadSales({.First = Day, .Last = Day});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.Downloaded.Documents, 0);
    EXPECT_EQ(stored.Registers, read.Registers);
    EXPECT_EQ(stored.Sales.Total.Sum, read.Sales.Total.Sum);

    // Points the service at the port ClosedLoopbackPort gives, so the next read fails to connect
    // and reports sfNoConnection.
    FService.SetPort(QString::number(testports::ClosedLoopbackPort()));
    FNotes.Messages.clear();
    const TSalesReadResult none = FService.ReadSales({.First = Day, .Last = Day, .Download = true});
    EXPECT_EQ(none.Failure, TSalesReadFailure::sfNoConnection);
    EXPECT_TRUE(none.Registers.isEmpty());
    EXPECT_EQ(none.Sales.Code, TSalesCode::scNoSales);
    EXPECT_FALSE(FNotes.Messages.isEmpty());
}

// Checks that clearing with the serial filter removes only the connected register's rows, and
// without it every row.
TEST_F(JournalDownloadTest, ClearingTheTables) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    ASSERT_TRUE(Download(Day, Day, true));
    ASSERT_TRUE(Download(Day, Day, true, true));
    // A row under another serial in each table, which the filtered clearing must keep.
    Execute(QStringLiteral("insert into journal (serial, recnum) values ('ZZ00000001', 0)"));
    Execute(QStringLiteral("insert into journaltext (serial, strnum) values ('ZZ00000001', 0)"));
    const auto count = [&](const char* table) {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table)));
        return q.FieldByName("N").AsInt64();
    };
    // With the filter by serial only the connected register's rows go.
    FService.SetFilterDataBySerial(true);
    ASSERT_TRUE(FService.Connect());
    FService.ClearJournalTable();
    FService.ClearTextJournalTable();
    FService.Disconnect();
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(count("journaltext"), 1);
    // Without the filter the tables are cleared with no connection, and every row goes.
    FService.SetFilterDataBySerial(false);
    FService.ClearJournalTable();
    FService.ClearTextJournalTable();
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journaltext"), 0);
}

// Checks that a database that cannot be opened raises EDatabaseError out of the download and still
// clears the status.
TEST_F(JournalDownloadTest, ADatabaseThatCannotBeOpenedRaisesItsError) {
    Put(ThreeReceipts());
    // The file lies in a directory that does not exist.
    FService.SetDBName(FLogDir.filePath(QStringLiteral("missing/TvDB.FDB")));
    // Connecting concerns only the register, so it succeeds; the database is opened when the
    // download starts.
    ASSERT_TRUE(FService.Connect());
    EXPECT_THROW(FService.ReadJournalToDB(Day, Day, true), EDatabaseError);
    FService.Disconnect();
    EXPECT_EQ(FStatuses.last(), qMakePair(QString(), -1));
}

// Checks that, when the register reports a serial of the wrong form, no download, clearing,
// article operation or sales rebuild touches the tables or writes a file.
TEST_F(JournalDownloadTest, NothingIsStoredDeletedOrSelectedUnderASerialOfTheWrongForm) {
    const QList<jw::TJournalDocument> docs = ThreeReceipts();
    Put(docs);
    const QString wrong = QStringLiteral("AB123");
    // The service then holds "#ERROR#" as the cash serial, as each case checks after connecting.
    FSim.SetSerial(wrong);
    const auto count = [&](const char* table) {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table)));
        return q.FieldByName("N").AsInt64();
    };
    // What earlier downloads left, and a row an older version filed under the register object's mark.
    Store(docs);
    StoreText(docs);
    // A journal row under "#ERROR#", which no operation may select, delete or replace.
    Execute(QStringLiteral("insert into journal (serial, sdate, recnum, docnum) values ('#ERROR#', ?, 0, 1)"), {Day});
    Execute(QStringLiteral("insert into articles (serial, code, name) values ('', 1, 'A')"));
    // Row counts before the cases; each case must leave all three unchanged.
    const qint64 journal = count("journal"), text = count("journaltext"), articles = count("articles");
    const QString tooShort = WrongSerialMessage(wrong);

    const struct {
        const char* name;
        bool filter;
        std::function<bool()> run;
        QString message;
    } cases[] = {
        {"journal download", false, [&] { return FService.ReadJournalToDB(Day, Day, true).Ok; }, tooShort},
        {"journal download keeping rows", false, [&] { return FService.ReadJournalToDB(Day, Day, false).Ok; },
         tooShort},
        {"receipt texts download", false, [&] { return FService.ReadTextJournalToDB(Day, Day, true).Ok; }, tooShort},
        {"clearing the journal", true, [&] { return FService.ClearJournalTable().Ok; }, tooShort},
        {"clearing the receipt texts", true, [&] { return FService.ClearTextJournalTable().Ok; }, tooShort},
        {"reading articles", true, [&] { return FService.ReadArticles().Ok; }, tooShort},
        {"clearing articles", true, [&] { return FService.ClearArticlesTable().Ok; }, tooShort},
        {"articles to CSV", true,
         [&] { return FService.WriteArticlesToCSV(FLogDir.filePath(QStringLiteral("a.csv"))).Ok; }, tooShort},
        {"connection check", false, [&] { return FService.CheckConnect(); }, tooShort},
        {"sales of the mark", false,
         [&] { return FService.GenerateSales(Day, Day, QStringLiteral("#ERROR#")).List != nullptr; },
         WrongSerialMessage(QStringLiteral("#ERROR#"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FNotes.Messages.clear();
        FService.SetFilterDataBySerial(c.filter);
        ASSERT_TRUE(FService.Connect()) << FNotes.Messages.join(u'\n').toStdString();
        EXPECT_EQ(FService.CashSerial(), QByteArray("#ERROR#"));
        EXPECT_FALSE(c.run());
        FService.Disconnect();
        EXPECT_EQ(FNotes.Messages, QStringList{c.message});
        EXPECT_EQ(count("journal"), journal);
        EXPECT_EQ(count("journaltext"), text);
        EXPECT_EQ(count("articles"), articles);
        // Writing the CSV fails before the file is created.
        EXPECT_FALSE(QFileInfo::exists(FLogDir.filePath(QStringLiteral("a.csv"))));
    }
    FService.SetFilterDataBySerial(false);
    // The serial number stored last is that of a register, not the mark.
    EXPECT_EQ(FService.GetLastDBCashSerial(), Serial);
}
