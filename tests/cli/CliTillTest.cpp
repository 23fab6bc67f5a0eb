// The till commands of talvora-zevo-cli over what a poll of simulated registers stored: payments
// and exceptions in their files, the totals of a view, the journal's audit and its exit status, the
// poll naming what the checks found, and a day a download broke off warned of until the next poll
// completes it.
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TestDirs.h"
#include "Win1251.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Lets gtest failure messages show a QString as its UTF-8 text.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << S.toStdString();
}

// The day of every journal document, the same date that DayArgs passes as --date.
const QDate Day(2024, 3, 5);

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Journal is shared with the simulator through InstallJournal, so documents added later are
// served; Sim sits behind a unique_ptr, so the simulator does not move when FRegisters
// reallocates.
struct TRegister {
    QString Name;
    QString Serial;
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
};

// Minute counts from 09:00, e.g. 70 gives 10:10; ZNum is the shift number that shows up in the CSV
// rows, 7 by default.
jw::TJournalDocument Doc(uint32_t Number, int Minute, char Type = 'F', uint32_t ZNum = 7) {
    return jw::TJournalDocument(Number, QDateTime(Day, QTime(9 + Minute / 60, Minute % 60)), Type, ZNum);
}

class CliTillTest : public ::testing::Test {
protected:
    // Each test gets its own folder, a copy of the program and a new database in shop.FDB.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), FDir.path());
        ASSERT_FALSE(FProgram.isEmpty());
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
    }
    // The journal is installed before the simulator starts; the reference returned points into
    // FRegisters and is valid only until the next Add, since push_back may reallocate.
    TRegister& Add(const QString& Name, const QString& Serial, const QList<jw::TJournalDocument>& Docs) {
        FRegisters.push_back({Name, Serial});
        TRegister& r = FRegisters.back();
        regsim::InstallJournal(*r.Sim, r.Journal);
        r.Sim->SetSerial(Serial);
        EXPECT_TRUE(r.Sim->Start());
        for (const jw::TJournalDocument& d : Docs)
            r.Journal->Add(d);
        return r;
    }
    // One Register element for each register added, with its simulator's port; it must be called
    // after the last Add.
    void WriteSettings() {
        QString list;
        for (const TRegister& r : FRegisters)
            list +=
                QStringLiteral("<Register Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\"/>").arg(r.Name).arg(r.Sim->Port());
        QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><Registers>%1</Registers></Config>\n")
                .arg(list)
                .toUtf8());
    }
    // Every command runs against this test's database, and may take up to 120000 ms.
    TRun Run(const QStringList& Args) {
        const testdirs::TProgramRun run =
            testdirs::RunProgram(FProgram, Args + QStringList{QStringLiteral("--db"), FDb}, QByteArray(), 120000);
        return {run.exitCode, run.out, run.err};
    }
    // The text of a file the program wrote, from Windows-1251.
    QString Csv(const QString& Path) const {
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
        return win1251::Decode(f.readAll());
    }
    // A path inside the test's folder.
    QString File(const char* Name) const { return FDir.filePath(QString::fromLatin1(Name)); }

    QTemporaryDir FDir;
    QString FProgram;
    QString FDb;
    std::vector<TRegister> FRegisters;
};

// Every till command in these tests looks at this one day.
const QStringList DayArgs{QStringLiteral("--date"), QStringLiteral("2024-03-05")};

} // namespace

