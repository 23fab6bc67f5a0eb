// Polling the registers of the list at once with talvora-zevo-cli: simulated registers on
// loopback, one of them not answering, and a database file made for the test.
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "LoopbackPort.h"
#include "OptionsTaken.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TestDirs.h"
#include "Win1251.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Result of one run of the copied program. ExitCode stays -1 unless the process exits normally.
// Out is standard output cut into its non-empty lines. Err is standard error whole.
struct TPollRun {
    int ExitCode = -1;
    // Empty lines are dropped when this is filled, so an index such as Out[1] counts only lines
    // that hold text.
    QStringList Out;
    QString Err;
};

// One simulated register: its serial number and how many documents its journal holds.
struct TSimRegister {
    // The name the register gets in the settings list; the program's commands select registers by
    // it.
    QString Name;
    QString Serial;
    uint32_t Documents;
    // The simulator serves this journal once InstallJournal has run, so documents added here
    // afterwards are what the program downloads.
    std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
    // Held behind a pointer so each simulator keeps one address while FRegisters grows with
    // push_back and moves its elements.
    std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
};

// Each test gets its own temporary folder holding a copy of the program, a fresh database file,
// and the settings file WriteSettings puts there. The settings file and the Logs folder the tests
// read live beside the copied program.
class CliPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = FDir.filePath(QStringLiteral("talvora-zevo-cli"));
        // TZ_CLI_FILE is the path of the built program, given at build time; the copy is what
        // every Run starts.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), FProgram));
        FDb = FDir.filePath(QStringLiteral("shop.FDB"));
        CreateDatabaseFile(FDb);
    }
    // Starts a register whose journal holds Documents sales of two days.
    void AddSimulated(const QString& Name, const QString& Serial, uint32_t Documents) {
        // Journal and Sim take their defaults here. The reference taken next stays valid only
        // until the next push_back, and it is used within this call alone.
        FRegisters.push_back({Name, Serial, Documents});
        TSimRegister& r = FRegisters.back();
        // The journal and the serial number are given to the simulator before it starts listening.
        regsim::InstallJournal(*r.Sim, r.Journal);
        r.Sim->SetSerial(Serial);
        ASSERT_TRUE(r.Sim->Start());
        for (uint32_t n = 1; n <= Documents; ++n) {
            // The first half of the documents falls on 5 March and the rest on 6 March, with
            // document n at 09:n. With Documents = 4, documents 1 and 2 land on the 5th and 3 and
            // 4 on the 6th. With Documents = 2, document 1 lands on the 5th and document 2 on the
            // 6th. Document n sells for 100 * n, which the sums test reads as n.00.
            jw::TJournalDocument d(
                n, QDateTime(QDate(2024, 3, 2 * n <= Documents ? 5 : 6), QTime(9, static_cast<int>(n))), 'F', 1);
            d.Sale(n, 1000, 100 * n, QStringLiteral("Чай")).Close();
            r.Journal->Add(d);
        }
        // The name goes into the XML unescaped; the names used here have no quotes or ampersands.
        FList += QStringLiteral("<Register Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\"/>").arg(Name).arg(r.Sim->Port());
    }
    // An entry whose port comes from ClosedLoopbackPort, so a poll of it fails. It has no
    // simulator and no FRegisters entry, so loops over FRegisters never meet it.
    void AddSilent(const QString& Name) {
        FList += QStringLiteral("<Register Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\"/>")
                     .arg(Name)
                     .arg(testports::ClosedLoopbackPort());
    }
    // Overwrites the settings file with every entry added so far, in the order added. The tests
    // check that same order in the poll's output lines and in the list.
    void WriteSettings() {
        QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><Registers>%1</Registers></Config>\n")
                .arg(FList)
                .toUtf8());
    }
    // An empty Db means the test's own database. Every run passes --db, so no run touches another
    // database.
    TPollRun Run(const QStringList& Args, const QString& Db = QString()) {
        QProcess p;
        p.setProcessEnvironment(testdirs::ProgramEnvironment());
        p.start(FProgram, WithOptionsTaken(Args, {QStringLiteral("--db"), Db.isEmpty() ? FDb : Db}));
        EXPECT_TRUE(p.waitForStarted());
        // With standard input closed, a question the program asks reads end of input instead of
        // waiting until the 120-second limit.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        TPollRun r;
        // A crash or a kill shows as -1, so it never passes as an exit code a case expects.
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.Err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Counts only the rows whose SERIAL is the given register's serial, in FDb or in the file
    // named by Db. The table name is spliced into the text, while the serial goes in as a bound
    // parameter.
    qint64 Count(const char* Table, const QString& Serial, const QString& Db = QString()) const {
        TMyDB db(QString(), Db.isEmpty() ? FDb : Db, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("select count(*) as N from %1 where SERIAL = ?").arg(QLatin1String(Table)),
                     {Serial});
        return q.FieldByNameAsInt64(QStringLiteral("N"));
    }

    // QTemporaryDir deletes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir FDir;
    QString FProgram;
    QString FDb;
    QString FList;
    // Only the simulated registers, in the order they were added; silent entries exist only in
    // FList.
    std::vector<TSimRegister> FRegisters;
};

} // namespace

