// The stored journal checked for what is missing, over journals the simulated register sends and
// journals stored as they stand: documents left out give exactly those gaps, a download that breaks
// off leaves its day incomplete until the next one completes it, receipts that do not add up are
// found whether a download checked them or not, and days with texts but no journal or the other
// way round are named.
#include "ArticleTestSupport.h"
#include "ExpectedSales.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "ServiceWiring.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TvRROInit.h"

#include <gtest/gtest.h>

using namespace regsim;

// Lets gtest print QString values as their text in failure messages, which the Cyrillic names and
// findings need.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << S.toStdString();
}

namespace {

// The serial and the register name appear in every finding text checked below, and Register is the
// only register each audit is asked about.
const QString Serial = QStringLiteral("ТВ00000042");
const TSalesRegister Register{QStringLiteral("Касса 1"), Serial};
const QDate Day(2024, 3, 5);

// Findings of a kind as "kind first last"; without a kind, all but the receipts that do not add up
// (a generated journal has some of its own).
QStringList Brief(const std::vector<TAuditFinding>& Findings, std::optional<TAuditKind> Only = std::nullopt) {
    QStringList out;
    // With Only set, keeps that kind alone; without it, drops mismatches. For example, a gap over
    // documents 7 to 9 becomes "ПРОПУСК 7 9".
    for (const TAuditFinding& f : Findings)
        if (Only ? f.Kind == *Only : f.Kind != TAuditKind::akMismatch)
            out << QStringLiteral("%1 %2 %3").arg(AuditKindName(f.Kind)).arg(f.First).arg(f.Last);
    return out;
}

class JournalAudit : public ::testing::Test {
protected:
    // The journal is installed and the serial set before Start, so the simulated register answers
    // with them from its first request. The service is then pointed at the simulator's port and
    // the test database.
    void SetUp() override {
        InstallJournal(FSim, FJournal);
        FSim.SetSerial(Serial);
        ASSERT_TRUE(FSim.Start());
        servicetest::Wire(FService, FSim.Port(), 2000, FDb.Path());
    }
    // Disconnects even when a test leaves the service connected.
    void TearDown() override { FService.Disconnect(); }