TEST_F(CliTillTest, PaymentsExceptionsAndTheAuditOfWhatThePollStored) {
    // The first register: cash with change, card, a return, a void and a total off, a split
    // receipt; document 3 is missing from its journal.
    jw::TJournalDocument d1 = Doc(1, 0), d2 = Doc(2, 10), d4 = Doc(4, 30, 'S'), d5 = Doc(5, 40), d6 = Doc(6, 50);
    // Amounts are in hundredths and quantities in thousandths: 2000 at 150 is 2.000 at 1.50, and
    // paying 300 out of 500 given leaves 200 change.
    d1.Sale(1, 2000, 150).TotalCheck().Payment(300, 1, 500);
    d2.Sale(2, 1000, 1000).Adjust({jw::akPercentDiscount, 1000}).TotalCheck().Payment(900, 2, 0, jw::CardForm);
    d4.Sale(3, 1000, 400).TotalCheck().Payment(400);
    d5.Sale(4, 1000, 500).Sale(5, 1000, 100).Void(jw::TJournalDocument::Line(5, 1000, 100)).TotalCheck(600);
    d5.Payment(500);
    d6.Sale(6, 1000, 2000).TotalCheck().Payment(800, 2, 0, jw::CardForm).Payment(1200, 1, 2000);
    Add(QStringLiteral("Касса 1"), QStringLiteral("ТЗ00000001"), {d1, d2, d4, d5, d6});
    // The second: a whole void and a markup.
    jw::TJournalDocument e1 = Doc(1, 60, 'F', 3);
    e1.Sale(7, 1000, 300).WholeVoid().Sale(8, 1000, 200).Adjust({jw::akAmountMarkup, 50});
    e1.TotalCheck().Payment(250, 1, 300);
    Add(QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000002"), {e1});
    WriteSettings();

    // The poll prints one line per register, ending with what the journal check found.
    const TRun poll = Run({QStringLiteral("poll")});
    ASSERT_EQ(poll.ExitCode, 0) << poll.Err.toStdString();
    const QStringList lines = poll.Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << poll.Out.toStdString();
    EXPECT_TRUE(
        lines[0].endsWith(QStringLiteral("; проверка журнала: пропусков 1 (документов 1), несовпадений сумм 1")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("; проверка журнала: замечаний нет"))) << lines[1].toStdString();

    // Cash row of register 1: 300+500+1200 minus the 400 return of d4 gives 16.00 paid; the 200
    // and 800 change give 10.00, and 26.00 is received. Card: 900+800 = 17.00.
    const QString payments = QStringLiteral("ТЗ00000001;7;ГОТІВКА;4;26.00;10.00;16.00\r\n"
                                            "ТЗ00000001;7;КАРТКА;2;17.00;0.00;17.00\r\n"
                                            "ТЗ00000002;3;ГОТІВКА;1;3.00;0.50;2.50\r\n");
    const QString exceptions =
        QStringLiteral("ТЗ00000001;7;2;\"05.03.2024 09:10:00\";СКИДКА;2;\"Товар 2\";0.000;1.0000\r\n"
                       "ТЗ00000001;7;4;\"05.03.2024 09:30:00\";ВОЗВРАТ;0;;1.000;4.00\r\n"
                       "ТЗ00000001;7;5;\"05.03.2024 09:40:00\";СТОРНО;5;\"Товар 5\";1.000;1.00\r\n"
                       "ТЗ00000001;7;5;\"05.03.2024 09:40:00\";НЕСОВПАДЕНИЕ;0;;0.000;1.00\r\n"
                       "ТЗ00000002;3;1;\"05.03.2024 10:00:00\";АННУЛИРОВАНИЕ;0;;0.000;3.00\r\n"
                       "ТЗ00000002;3;1;\"05.03.2024 10:00:00\";НАДБАВКА;8;\"Товар 8\";0.000;0.5000\r\n");
    const QString byKind =
        QStringLiteral("СТОРНО;1;1.000;1.00\r\nАННУЛИРОВАНИЕ;1;0.000;3.00\r\nВОЗВРАТ;1;1.000;4.00\r\n"
                       "СКИДКА;1;0.000;1.0000\r\nНАДБАВКА;1;0.000;0.5000\r\nНЕСОВПАДЕНИЕ;1;0.000;1.00\r\n");
    // The gap is document 3, between d2 at 09:10 and d4 at 09:30; d5's lines come to 500+100-100 =
    // 5.00, while its total is 6.00.
    const QString audit =
        QStringLiteral("ТЗ00000001;ПРОПУСК;3;3;\"ЭККА «Касса 1»: нет документа 3, между 05.03.2024 09:10:00 и "
                       "09:30:00\"\r\n"
                       "ТЗ00000001;НЕСОВПАДЕНИЕ;5;5;\"ЭККА «Касса 1»: чек № 5 от 05.03.2024 09:40:00: по строкам "
                       "5.00, итог чека 6.00\"\r\n");
    const struct {
        QStringList Args;
        int Exit;
        QString Csv;
    } cases[] = {
        {{QStringLiteral("payments"), QStringLiteral("--all")}, 0, payments},
        // Without --register or --all, every register of the database.
        {{QStringLiteral("payments")}, 0, payments},
        {{QStringLiteral("payments"), QStringLiteral("--register"), QStringLiteral("Касса 2")},
         0,
         payments.section(QStringLiteral("\r\n"), 2)},
        {{QStringLiteral("exceptions"), QStringLiteral("--all")}, 0, exceptions},
        {{QStringLiteral("exceptions"), QStringLiteral("--by"), QStringLiteral("kind")}, 0, byKind},
        {{QStringLiteral("exceptions"), QStringLiteral("--by"), QStringLiteral("shift")},
         0,
         QStringLiteral("ТЗ00000001;7;СТОРНО;1;1.000;1.00\r\nТЗ00000001;7;ВОЗВРАТ;1;1.000;4.00\r\n"
                        "ТЗ00000001;7;СКИДКА;1;0.000;1.0000\r\nТЗ00000001;7;НЕСОВПАДЕНИЕ;1;0.000;1.00\r\n"
                        "ТЗ00000002;3;АННУЛИРОВАНИЕ;1;0.000;3.00\r\nТЗ00000002;3;НАДБАВКА;1;0.000;0.5000\r\n")},
        {{QStringLiteral("audit"), QStringLiteral("--all")}, 3, audit},
        {{QStringLiteral("audit"), QStringLiteral("--register"), QStringLiteral("Касса 2")}, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const QString csv = File("out.csv");
        // The old file is removed so a CSV left by the previous case cannot pass this one.
        QFile::remove(csv);
        const TRun r = Run(c.Args + DayArgs + QStringList{QStringLiteral("--csv"), csv});
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err.toStdString();
        EXPECT_EQ(Csv(csv), c.Csv);
        // The poll completed every day, so no incomplete-day warning may appear.
        EXPECT_FALSE(r.Err.contains(QStringLiteral("загружен не полностью"))) << r.Err.toStdString();
    }
    // On standard output: the audit's sentences, the rows and their totals.
    const TRun found = Run(QStringList{QStringLiteral("audit")} + DayArgs);
    EXPECT_EQ(found.ExitCode, 3);
    EXPECT_EQ(found.Out, QStringLiteral("ЭККА «Касса 1»: нет документа 3, между 05.03.2024 09:10:00 и 09:30:00\n"
                                        "ЭККА «Касса 1»: чек № 5 от 05.03.2024 09:40:00: по строкам 5.00, итог чека "
                                        "6.00\n"));
    EXPECT_TRUE(found.Err.contains(QStringLiteral("пропусков 1 (документов 1), несовпадений сумм 1")))
        << found.Err.toStdString();
    const TRun listed = Run(QStringList{QStringLiteral("exceptions")} + DayArgs);
    EXPECT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    // Each of the six exception rows begins with a serial starting "ТЗ0000000".
    EXPECT_EQ(listed.Out.count(QStringLiteral("ТЗ0000000")), 6) << listed.Out.toStdString();
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("АННУЛИРОВАНИЕ"))) << listed.Out.toStdString();
    const TRun paid = Run(QStringList{QStringLiteral("payments")} + DayArgs);
    EXPECT_TRUE(paid.Out.contains(QStringLiteral("Итого:"))) << paid.Out.toStdString();
    EXPECT_TRUE(paid.Out.contains(QStringLiteral("35.50"))) << paid.Out.toStdString(); // 16.00 + 17.00 + 2.50

    // Reports carry the same: a PDF and a spreadsheet are written.
    const TRun reports = Run(QStringList{QStringLiteral("exceptions"), QStringLiteral("--pdf"), File("e.pdf"),
                                         QStringLiteral("--xlsx"), File("e.xlsx")} +
                             DayArgs);
    EXPECT_EQ(reports.ExitCode, 0) << reports.Err.toStdString();
    // Sizes over 1000 bytes only show that both reports were written with content.
    EXPECT_GT(QFile(File("e.pdf")).size(), 1000);
    EXPECT_GT(QFile(File("e.xlsx")).size(), 1000);

    // Wrong usage, and days without a journal.
    const struct {
        QStringList Args;
        int Exit;
        const char* Err;
    } usage[] = {
        {{QStringLiteral("audit")}, 2, "--date: нужна дата"},
        {QStringList{QStringLiteral("exceptions"), QStringLiteral("--by"), QStringLiteral("year")} + DayArgs, 2,
         "--by kind, shift, hour или article"},
        {QStringList{QStringLiteral("payments"), QStringLiteral("--register"), QStringLiteral("Нет такой")} + DayArgs,
         2, "нет в списке"},
        {{QStringLiteral("audit"), QStringLiteral("--date"), QStringLiteral("2024-03-06")},
         0,
         "В базе данных нет журнала за 06/03/2024"},
    };
    for (const auto& u : usage) {
        SCOPED_TRACE(u.Args.join(u' ').toStdString());
        const TRun r = Run(u.Args);
        EXPECT_EQ(r.ExitCode, u.Exit);
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(u.Err))) << r.Err.toStdString();
    }
}