// The list runs Касса 1 with 4 documents, then Склад, which never answers, then Касса 2 with 2
// documents. One failure makes the whole poll exit 1, while the other two are still downloaded.
TEST_F(CliPollTest, RegistersArePolledAtOnceAndOneFailingIsNamed) {
    AddSimulated(QStringLiteral("Касса 1"), QStringLiteral("ТЗ00000001"), 4);
    AddSilent(QStringLiteral("Склад"));
    AddSimulated(QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000002"), 2);
    WriteSettings();

    TPollRun r = Run({QStringLiteral("poll")});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    // One line per register, including the failed one, so three lines and no more.
    ASSERT_EQ(r.Out.size(), 3) << r.Out.join(u'\n').toStdString();
    // One line per register, in the list's order.
    EXPECT_TRUE(r.Out[0].startsWith(QStringLiteral("Касса 1 (ТЗ00000001): документов 4, записей 16;")))
        << r.Out[0].toStdString();
    EXPECT_TRUE(r.Out[1].startsWith(QStringLiteral("Склад: ошибка: "))) << r.Out[1].toStdString();
    EXPECT_TRUE(r.Out[2].startsWith(QStringLiteral("Касса 2 (ТЗ00000002): документов 2, записей 8;")))
        << r.Out[2].toStdString();
    // The registers that could not be polled are named again on standard error.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Не опрошены: Склад"))) << r.Err.toStdString();

    // Each register's rows are its own, exactly as one register downloaded alone stores them.
    for (const TSimRegister& sim : FRegisters) {
        SCOPED_TRACE(sim.Name.toStdString());
        // The single-register database is named by the serial's last character, so "ТЗ00000001"
        // gives "1.FDB". Each register gets a file of its own.
        const QString alone = FDir.filePath(sim.Serial.right(1) + QStringLiteral(".FDB"));
        CreateDatabaseFile(alone);
        // Both downloads cover both days and reach the simulator by --ip and --port directly,
        // bypassing the settings list.
        for (const char* command : {"download-journal", "download-receipts"})
            ASSERT_EQ(Run({QString::fromLatin1(command), QStringLiteral("--date"), QStringLiteral("2024-03-05"),
                           QStringLiteral("--to"), QStringLiteral("2024-03-06"), QStringLiteral("--ip"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(sim.Sim->Port())},
                          alone)
                          .ExitCode,
                      0);
        for (const char* table : {"JOURNAL", "JOURNALTEXT"}) {
            EXPECT_GT(Count(table, sim.Serial), 0) << table;
            // Equal counts per table show that the poll stored for each serial exactly what a lone
            // download of that register stores.
            EXPECT_EQ(Count(table, sim.Serial), Count(table, sim.Serial, alone)) << table;
        }
    }
    // Saved so the second poll below can be checked to add no rows.
    const qint64 first = Count("JOURNAL", QStringLiteral("ТЗ00000001"));
    const qint64 second = Count("JOURNAL", QStringLiteral("ТЗ00000002"));

    // The list shows what the poll learnt; a second poll of the named registers stores the
    // same rows again, not twice.
    TPollRun list = Run({QStringLiteral("registers")});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    ASSERT_EQ(list.Out.size(), 3);
    EXPECT_TRUE(list.Out[0].startsWith(QStringLiteral("Касса 1\t127.0.0.1:"))) << list.Out[0].toStdString();
    EXPECT_TRUE(list.Out[0].contains(QStringLiteral("\tТЗ00000001\t"))) << list.Out[0].toStdString();
    EXPECT_TRUE(list.Out[0].endsWith(QStringLiteral(" успешно"))) << list.Out[0].toStdString();
    EXPECT_TRUE(list.Out[1].contains(QStringLiteral("\t-\t"))) << list.Out[1].toStdString();
    EXPECT_TRUE(list.Out[1].contains(QStringLiteral(" ошибка: "))) << list.Out[1].toStdString();

    // "касса 1" in lower case still selects Касса 1: names are matched without regard to case.
    // Both registers answer this time, so the exit code is 0.
    r = Run({QStringLiteral("poll"), QStringLiteral("--register"), QStringLiteral("касса 1"),
             QStringLiteral("--register"), QStringLiteral("Касса 2")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.size(), 2);
    // Unchanged counts mean the same documents polled again replace their rows instead of adding
    // copies.
    EXPECT_EQ(Count("JOURNAL", QStringLiteral("ТЗ00000001")), first);
    EXPECT_EQ(Count("JOURNAL", QStringLiteral("ТЗ00000002")), second);

    // A name not in the list is a usage error (exit 2), not a failed poll (exit 1).
    r = Run({QStringLiteral("poll"), QStringLiteral("--register"), QStringLiteral("Нет такой")});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ЭККА \"Нет такой\" нет в списке"))) << r.Err.toStdString();
}

