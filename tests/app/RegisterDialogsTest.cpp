// The window's register list dialog and its "Опросить все ЭККА": real widgets offscreen, the
// settings file and a database of the test's own, simulated registers on loopback.
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "LoopbackPort.h"
#include "MyConfigFile.h"
#include "Notifier.h"
#include "RegisterListDialog.h"
#include "RegisterPoll.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TvRROInit.h"
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reloads the settings file from disk on each call, so every step checks what the dialog has
// already written there rather than its own list; a load that does not return 0 is recorded as a
// test failure.
QList<TRegisterEntry> Stored(const QString& File) {
    TMyConfigFile cfg;
    EXPECT_EQ(cfg.LoadConfig(File), 0);
    return ReadRegisterList(cfg);
}

// Every field is set on each call; Device defaults to empty so a network entry never keeps a
// device path left from an earlier step.
void Fill(TRegisterListDialog& D, const QString& Name, const QString& IP, const QString& Port,
          const QString& Device = QString()) {
    Child<QLineEdit>(D, "NameEdit")->setText(Name);
    Child<QLineEdit>(D, "IPEdit")->setText(IP);
    Child<QLineEdit>(D, "PortEdit")->setText(Port);
    Child<QLineEdit>(D, "DeviceEdit")->setText(Device);
}

// The serial is bound as a parameter, but the table name is pasted into the SQL text, so callers
// pass only fixed table names.
qint64 Count(const QString& Db, const QString& Table, const QString& Serial) {
    TMyDB db(QString(), Db, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select count(*) as N from %1 where SERIAL = ?").arg(Table), {Serial});
    return q.FieldByNameAsInt64(QStringLiteral("N"));
}

} // namespace