// Five documents from 09:01 to 09:05; the break set on document 3 makes the first poll exit 1,
// with the stored day reaching only document 2.
TEST_F(CliTillTest, ADayTheDownloadBrokeOffIsWarnedOfUntilTheNextPollCompletesIt) {
    QList<jw::TJournalDocument> docs;
    for (uint32_t n = 1; n <= 5; ++n) {
        jw::TJournalDocument d = Doc(n, static_cast<int>(n));
        d.Sale(n, 1000, 100).Close();
        docs << d;
    }
    TRegister& r = Add(QStringLiteral("Касса 3"), QStringLiteral("ТЗ00000003"), docs);
    regsim::TSimBreak drop;
    drop.After = 1;
    drop.Close = true;
    r.Journal->SetBreak(3, drop);
    WriteSettings();
    EXPECT_EQ(Run({QStringLiteral("poll")}).ExitCode, 1);

    const QString warning = QStringLiteral("ЭККА «Касса 3», 05.03.2024: день загружен не полностью (до документа 2)");
    const QStringList registerArgs{QStringLiteral("--register"), QStringLiteral("Касса 3")};
    // Each reading command still exits 0 but warns about the incomplete day on stderr.
    for (const char* command : {"sales", "payments", "exceptions"}) {
        SCOPED_TRACE(command);
        const TRun run = Run(QStringList{QString::fromLatin1(command)} + registerArgs + DayArgs);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(warning)) << run.Err.toStdString();
    }
    const TRun audit = Run(QStringList{QStringLiteral("audit"), QStringLiteral("--csv"), File("audit.csv")} + DayArgs);
    // The incomplete day counts as a finding: exit 3 and a row with the stored document 2 and the
    // warning.
    EXPECT_EQ(audit.ExitCode, 3);
    EXPECT_TRUE(Csv(File("audit.csv")).contains(QStringLiteral("ТЗ00000003;\"НЕПОЛНЫЙ ДЕНЬ\";2;;\"") + warning + u'"'))
        << Csv(File("audit.csv")).toStdString();

    // The next poll starts at the incomplete day and completes it.
    r.Journal->ClearBreaks();
    const TRun poll = Run({QStringLiteral("poll")});
    EXPECT_EQ(poll.ExitCode, 0) << poll.Err.toStdString();
    EXPECT_TRUE(poll.Out.contains(QStringLiteral("проверка журнала: замечаний нет"))) << poll.Out.toStdString();
    const TRun sales = Run(QStringList{QStringLiteral("sales")} + registerArgs + DayArgs);
    EXPECT_FALSE(sales.Err.contains(QStringLiteral("загружен не полностью"))) << sales.Err.toStdString();
    // Once the day is complete the audit finds nothing and exits 0.
    EXPECT_EQ(Run(QStringList{QStringLiteral("audit")} + DayArgs).ExitCode, 0);
}