// Starts from settings holding a single IP and Port and no register list; the program turns that
// address into "Касса 1".
TEST_F(CliPollTest, RegistersAreAddedListedAndRemoved) {
    // Settings of the single-address program: the address becomes the first register.
    QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written as raw bytes with the encoding the older settings declare.
    f.write("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config><IP>127.0.0.1</IP><Port>6001</Port></Config>\n");
    f.close();
    // One command and its expected outcome. The list after it is compared by each line's first two
    // tab-separated fields only.
    struct TCase {
        QStringList Args;
        int Exit;
        QStringList Listed; // the list afterwards: name and connection
        const char* Said;   // on standard error
    } cases[] = {
        {{"registers"}, 0, {"Касса 1\t127.0.0.1:6001"}, ""},
        {{"registers", "add", "Касса 2", "--ip", "127.0.0.1", "--port", "6002"},
         0,
         {"Касса 1\t127.0.0.1:6001", "Касса 2\t127.0.0.1:6002"},
         "ЭККА \"Касса 2\" (127.0.0.1:6002) добавлен в список; ЭККА в списке: 2"},
        {{"registers", "add", "Весы", "--serial", "/dev/ttyUSB7", "--baud", "19200"},
         0,
         {"Касса 1\t127.0.0.1:6001", "Касса 2\t127.0.0.1:6002", "Весы\t/dev/ttyUSB7 (19200)"},
         "ЭККА \"Весы\" (/dev/ttyUSB7 (19200)) добавлен в список; ЭККА в списке: 3"},
        {{"registers", "add", "касса 2", "--ip", "127.0.0.1"},
         1,
         {"Касса 1\t127.0.0.1:6001", "Касса 2\t127.0.0.1:6002", "Весы\t/dev/ttyUSB7 (19200)"},
         "уже есть в списке"},
        {{"registers", "add", "Без адреса"},
         2,
         {"Касса 1\t127.0.0.1:6001", "Касса 2\t127.0.0.1:6002", "Весы\t/dev/ttyUSB7 (19200)"},
         "--ip"},
        {{"registers", "remove", "Касса 1"},
         0,
         {"Касса 2\t127.0.0.1:6002", "Весы\t/dev/ttyUSB7 (19200)"},
         "ЭККА \"Касса 1\" (127.0.0.1:6001) удалён из списка; ЭККА в списке: 2"},
        {{"registers", "remove", "Нет такой"},
         1,
         {"Касса 2\t127.0.0.1:6002", "Весы\t/dev/ttyUSB7 (19200)"},
         "ЭККА \"Нет такой\" нет в списке"},
        {{"registers", "remove", "Весы"}, 0, {"Касса 2\t127.0.0.1:6002"}, "удалён из списка"},
        // The last register may go too.
        {{"registers", "remove", "Касса 2"},
         0,
         {},
         "ЭККА \"Касса 2\" (127.0.0.1:6002) удалён из списка; список ЭККА пуст"},
    };
    // Cases run in order, and each one starts from the list the previous case left. Adding "касса
    // 2" fails as a duplicate because names are compared without regard to case. Adding without a
    // connection fails with exit 2 and names --ip. A serial-port register is shown as its device
    // and its baud rate in brackets.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TPollRun r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err.toStdString();
        // An empty Said is contained in any text, so those cases check only the exit code and the
        // list.
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Said))) << r.Err.toStdString();
        const TPollRun list = Run({QStringLiteral("registers")});
        QStringList listed;
        for (const QString& line : list.Out)
            listed << line.section(QLatin1Char('\t'), 0, 1);
        EXPECT_EQ(listed, c.Listed);
    }
    // The first register's address stays where the earlier program reads it.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<IP>127.0.0.1</IP>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Port>6002</Port>")) << text.toStdString();
    f.close();
    // An empty list stays empty: the address kept for the earlier program makes no register, and
    // a poll has nothing to poll.
    const TPollRun poll = Run({QStringLiteral("poll")});
    EXPECT_EQ(poll.ExitCode, 1);
    EXPECT_TRUE(poll.Out.isEmpty()) << poll.Out.join(u'\n').toStdString();
    EXPECT_TRUE(poll.Err.contains(QStringLiteral("Список ЭККА пуст: добавьте ЭККА (registers add")))
        << poll.Err.toStdString();
    EXPECT_TRUE(Run({QStringLiteral("registers")}).Out.isEmpty());
}