TEST(RegisterListDialog, AddsEditsRemovesAndChecksRegistersInTheSettingsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file holds only an address and a port with no register list; the dialog still shows it
    // as one register named "Касса 1".
    const QString file = dir.filePath(QStringLiteral("talvora-zevo.cfg"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Config><IP>127.0.0.1</IP><Port>6001</Port></Config>");
    }
    // The serial is set before Start, and the port is read only after Start.
    regsim::TRegisterSimulator sim;
    sim.SetSerial(QStringLiteral("ТЗ00000042"));
    ASSERT_TRUE(sim.Start());
    const QString simPort = QString::number(sim.Port());

    TRegisterListDialog dialog(file);
    auto* listed = Child<QListWidget>(dialog, "List");
    const auto* status = Child<QLabel>(dialog, "StatusLabel");
    ASSERT_EQ(listed->count(), 1);
    EXPECT_EQ(Child<QLineEdit>(dialog, "NameEdit")->text(), QStringLiteral("Касса 1"));
    EXPECT_TRUE(Child<QLineEdit>(dialog, "PortEdit")->isEnabled());
    // The last register of the list may go too.
    EXPECT_TRUE(Child<QPushButton>(dialog, "RemoveButton")->isEnabled());

    // Ok is both the expected return of Act and whether the status label stays empty afterwards;
    // Listed is compared with the file and with the widget's row count.
    struct TStep {
        const char* Name;
        std::function<bool()> Act;
        bool Ok;
        QStringList Listed; // the names in the file afterwards
    };
    const TStep steps[] = {
        {"add a second register",
         [&] {
             Fill(dialog, QStringLiteral("Касса 2"), QStringLiteral("127.0.0.1"), simPort);
             return dialog.AddFromFields();
         },
         true,
         {QStringLiteral("Касса 1"), QStringLiteral("Касса 2")}},
        {"a name taken already",
         [&] {
             // The name differs from "Касса 1" only in letter case, and it is still refused as
             // taken.
             Fill(dialog, QStringLiteral("КАССА 1"), QStringLiteral("127.0.0.1"), QStringLiteral("6003"));
             return dialog.AddFromFields();
         },
         false,
         {QStringLiteral("Касса 1"), QStringLiteral("Касса 2")}},
        {"a port out of range",
         [&] {
             // The port 70000 lies above 65535, the largest TCP port.
             Fill(dialog, QStringLiteral("Касса 3"), QStringLiteral("127.0.0.1"), QStringLiteral("70000"));
             return dialog.AddFromFields();
         },
         false,
         {QStringLiteral("Касса 1"), QStringLiteral("Касса 2")}},
        {"the first renamed and moved to another port",
         [&] {
             listed->setCurrentRow(0);
             Fill(dialog, QStringLiteral("Зал"), QStringLiteral("127.0.0.1"), QStringLiteral("6005"));
             return dialog.ReplaceSelected();
         },
         true,
         {QStringLiteral("Зал"), QStringLiteral("Касса 2")}},
        {"a register on a serial line",
         [&] {
             // A serial-line entry leaves the address and port empty; the device and baud rate are
             // checked field by field after the loop.
             Fill(dialog, QStringLiteral("Весы"), QString(), QString(), QStringLiteral("/dev/ttyUSB9"));
             Child<QSpinBox>(dialog, "BaudEdit")->setValue(19200);
             return dialog.AddFromFields();
         },
         true,
         {QStringLiteral("Зал"), QStringLiteral("Касса 2"), QStringLiteral("Весы")}},
        {"the selected one removed",
         [&] {
             listed->setCurrentRow(0);
             return dialog.RemoveSelected();
         },
         true,
         {QStringLiteral("Касса 2"), QStringLiteral("Весы")}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        EXPECT_EQ(s.Act(), s.Ok) << status->text().toStdString();
        // A failing step leaves a message in the status label and a successful one clears it; the
        // message is printed when either check fails.
        EXPECT_EQ(s.Ok, status->text().isEmpty()) << status->text().toStdString();
        QStringList names;
        for (const TRegisterEntry& e : Stored(file))
            names << e.Name;
        EXPECT_EQ(names, s.Listed);
        EXPECT_EQ(listed->count(), s.Listed.size());
    }
    // All five fields of the stored entry are compared, the baud rate set through the spin box
    // included.
    EXPECT_EQ(Stored(file).last(),
              (TRegisterEntry{QStringLiteral("Весы"), QString(), QString(), QStringLiteral("/dev/ttyUSB9"), 19200}));

    // The check reaches the register and says its serial number; a closed port says why not.
    listed->setCurrentRow(0);
    // Row 0 is now "Касса 2", on the simulator's port, because "Зал" was removed in the last step.
    EXPECT_TRUE(dialog.CheckSelected());
    EXPECT_TRUE(status->text().contains(QStringLiteral("ТЗ00000042"))) << status->text().toStdString();
    // The selected entry is moved to a port where nothing listens, so the next check fails with a
    // message prefixed by the register's name and without the serial from the earlier check.
    Fill(dialog, QStringLiteral("Касса 2"), QStringLiteral("127.0.0.1"),
         QString::number(testports::ClosedLoopbackPort()));
    ASSERT_TRUE(dialog.ReplaceSelected());
    EXPECT_FALSE(dialog.CheckSelected());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Касса 2: "))) << status->text().toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("ТЗ00000042")));
}

TEST(PollDialog, PollsEveryRegisterWithALineEachAndKeepsTheirRowsApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(db);
    struct TSim {
        QString Serial;
        uint32_t Documents;
        // The journal is shared with the simulator through InstallJournal, so documents added here
        // are what it serves.
        std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
        // Holding the simulator through a unique_ptr keeps it at one address while the vector of
        // TSim grows and moves its elements.
        std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
    };
    std::vector<TSim> sims;
    sims.push_back({QStringLiteral("ТЗ00000001"), 3});
    sims.push_back({QStringLiteral("ТЗ00000002"), 1});
    QList<TRegisterEntry> list;
    for (TSim& s : sims) {
        regsim::InstallJournal(*s.Sim, s.Journal);
        s.Sim->SetSerial(s.Serial);
        ASSERT_TRUE(s.Sim->Start());
        for (uint32_t n = 1; n <= s.Documents; ++n) {
            // Document n is dated at 09:n on 2024-03-05 and holds one sale whose amounts grow with
            // n.
            jw::TJournalDocument d(n, QDateTime(QDate(2024, 3, 5), QTime(9, static_cast<int>(n))), 'F', 1);
            d.Sale(n, 1000, 100 * n, QStringLiteral("Чай")).Close();
            s.Journal->Add(d);
        }
        // The names are given before "Склад" is inserted, so the simulators are "Касса 1" and
        // "Касса 2" in that order.
        list << TRegisterEntry{QStringLiteral("Касса %1").arg(list.size() + 1), QStringLiteral("127.0.0.1"),
                               QString::number(s.Sim->Port()), QString(), 0};
    }
    // The unreachable register sits between the two working ones, so each line must stay tied to
    // its own register in list order.
    list.insert(1, TRegisterEntry{QStringLiteral("Склад"), QStringLiteral("127.0.0.1"),
                                  QString::number(testports::ClosedLoopbackPort()), QString(), 0});

    // The folder passed last is where the per-register state is read back from below.
    TPollDialog dialog(list, TDatabaseAddress{QString(), db}, dir.path());
    auto* shownLines = Child<QListWidget>(dialog, "Lines");
    ASSERT_EQ(shownLines->count(), 3);
    // Close stays disabled until Run has finished.
    EXPECT_FALSE(Child<QPushButton>(dialog, "CloseButton")->isEnabled());
    const TPollOutcome outcome = dialog.Run();
    // The outcome converts to false here, with "Склад" failing.
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(Child<QPushButton>(dialog, "CloseButton")->isEnabled());
    ASSERT_EQ(outcome.Lines.size(), 3);
    EXPECT_TRUE(outcome.Lines[0].startsWith(QStringLiteral("Касса 1 (ТЗ00000001): документов 3,")))
        << outcome.Lines[0].toStdString();
    EXPECT_TRUE(outcome.Lines[1].startsWith(QStringLiteral("Склад: ошибка: "))) << outcome.Lines[1].toStdString();
    EXPECT_TRUE(outcome.Lines[2].startsWith(QStringLiteral("Касса 2 (ТЗ00000002): документов 1,")))
        << outcome.Lines[2].toStdString();
    for (int i = 0; i < shownLines->count(); ++i)
        EXPECT_EQ(shownLines->item(i)->text(), outcome.Lines[i]);
    const qint64 first = Count(db, QStringLiteral("JOURNAL"), QStringLiteral("ТЗ00000001"));
    const qint64 second = Count(db, QStringLiteral("JOURNAL"), QStringLiteral("ТЗ00000002"));
    EXPECT_GT(second, 0);
    // Both simulators write documents of the same shape, so 3 documents against 1 give three times
    // the rows, and each serial counts only its own rows.
    EXPECT_EQ(first, 3 * second) << "the same documents, three times as many";
    // What the window shows at its next start.
    EXPECT_FALSE(ReadRegisterState(dir.path(), QStringLiteral("Склад")).LastPollOk);
    EXPECT_EQ(ReadRegisterState(dir.path(), QStringLiteral("Касса 2")).Serial, QStringLiteral("ТЗ00000002"));

    // Each line is shown whole, however long what it says, at the dialog's own size.
    dialog.show();
    // Processing events lets the shown dialog lay out its list before item rectangles are
    // measured.
    QCoreApplication::processEvents();
    for (int i = 0; i < shownLines->count(); ++i) {
        const QListWidgetItem* item = shownLines->item(i);
        const QRect shown = shownLines->visualItemRect(item);
        // The wrapped height of the text within the item's width less 8 pixels must fit in the
        // item, and the item must lie inside the viewport.
        const QRect needed = shownLines->fontMetrics().boundingRect(QRect(0, 0, shown.width() - 8, 1000),
                                                                    Qt::TextWordWrap, item->text());
        EXPECT_LE(needed.height(), shown.height()) << item->text().toStdString();
        EXPECT_TRUE(shownLines->viewport()->rect().contains(shown)) << item->text().toStdString();
    }

    // Its progress is told in the owner's words: the step, and how far it is.
    QStringList progress;
    // The callback appends to the list under the lock, so calls from more than one thread cannot
    // collide on it.
    QMutex lock;
    TPollRequest again;
    // This second poll covers only "Касса 1", whose simulator holds 3 documents, from the
    // documents' day onward.
    again.Registers = {list[0]};
    again.From = QDate(2024, 3, 5);
    TSilentNotifier quiet;
    TTvRROInit service(quiet);
    service.SetDatabase(TDatabaseAddress{QString(), db});
    // The index argument of the callback is ignored; only the text is collected.
    service.PollRegisters(again, [&](qsizetype, const QString& Text) {
        QMutexLocker locked(&lock);
        progress << Text;
    });
    // Each phrase must appear among the collected texts, including the first and last document
    // counts of the journal and the receipt-text step.
    for (const char* said : {"подключение", "журнал", "журнал, документ 1 из 3", "журнал, документ 3 из 3",
                             "тексты чеков, документ 3 из 3"})
        EXPECT_TRUE(progress.contains(QString::fromUtf8(said))) << said << "\n" << progress.join(u'\n').toStdString();
    // No progress text may contain "Чтение" or a percent sign.
    for (const QString& text : progress)
        EXPECT_FALSE(text.contains(QStringLiteral("Чтение")) || text.contains(u'%')) << text.toStdString();
}