    // The journal's records and printed lines of the days downloaded.
    bool Download(const QDate& From, const QDate& To, bool Texts = true) {
        // Texts are read only when the journal was. After a successful Connect the service is
        // always disconnected, so each Download uses a connection of its own.
        if (!FService.Connect())
            return false;
        bool ok = FService.ReadJournalToDB(From, To, true).Ok;
        if (ok && Texts)
            ok = FService.ReadTextJournalToDB(From, To, true).Ok;
        FService.Disconnect();
        return ok;
    }
    TAuditResult Audit(const QDate& From, const QDate& To) {
        // Audits the one register from From to To, and records a failure with its error text
        // without stopping the test.
        const TAuditResult r = FService.AuditJournal({From, To, {Register}});
        EXPECT_TRUE(r) << r.Error.toStdString();
        return r;
    }
    void Execute(const QString& Sql, const QVariantList& Values = {}) {
        TMyQuery q(&Reader());
        q.ExecuteSQL(Sql, Values);
    }
    // The documents' journal rows stored as they stand, without what a download records of its days.
    void StoreRows(const QList<jw::TJournalDocument>& Docs) {
        // All three tables are emptied so the audit sees only these rows, with no record of
        // downloaded days and no mismatch found when storing.
        Execute(QStringLiteral("delete from journal"));
        Execute(QStringLiteral("delete from journal_days"));
        Execute(QStringLiteral("delete from journal_mismatches"));
        TMyQuery q(&Reader());
        q.SetAutoCommit(false); // one transaction for all rows
        for (const jw::TJournalDocument& d : Docs)
            for (const jw::TJournalRow& r : d.Rows(Serial))
                q.ExecuteSQL(QStringLiteral("insert into journal (serial, sdate, recnum, transstring, transsq, docnum) "
                                            "values (?, ?, ?, ?, ?, ?)"),
                             {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
        q.Close();
    }
    // What the downloads recorded of the days: "day complete lastdoc brokendoc checked".
    QStringList DayRecords(bool Texts = false) {
        TMyQuery q(&Reader());
        // A NULL LASTDOC or BROKENDOC shows as -1, so a first day read whole up to its Z report
        // gives "… 1 21 -1 1".
        q.ExecuteSQL(QStringLiteral("select * from journal_days where texts = ? order by sdate"), {Texts ? 1 : 0});
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(q.FieldByName("SDATE").Value().toDate().toString(Qt::ISODate))
                       .arg(q.FieldByName("COMPLETE").AsInt64())
                       .arg(q.FieldByName("LASTDOC").IsNull() ? -1 : q.FieldByName("LASTDOC").AsInt64())
                       .arg(q.FieldByName("BROKENDOC").IsNull() ? -1 : q.FieldByName("BROKENDOC").AsInt64())
                       .arg(q.FieldByName("CHECKED").AsInt64());
        return out;
    }
    TMyDB& Reader() {
        // One connection serves the whole fixture; it is opened on first use, after FDb has
        // created the file.
        if (!FReader)
            FReader = std::make_unique<TMyDB>(QString(), FDb.Path(), QString(), QString());
        return *FReader;
    }
    // A generated journal of three days of 20 receipts in the simulator; its documents in order.
    QList<jw::TJournalDocument> Generate(const std::set<uint32_t>& LeftOut = {}, int MismatchPercent = 0) {
        jw::TGeneratorOptions o;
        // A fixed seed makes every call generate the same documents. With 60 receipts at 20 per
        // shift, each of the three days is closed by a Z report, so documents 1-21, 22-42 and
        // 43-63 fall on the first, second and third day.
        o.Seed = 5;
        o.FirstDay = Day;
        o.Receipts = 60;
        o.ReceiptsPerShift = 20;
        o.Articles = 20;
        o.PaymentForms = true;
        o.MismatchPercent = MismatchPercent;
        o.LeftOut = LeftOut;
        // Clearing first keeps documents from an earlier call in the same test out of the new
        // journal.
        FJournal->Clear();
        FDescriptions = FJournal->Generate(o);
        return FJournal->Documents();
    }

    // Members are built in order, so FDb makes the file before FService is wired to it and FNotes
    // exists before FService takes it. FReader is destroyed first, closing its connection before
    // FDb removes the folder.
    arttest::TArticleDb FDb;
    std::shared_ptr<TSimJournal> FJournal = std::make_shared<TSimJournal>();
    TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    std::unique_ptr<TMyDB> FReader;
    std::vector<jw::TDocumentDescription> FDescriptions;
};

} // namespace

TEST_F(JournalAudit, DocumentsLeftOutGiveExactlyThoseGaps) {
    // 63 documents over three days: 20 receipts and a Z report a day, numbered 1 to 63.
    const struct {
        const char* Name;
        std::set<uint32_t> LeftOut;
        QStringList Gaps;
    } cases[] = {
        {"nothing left out", {}, {}},
        {"one receipt", {5}, {"ПРОПУСК 5 5"}},
        {"three in a row and one more", {7, 8, 9, 30}, {"ПРОПУСК 7 9", "ПРОПУСК 30 30"}},
        {"across the end of a day", {21, 22, 23}, {"ПРОПУСК 21 23"}},
        {"the first of the range is not compared with what lies before it", {1, 2}, {}},
        {"the last documents are not known to be missing", {62, 63}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QList<jw::TJournalDocument> docs = Generate(c.LeftOut);
        // Left-out documents keep their numbers but are not generated, so the documents present
        // and the ones left out together make 63.
        ASSERT_EQ(docs.size() + c.LeftOut.size(), 63u);
        // Each case is audited twice: after a real download, which also records its days and reads
        // the texts, and from the same rows stored directly, where the audit must rebuild the days
        // itself.
        for (const bool downloaded : {true, false}) {
            SCOPED_TRACE(downloaded ? "downloaded" : "stored as it stands");
            if (downloaded) {
                Execute(QStringLiteral("delete from journal"));
                ASSERT_TRUE(Download(Day, Day.addDays(2))) << FNotes.Messages.join(u'\n').toStdString();
            } else {
                StoreRows(docs);
            }
            const TAuditResult r = Audit(Day, Day.addDays(2));
            EXPECT_EQ(Brief(r.Findings, TAuditKind::akGap), c.Gaps);
            EXPECT_EQ(r.Summary.Count(TAuditKind::akGap), c.Gaps.size());
            if (downloaded) { // receipt texts of every day, the days read whole
                // After a whole download with texts, every finding other than a mismatch must be
                // one of the expected gaps, so no incomplete day and no missing texts may appear.
                EXPECT_EQ(r.Summary.Total() - r.Summary.Count(TAuditKind::akMismatch), c.Gaps.size())
                    << Brief(r.Findings).join(u'\n').toStdString();
            }
        }
    }
    // The sentence names the register, the documents and the documents around them.
    Generate({7, 8, 9, 21});
    Execute(QStringLiteral("delete from journal"));
    ASSERT_TRUE(Download(Day, Day.addDays(2)));
    TAuditResult r = Audit(Day, Day.addDays(2));
    // Keeps only the gaps: 7-9 within the first day, and 21, the first day's Z report, whose
    // neighbours lie on the first and the second day.
    std::erase_if(r.Findings, [](const TAuditFinding& f) { return f.Kind != TAuditKind::akGap; });
    ASSERT_EQ(r.Findings.size(), 2u);
    EXPECT_EQ(r.Findings[0].Text, "ЭККА «Касса 1»: нет документов 7-9, между 05.03.2024 08:02:00 и 08:03:20");
    EXPECT_EQ(r.Findings[1].Text, "ЭККА «Касса 1»: нет документа 21, между 05.03.2024 08:06:40 и 06.03.2024 08:00:20");
    EXPECT_EQ(AuditCsvLine(r.Findings[0]),
              "ТВ00000042;ПРОПУСК;7;9;\"ЭККА «Касса 1»: нет документов 7-9, между 05.03.2024 08:02:00 и "
              "08:03:20\"\r\n");
    // Four documents in two gaps: three from 7-9 and one from 21.
    EXPECT_EQ(r.Summary.MissingDocuments, 4);
    EXPECT_TRUE(r.Summary.Text().startsWith("пропусков 2 (документов 4)")) << r.Summary.Text().toStdString();
}

TEST_F(JournalAudit, ADayNotDownloadedWholeSaysSoUntilTheNextDownloadCompletesIt) {
    const QList<jw::TJournalDocument> docs = Generate();
    // Document 31 is the tenth document of the second day, so a break there leaves that day partly
    // read.
    ASSERT_EQ(docs[30].Header().DocNumber, 31u);
    ASSERT_EQ(docs[30].Header().When.date(), Day.addDays(1));
    // In the first case the download fails, the second day is recorded incomplete up to document
    // 30 and the third day not at all. In the second case the download goes on past 31 and marks
    // the second day complete up to 42, but with 31 as its broken document. The audit reports that
    // as both a gap and an incomplete day.
    const struct {
        const char* Name;
        TSimBreak How;
        bool Ok;
        QStringList Days;     // the records of the download
        QStringList Findings; // of the second day
        QString Text;
    } cases[] = {
        {"the connection drops in document 31",
         [] {
             TSimBreak b;
             b.After = 1;
             b.Close = true;
             return b;
         }(),
         false,
         {"2024-03-05 1 21 -1 1", "2024-03-06 0 30 -1 1"},
         {"НЕПОЛНЫЙ ДЕНЬ 30 -1"},
         "ЭККА «Касса 1», 06.03.2024: день загружен не полностью (до документа 30)"},
        {"document 31 breaks off and is left out",
         [] {
             TSimBreak b;
             b.After = 1;
             b.HeaderError = true;
             return b;
         }(),
         true,
         {"2024-03-05 1 21 -1 1", "2024-03-06 1 42 31 1", "2024-03-07 1 63 -1 1"},
         {"ПРОПУСК 31 31", "НЕПОЛНЫЙ ДЕНЬ 42 31"},
         "ЭККА «Касса 1», 06.03.2024: день загружен не полностью (документ 31 пропущен: его чтение прервалось)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Execute(QStringLiteral("delete from journal"));
        Execute(QStringLiteral("delete from journal_days"));
        // Breaks from the previous case are cleared before the new one is set on document 31.
        FJournal->ClearBreaks();
        FJournal->SetBreak(31, c.How);
        EXPECT_EQ(Download(Day, Day.addDays(2), false), c.Ok);
        EXPECT_EQ(DayRecords(), c.Days);
        const TAuditResult r = Audit(Day.addDays(1), Day.addDays(1));
        QStringList found = Brief(r.Findings);
        // The download ran without texts, so each case also gets a missing-texts finding for the
        // second day as far as it was read (22-30 or 22-42), and these lines drop it.
        found.removeAll(QStringLiteral("НЕТ ТЕКСТОВ 22 30"));
        found.removeAll(QStringLiteral("НЕТ ТЕКСТОВ 22 42"));
        EXPECT_EQ(found, c.Findings);
        const auto incomplete = std::find_if(r.Findings.begin(), r.Findings.end(), [](const TAuditFinding& f) {
            return f.Kind == TAuditKind::akIncompleteDay;
        });
        ASSERT_NE(incomplete, r.Findings.end());
        EXPECT_EQ(incomplete->Text, c.Text);
        // The figures of the day say so too.
        const std::vector<TJournalDay> days = FService.IncompleteDays({Day, Day.addDays(2), {Register}});
        ASSERT_EQ(days.size(), 1u);
        EXPECT_EQ(IncompleteDayText(Register, days[0]), c.Text);
        EXPECT_EQ(FService.EarliestIncompleteDay(Serial, false), Day.addDays(1));

        // The next download of the day completes it.
        FJournal->ClearBreaks();
        // Downloading the second and third days again without a break must mark the second day
        // complete with no broken document. After that, neither an incomplete day nor the gap at
        // 31 remains.
        ASSERT_TRUE(Download(Day.addDays(1), Day.addDays(2), false));
        EXPECT_EQ(DayRecords(), (QStringList{"2024-03-05 1 21 -1 1", "2024-03-06 1 42 -1 1", "2024-03-07 1 63 -1 1"}));
        EXPECT_EQ(Brief(Audit(Day, Day.addDays(2)).Findings, TAuditKind::akIncompleteDay), QStringList());
        EXPECT_EQ(Brief(Audit(Day, Day.addDays(2)).Findings, TAuditKind::akGap), QStringList());
        EXPECT_EQ(FService.EarliestIncompleteDay(Serial, false), std::nullopt);
    }
}

TEST_F(JournalAudit, ReceiptsThatDoNotAddUpAreFoundCheckedOrNot) {
    // A mismatch percentage of 10 makes the generator spoil some receipts. TExpectedSales is given
    // each document with its description, and each document whose addition raises SumErrors is one
    // the audit must report as "НЕСОВПАДЕНИЕ n n".
    const QList<jw::TJournalDocument> docs = Generate({}, 10);
    TExpectedSales expected;
    QStringList mismatched;
    for (std::size_t i = 0; i < FDescriptions.size(); ++i) {
        const int before = expected.SumErrors;
        expected.AddDocument(FDescriptions[i], docs[static_cast<qsizetype>(i)]);
        if (expected.SumErrors > before)
            mismatched << QStringLiteral("НЕСОВПАДЕНИЕ %1 %1").arg(FDescriptions[i].DocNumber);
    }
    // More than one, so the comparison below covers a list and not a single finding.
    ASSERT_GT(mismatched.size(), 1);
    ASSERT_TRUE(Download(Day, Day.addDays(2)));
    {
        TMyQuery q(&Reader());
        q.ExecuteSQL(QStringLiteral("select count(*) as N from journal_mismatches"));
        // The download checks receipts as it stores them, leaving one journal_mismatches row per
        // spoiled receipt.
        EXPECT_EQ(q.FieldByName("N").AsInt64(), mismatched.size()) << "checked when stored";
    }
    const TAuditResult checked = Audit(Day, Day.addDays(2));
    EXPECT_EQ(Brief(checked.Findings, TAuditKind::akMismatch), mismatched);
    // Apart from mismatches, a whole download with texts must leave no finding at all.
    EXPECT_EQ(Brief(checked.Findings), QStringList());
    // Without the downloads' records the days are rebuilt: the same receipts.
    Execute(QStringLiteral("delete from journal_days"));
    const TAuditResult rebuilt = Audit(Day, Day.addDays(2));
    EXPECT_EQ(rebuilt.Findings, checked.Findings);
    ASSERT_FALSE(checked.Findings.empty());
    const TAuditFinding& first = checked.Findings.front();
    // The sentence begins with the register, the receipt number and a date that starts with a zero
    // on each generated day, and goes on to the sum by lines.
    EXPECT_TRUE(first.Text.startsWith(QStringLiteral("ЭККА «Касса 1»: чек № %1 от 0").arg(first.First)))
        << first.Text.toStdString();
    EXPECT_TRUE(first.Text.contains(QStringLiteral(": по строкам "))) << first.Text.toStdString();
}

TEST_F(JournalAudit, DaysWithTextsButNoJournalOrTheOtherWayRound) {
    Generate();
    ASSERT_TRUE(FService.Connect());
    // The journal covers the first two days and the texts the last two, so only the second day has
    // both.
    ASSERT_TRUE(FService.ReadJournalToDB(Day, Day.addDays(1), true));
    ASSERT_TRUE(FService.ReadTextJournalToDB(Day.addDays(1), Day.addDays(2), true));
    FService.Disconnect();
    TAuditResult r = Audit(Day, Day.addDays(2));
    std::erase_if(r.Findings, [](const TAuditFinding& f) { return f.Kind == TAuditKind::akMismatch; });
    // The first day lacks texts for documents 1-21 and the third day lacks the journal for 43-63.
    // The generator's own mismatches were dropped first.
    EXPECT_EQ(Brief(r.Findings), (QStringList{"НЕТ ТЕКСТОВ 1 21", "НЕТ ЖУРНАЛА 43 63"}));
    ASSERT_EQ(r.Findings.size(), 2u);
    EXPECT_EQ(r.Findings[0].Text, "ЭККА «Касса 1», 05.03.2024: журнал загружен, текстов чеков нет (документы 1-21)");
    EXPECT_EQ(r.Findings[1].Text, "ЭККА «Касса 1», 07.03.2024: тексты чеков загружены, журнала нет (документы 43-63)");
    EXPECT_TRUE(r.Summary.Text().startsWith("дней без текстов чеков 1, дней без журнала 1"))
        << r.Summary.Text().toStdString();
    // Clearing a table takes what the downloads recorded of its days with it.
    ASSERT_TRUE(FService.ClearJournalTable());
    EXPECT_EQ(DayRecords(), QStringList());
    // The text records of the second and third day stay.
    EXPECT_EQ(DayRecords(true).size(), 2);
}

TEST_F(JournalAudit, RegistersStoredInTheDatabase) {
    // Document a is stored under two serials on the first day, and b three days later under a
    // third serial.
    jw::TJournalDocument a(1, QDateTime(Day, QTime(9, 0)), 'F', 1), b(1, QDateTime(Day.addDays(3), QTime(9, 0)));
    a.Sale(1, 1000, 100).Close();
    b.Sale(1, 1000, 100).Close();
    for (const auto& [doc, serial] : {std::pair{a, QStringLiteral("ТВ00000003")},
                                      {a, QStringLiteral("ТВ00000001")},
                                      {b, QStringLiteral("ТВ00000002")}})
        for (const jw::TJournalRow& r : doc.Rows(serial))
            Execute(QStringLiteral("insert into journal (serial, sdate, recnum, transstring, transsq, docnum) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
    const QList<TSalesRegister> known{{QStringLiteral("Касса 3"), QStringLiteral("ТВ00000003")}};
    // Only serials with rows in the range come back, here ordered by serial. A serial in the known
    // list takes its name from there; the others have an empty name.
    EXPECT_EQ(FService.StoredRegisters(Day, Day, known),
              (QList<TSalesRegister>{{QString(), QStringLiteral("ТВ00000001")}, known[0]}));
    // Widening the range to the fourth day brings in the third serial, while the days in between
    // hold no rows.
    EXPECT_EQ(FService.StoredRegisters(Day, Day.addDays(3), {}).size(), 3);
    EXPECT_TRUE(FService.StoredRegisters(Day.addDays(1), Day.addDays(2), {}).isEmpty());
}