// A settings file that cannot be read is kept beside the new one, told once, and the list starts
// afresh; repeated names are told and removed one at a time; names that cannot make a file name
// are refused.
TEST_F(CliPollTest, TheListSurvivesABrokenFileRepeatedNamesAndNamesTooLong) {
    // Cut off inside the first element, so the file cannot be parsed.
    const QByteArray broken = "<Config><Registers><Register Name=\"K1\"";
    // K1 and k1 differ only in case, so they are the same name to the program.
    const QByteArray repeated = "<Config><Registers><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6001\"/>"
                                "<Register Name=\"K2\" IP=\"127.0.0.1\" Port=\"6002\"/>"
                                "<Register Name=\"k1\" IP=\"127.0.0.1\" Port=\"6003\"/></Registers></Config>";
    // One step of a sequence in which each step sees the settings file as the steps before it left
    // it.
    struct TStep {
        const QByteArray* Settings; // written before the step; null: the file as the steps left it
        QStringList Args;
        int Exit;
        QStringList Listed; // the list afterwards: name and connection
        // An empty text here means standard error must be entirely empty, which is stricter than
        // the contains checks of the other tests.
        const char* Said;   // once on standard error; empty: nothing there
    } steps[] = {
        {&broken,
         {"registers", "add", "K1", "--ip", "127.0.0.1", "--port", "6001"},
         0,
         {"K1\t127.0.0.1:6001"},
         "Действуют настройки по умолчанию; прежний файл сохранён рядом под именем «talvora-zevo.cfg.unreadable»."},
        {nullptr, {"registers"}, 0, {"K1\t127.0.0.1:6001"}, ""},
        {&repeated,
         {"registers"},
         0,
         {"K1\t127.0.0.1:6001", "K2\t127.0.0.1:6002"},
         "В файле настроек ЭККА с названием \"K1\" записан 2 раза: работает первый (127.0.0.1:6001); \"k1\" "
         "(127.0.0.1:6003) не используется и остаётся в файле, пока его не переименуют или не удалят"},
        {nullptr,
         {"registers", "remove", "K1"},
         0,
         {"K2\t127.0.0.1:6002", "k1\t127.0.0.1:6003"},
         "ЭККА \"K1\" (127.0.0.1:6001) удалён из списка; ЭККА в списке: 2"},
        {nullptr, {"registers"}, 0, {"K2\t127.0.0.1:6002", "k1\t127.0.0.1:6003"}, ""},
        {nullptr,
         {"registers", "add", QString(61, u'Ж'), "--ip", "127.0.0.1"},
         1,
         {"K2\t127.0.0.1:6002", "k1\t127.0.0.1:6003"},
         "Название ЭККА слишком длинное: не больше 60 знаков"},
        {nullptr,
         {"registers", "add", "K/3", "--ip", "127.0.0.1"},
         1,
         {"K2\t127.0.0.1:6002", "k1\t127.0.0.1:6003"},
         "Название ЭККА не может содержать знак «/»: название входит в имена файлов"},
    };
    const QString settings = FDir.filePath(QStringLiteral("talvora-zevo.cfg"));
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Args.join(u' ').toStdString());
        if (step.Settings) {
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*step.Settings);
        }
        const TPollRun r = Run(step.Args);
        EXPECT_EQ(r.ExitCode, step.Exit) << r.Err.toStdString();
        const QString said = QString::fromUtf8(step.Said);
        if (said.isEmpty()) {
            EXPECT_EQ(r.Err, QString());
        } else {
            // Counted rather than searched, so a notice printed twice in one run fails the step.
            EXPECT_EQ(r.Err.count(said), 1) << r.Err.toStdString();
        }
        QStringList listed;
        // Each step's list is read by a run of its own, which would also print any notice the file
        // still triggers.
        for (const QString& line : Run({QStringLiteral("registers")}).Out)
            listed << line.section(QLatin1Char('\t'), 0, 1);
        EXPECT_EQ(listed, step.Listed);
    }
    QFile kept(settings + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The kept copy holds the broken bytes exactly as written in the first step.
    EXPECT_EQ(kept.readAll(), broken);
    // 0x0077 covers the group and other permission bits of QFile::Permissions, so none of them may
    // be set.
    EXPECT_EQ(kept.permissions().toInt() & 0x0077, 0) << "the owner's only, as the settings are";
    // The broken file was written once, so only one kept copy may exist.
    EXPECT_FALSE(QFile::exists(settings + QStringLiteral(".unreadable.1")));
}

