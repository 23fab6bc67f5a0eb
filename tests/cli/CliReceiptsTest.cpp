// The receipt commands of talvora-zevo-cli: the built program on a database whose receipt lines
// it downloaded from the register simulator's journal on loopback.
#include "CliFixture.h"
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "OptionsTaken.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "Win1251.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestDirs.h"

namespace {

// The serial number the simulator reports; every expected "receipts" header line names it after
// "ЭККА".
const QString Serial = QStringLiteral("ТЗ00000007");

using TRun = testdirs::TProgramRun;

class CliReceiptsTest : public TCliFixture {
protected:
    // Order matters: the journal is installed before Start, and receipts added later by Receipt
    // reach the simulator through the shared FJournal.
    void SetUp() override {
        TCliFixture::SetUp();
        // A fatal failure in the base fixture leaves FDir or FProgram unusable, so nothing more is
        // set up.
        if (HasFatalFailure())
            return;
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
        regsim::InstallJournal(FSim, FJournal);
        FSim.SetSerial(Serial);
        ASSERT_TRUE(FSim.Start());
    }
    // Each command gets this test's database and the simulator's loopback address and port, plus
    // --yes, merged in by WithOptionsTaken.
    TRun Run(const QStringList& command) {
        return testdirs::RunProgram(FProgram,
                                    WithOptionsTaken(command, {"--db", FDb, "--ip", "127.0.0.1", "--port",
                                                               QString::number(FSim.Port()), "--yes"}),
                                    {}, 120000);
    }
    // The receipt lines of a day from the simulator into the test's database, by the program.
    void Download(const QDate& Day) {
        const TRun r = Run({"download-receipts", "--date", Day.toString(QStringLiteral("yyyy-MM-dd"))});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Each name becomes one sale, with codes counted from 1 and the same two numbers 1000 and
    // 1250; for {"Молоко", "Сыр"} the codes are 1 and 2. The document is closed and journaled
    // before any download, and it is returned so that its printed lines can be compared.
    jw::TJournalDocument Receipt(uint32_t Number, const QDateTime& When, const QStringList& Names) {
        jw::TJournalDocument d(Number, When);
        int code = 1;
        for (const QString& n : Names)
            d.Sale(code++, 1000, 1250, n);
        d.Close();
        FJournal->Add(d);
        return d;
    }

    QString FDb;
    regsim::TRegisterSimulator FSim;
    // Shared with FSim through InstallJournal, so documents added after Start are still served.
    std::shared_ptr<regsim::TSimJournal> FJournal = std::make_shared<regsim::TSimJournal>();
};

} // namespace

TEST_F(CliReceiptsTest, SavesAndFindsTheDownloadedReceipts) {
    // Receipts 10 and 11 fall on d1 and 12 on d2, so each download brings a different day.
    const QDate d1(2024, 3, 4), d2(2024, 3, 5);
    const QList<jw::TJournalDocument> docs = {
        Receipt(10, QDateTime(d1, QTime(9, 0)), {QStringLiteral("Хлеб")}),
        Receipt(11, QDateTime(d1, QTime(10, 0)), {QStringLiteral("Молоко"), QStringLiteral("Сыр")}),
        Receipt(12, QDateTime(d2, QTime(9, 0)), {QStringLiteral("Чай")}),
    };
    Download(d1);
    Download(d2);

    // Every line in the table's order: an empty line for each receipt's header row, then its
    // printed lines (as the register prints them, leading blanks kept), each with CR LF, in
    // Windows-1251.
    auto printed = [](const jw::TJournalDocument& d) { return d.PrintedLines(); };
    QString expected;
    // For receipt 10 with printed lines L1 and L2, this appends "\r\n" L1 "\r\n" L2 "\r\n".
    for (const auto& d : docs)
        expected += QStringLiteral("\r\n") + printed(d).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QString file = FDir.filePath(QStringLiteral("receipts.txt"));
    TRun r = Run({"save-receipts", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Операция завершена."))) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Comparing the decoded text gives a readable diff; the byte comparison below checks the
    // encoding itself.
    EXPECT_EQ(win1251::Decode(bytes).toStdString(), expected.toStdString());
    EXPECT_EQ(bytes, win1251::Encode(expected));

    // The lowercase "молоко" finds receipt 11 with "Молоко", so case is ignored; on 2024-03-05 it
    // finds nothing, so --date limits the search.
    const struct {
        QStringList args;
        QList<int> receipts;
    } finds[] = {
        {{"--date", "2024-03-04", "--find", "молоко"}, {11}},
        {{"--date", "2024-03-04", "--to", "2024-03-05"}, {10, 11, 12}},
        {{"--date", "2024-03-05", "--find", "12"}, {12}},
        {{"--date", "2024-03-05", "--find", "молоко"}, {}},
    };
    for (const auto& c : finds) {
        r = Run(QStringList{"receipts"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QString shown;
        for (int n : c.receipts) {
            // Receipt numbers 10 to 12 sit at indexes 0 to 2 of docs.
            const jw::TJournalDocument& d = docs[n - 10];
            // Receipts are separated by one blank line, with none before the first.
            if (!shown.isEmpty())
                shown += QLatin1Char('\n');
            shown += QStringLiteral("Чек %1, ЭККА %2, %3\n")
                         .arg(n)
                         .arg(Serial, d.Header().When.date().toString(QStringLiteral("dd.MM.yyyy")));
            shown += printed(d).join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
        EXPECT_EQ(r.out.toStdString(), shown.toStdString()) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Найдено чеков: %1").arg(c.receipts.size()))) << r.err.toStdString();
    }
    // Leaving out --date, or giving it as dd.MM.yyyy, is an option error with exit status 2.
    EXPECT_EQ(Run({"receipts", "--find", "молоко"}).exitCode, 2);
    EXPECT_EQ(Run({"receipts", "--date", "04.03.2024"}).exitCode, 2);
}