// A new installation has no register: the default address of the connection bar is none, and
// nothing is polled. Settings of an earlier version of the list with the register it made of that
// address, never reached, lose it once (the log says so); a register added since stays.
TEST_F(CliPollTest, NoRegisterIsOneTheOwnerDidNotAdd) {
    // No settings file has been written yet, so this is the state of a new installation.
    TPollRun r = Run({QStringLiteral("registers")});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.join(u'\n').toStdString();
    r = Run({QStringLiteral("poll")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Список ЭККА пуст"))) << r.Err.toStdString();
    // The connection bar's default address must not show up anywhere as a register that was
    // polled.
    EXPECT_FALSE(r.Err.contains(QStringLiteral("192.168.1.5"))) << r.Err.toStdString();

    AddSimulated(QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000002"), 2);
    // An entry for an address that was never reached is put ahead of the simulated register, as
    // settings of the earlier list version would hold it. The program drops this entry and keeps
    // Касса 2.
    FList = QStringLiteral("<Register Name=\"Касса 1\" IP=\"192.168.1.5\" Port=\"5999\"/>") + FList;
    WriteSettings();
    r = Run({QStringLiteral("registers")});
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(r.Out.size(), 1) << r.Out.join(u'\n').toStdString();
    EXPECT_TRUE(r.Out[0].startsWith(QStringLiteral("Касса 2\t127.0.0.1:"))) << r.Out[0].toStdString();
    // Every file under Logs, at any depth, is decoded from Windows-1251 and joined, so the removal
    // notice may sit in any of them.
    QDirIterator logs(FDir.filePath(QStringLiteral("Logs")), QDir::Files, QDirIterator::Subdirectories);
    QString logged;
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (log.open(QIODevice::ReadOnly))
            logged += win1251::Decode(log.readAll());
    }
    EXPECT_TRUE(logged.contains(QStringLiteral("Из списка ЭККА убран \"Касса 1\" (192.168.1.5:5999)")))
        << logged.toStdString();
    // Once: the name is free again for a register the owner adds, and it stays.
    r = Run({QStringLiteral("registers"), QStringLiteral("add"), QStringLiteral("Касса 1"), QStringLiteral("--ip"),
             QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(testports::ClosedLoopbackPort())});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("registers")}).Out.size(), 2);
    // Only Касса 2 is asked, so the unreachable Касса 1 does not make the poll fail.
    r = Run({QStringLiteral("poll"), QStringLiteral("--register"), QStringLiteral("Касса 2")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}

// The sales and receipts of registers of the list from what their polls stored: put together with
// a subtotal per register, as sums per day or hour, and one register alone; names that cannot be
// used are said.
TEST_F(CliPollTest, SalesAndReceiptsOfPolledRegistersPutTogether) {
    // Касса 1 with 4 documents has 1.00 and 2.00 on the 5th and 3.00 and 4.00 on the 6th.
    AddSimulated(QStringLiteral("Касса 1"), QStringLiteral("ТЗ00000001"), 4); // 1.00 + 2.00, then 3.00 + 4.00
    AddSilent(QStringLiteral("Склад"));
    AddSimulated(QStringLiteral("Касса 2"), QStringLiteral("ТЗ00000002"), 2); // 1.00, then 2.00
    WriteSettings();
    // Exit 1 comes from Склад alone; both simulated registers still store both days.
    ASSERT_EQ(Run({QStringLiteral("poll"), QStringLiteral("--date"), QStringLiteral("2024-03-05"),
                   QStringLiteral("--to"), QStringLiteral("2024-03-06")})
                  .ExitCode,
              1);
    // Appended to every case's command, so each report covers exactly the two polled days.
    const QStringList range{QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--to"),
                            QStringLiteral("2024-03-06")};
    const QString csv = FDir.filePath(QStringLiteral("sales.csv"));
    // Reads the CSV written by the last run, split at CRLF.
    auto csvLines = [&] {
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(u';', 1); // the row's name left out: the day is in the user's format
        return lines;
    };
    // Cases run against the one database the poll filled above. CSV lines are checked only when
    // Csv is non-empty.
    struct TCase {
        QStringList Args;
        int Exit;
        QStringList Csv; // the file's lines without their first field
        QStringList Out; // lines standard output holds
        QStringList Err; // texts standard error holds
    } cases[] = {
        {{"sales", "--all", "--by", "day", "--csv", csv},
         0,
         {"3;3.000;4.00;0.000;0.00", "3;3.000;9.00;0.000;0.00"},
         {},
         {"ЭККА \"Склад\" еще не опрашивался"}},
        {{"sales", "--register", "Касса 2", "--by", "hour", "--csv", csv}, 0, {"2;2.000;3.00;0.000;0.00"}, {}, {}},
        {{"sales", "--register", "Касса 1", "--register", "касса 2"},
         0,
         {},
         {"Итого по ЭККА Касса 1:", "Итого по ЭККА Касса 2:"},
         {}},
        {{"sales", "--register", "Касса 2", "--by", "department"}, 0, {}, {"Отдел 1", "Итого:"}, {}},
        {{"receipts", "--register", "Касса 2"},
         0,
         {},
         {"Чек 1, ЭККА Касса 2 (ТЗ00000002), 05.03.2024", "Чек 2, ЭККА Касса 2 (ТЗ00000002), 06.03.2024"},
         {"Найдено чеков: 2"}},
        {{"sales", "--register", "Нет такой"}, 2, {}, {}, {"ЭККА \"Нет такой\" нет в списке"}},
        {{"sales", "--register", "Склад"}, 1, {}, {}, {"ЭККА \"Склад\" еще не опрашивался"}},
        {{"sales", "--all", "--by", "year"}, 2, {}, {}, {"--by day, week, month, hour или department"}},
        {{"sales", "--all", "--register", "Касса 1"}, 2, {}, {}, {"--all указывается вместо --register"}},
        {{"download-journal", "--all"}, 2, {}, {}, {"у команды download-journal нет параметра --all"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        // Removed before each run, so a case that checks the file reads what that run wrote and
        // not the previous case's output.
        QFile::remove(csv);
        const TPollRun r = Run(c.Args + range);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err.toStdString();
        if (!c.Csv.isEmpty()) {
            EXPECT_EQ(csvLines(), c.Csv);
        }
        for (const QString& text : c.Out)
            EXPECT_TRUE(r.Out.join(u'\n').contains(text)) << text.toStdString() << "\n"
                                                          << r.Out.join(u'\n').toStdString();
        for (const QString& text : c.Err)
            EXPECT_TRUE(r.Err.contains(text)) << text.toStdString() << "\n" << r.Err.toStdString();
    }
    // The subtotals of the registers and the total of both.
    const TPollRun r = Run(QStringList{"sales", "--all"} + range);
    const QString out = r.Out.join(u'\n');
    for (const char* line : {"Итого по ЭККА Касса 1:", "Итого по ЭККА Касса 2:", "Итого:"}) {
        const qsizetype at = out.indexOf(QString::fromUtf8(line));
        ASSERT_GE(at, 0) << line;
        // The sum is the third field from the end of the total's line, counting by spaces.
        const QStringList fields = out.mid(at).section(u'\n', 0, 0).split(u' ', Qt::SkipEmptyParts);
        const QString sum = fields.value(fields.size() - 3);
        // Касса 1 gives 1 + 2 + 3 + 4 = 10.00 and Касса 2 gives 1 + 2 = 3.00, both against the
        // grand total of 13.00. Lines are told apart by "1:" or "2:" after the register's name.
        EXPECT_EQ(sum, QString::fromUtf8(line).contains(QStringLiteral("1:"))   ? QStringLiteral("10.00")
                       : QString::fromUtf8(line).contains(QStringLiteral("2:")) ? QStringLiteral("3.00")
                                                                                : QStringLiteral("13.00"))
            << line;
    }
}

TEST_F(CliPollTest, ArticlesWithUnsentChangesAreNotReadOver) {
    AddSimulated(QStringLiteral("Касса 1"), QStringLiteral("ТЗ00000001"), 2);
    // Gives the simulated register three articles, coded 1 to 3, for the --articles poll to read.
    FRegisters.back().Sim->WithState([](regsim::TSimState& s) {
        for (uint32_t code : {1U, 2U, 3U})
            s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
    });
    WriteSettings();
    TPollRun r = Run({QStringLiteral("poll"), QStringLiteral("--articles")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    ASSERT_EQ(r.Out.size(), 1);
    EXPECT_TRUE(r.Out[0].endsWith(QStringLiteral("; артикулов 3"))) << r.Out[0].toStdString();

    // The owner changes a price and has not sent it: the next poll keeps it and says why.
    {
        // The block closes the query and the connection before the program opens the file again.
        TMyDB db(QString(), FDb, QString(), QString());
        TMyQuery q(&db);
        // Changed in the database only, so the register still holds the old price and the change
        // counts as unsent.
        q.ExecuteSQL(QStringLiteral("update ARTICLES set PRICE = 777 where CODE = 2"));
        q.Close();
    }
    r = Run({QStringLiteral("poll"), QStringLiteral("--articles")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    ASSERT_EQ(r.Out.size(), 1);
    // The poll still succeeds; only the article reading is skipped, and the number of unsent
    // changes is given as the reason.
    EXPECT_TRUE(r.Out[0].endsWith(QStringLiteral("; артикулы не прочитаны: есть 1 неотправленное изменение")))
        << r.Out[0].toStdString();
    TMyDB db(QString(), FDb, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select PRICE from ARTICLES where CODE = 2"));
    // The reading was skipped, so the poll did not replace the local price with the register's.
    EXPECT_EQ(q.FieldByName(QStringLiteral("PRICE")).AsFloat(), 777.0);
}
