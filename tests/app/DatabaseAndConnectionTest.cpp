// The window's database start-up, its exchange service and the connection check, against the
// register simulator on loopback and a real embedded database in a temporary data folder.
#include "MainForm.h"
#include "ServiceInsides.h"
#include "TPagedTable.h"

#include "DataFolder.h"
#include "Dialogs.h"
#include "Helpers.h"
#include "LoopbackPort.h"
#include "MyConfigFile.h"
#include "RegisterSimulator.h"
#include "TMyDB.h"
#include "TMyTable.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "VekLogFile.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class WindowDatabaseTest : public TWindowFixture {
protected:
    // The database file the window must create or open, Data/TvDB.FDB under the fixture's data
    // folder; the tests compare the window's chosen path against this exact string.
    QString DatabasePath() const { return FData.filePath(QStringLiteral("Data/TvDB.FDB")); }
    // The settings file takes the executable's name with its extension swapped for .cfg and sits
    // directly in the data folder, not under Data.
    QString CfgPath() const { return FData.filePath(FileNameWithoutExt(GetExeFileName()) + QStringLiteral(".cfg")); }
    // Parent folders are created first so the database path under Data can be written before any
    // window exists. An open failure is fatal but only returns from this helper, and the caller
    // goes on.
    void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Points the window's connection bar at a loopback port, with short waits.
    static void PointAt(TMainForm& form, uint16_t port) {
        // Setting the two edits is enough to retarget the service: the tests read the new address
        // and port back from the service context right after, with no button pressed.
        Child<QLineEdit>(form, "IPEdit")->setText(QStringLiteral("127.0.0.1"));
        Child<QLineEdit>(form, "PortEdit")->setText(QString::number(port));
        TServiceInsides::Ecr(*form.Service()).SetWaitTimeout(1000);
    }
};

} // namespace

TEST_F(WindowDatabaseTest, StartUpCreatesTheDatabaseAndWiresTheService) {
    QLocale::setDefault(QLocale(QLocale::German)); // a user whose numbers use ","
    // The settings hold an address but no port, so the service should end up with the stored
    // address and the default port.
    WriteFile(CfgPath(), "<Config><IP>192.0.2.13</IP></Config>");
    // Construction alone opens or creates the database and builds the service; nothing below needs
    // show().
    TMainForm form({QStringLiteral("talvora-zevo")});
    // An empty list of answered texts means start-up raised no message box.
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());
    // Under a German default locale this would read 1.234,5. Getting 1234.5 means start-up
    // replaced the default locale with one that writes a point and no group separator.
    EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1234.5"));

    EXPECT_TRUE(QFile::exists(DatabasePath()));
    EXPECT_EQ(form.Db().Choice().Path, DatabasePath());
    // Embedded means the database is chosen by its bare path, so the address below has the path as
    // Name and an empty Server.
    EXPECT_TRUE(form.IsEmbedded());
    EXPECT_TRUE(form.Db().Error().isEmpty());
    ASSERT_TRUE(form.Db().Connection() && form.Db().Connection()->Connected());
    ASSERT_NE(form.Db().Articles(), nullptr);
    EXPECT_TRUE(form.Db().Articles()->Active());
    // Both paged tables must be open; the table name in the failure message tells which one is
    // not.
    for (TPagedTable* t : {form.Db().Journal(), form.Db().ReceiptLines()}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
    }
    EXPECT_EQ(form.Db().Choice().Address().Name, DatabasePath());
    EXPECT_EQ(form.Db().Choice().Address().Server, QString());

    ASSERT_TRUE(form.Service());
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).Database.Name, DatabasePath());
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).Database.Server, QString());
    // The service writes to the window's own log object, so both report the same pointer.
    EXPECT_EQ(form.Service()->LogFile(), form.Log());
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).IPAdress,
              QStringLiteral("192.0.2.13")); // the stored address, through the edit
    // No Port in the settings, so the service gets the window's default port.
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).Port, QStringLiteral("5999"));
    // Panel 0 starts empty, so any text seen after UpdateStatus comes from that call alone.
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QString());
    // The status callback is the window's status bar.
    form.Service()->UpdateStatus(QStringLiteral("Чтение"), 40);
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QStringLiteral("Чтение"));
    // Exactly one status update reached the window: the call above.
    EXPECT_EQ(form.StatusUpdates(), 1u);
    // No register serial has been stored in the new database, so the last one reads back empty.
    EXPECT_EQ(form.Service()->GetLastDBCashSerial(), QString());
}

TEST_F(WindowDatabaseTest, DeveloperSwitchShowsTheDatabasePath) {
    // /QA42 is the developer switch. With it, status panel 0 shows the database path after
    // start-up instead of staying empty.
    TMainForm form({QStringLiteral("talvora-zevo"), QStringLiteral("/QA42")});
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), DatabasePath());
}

TEST_F(WindowDatabaseTest, ConnectionCheckShowsTheSerialOrHidesIt) {
    regsim::TRegisterSimulator sim;
    ASSERT_TRUE(sim.Start());
    sim.SetSerial(QStringLiteral("ЗВ00000042"));
    TMainForm form({QStringLiteral("talvora-zevo")});
    // The window is shown because isVisible on a label is true only when all its ancestors are
    // visible too.
    form.show();
    PointAt(form, sim.Port());
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).IPAdress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).Port, QString::number(sim.Port()));

    // Button8 runs the connection check. Its result is read right after click(), so the check
    // finishes inside the click.
    Child<QPushButton>(form, "Button8")->click();
    EXPECT_TRUE(Child<QLabel>(form, "Label6")->isVisible());
    EXPECT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
    EXPECT_EQ(Child<QLabel>(form, "Label6")->text(), QStringLiteral("ЭККА:"));
    EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("ЗВ00000042"));
    EXPECT_EQ(form.CheckedSerial(), QStringLiteral("ЗВ00000042"));
    // The check reads the serial and lets go of the register. The service is not left connected
    // and its context keeps no serial; only the window keeps it, in CheckedSerial.
    EXPECT_FALSE(form.Service()->Connected());
    EXPECT_TRUE(TServiceInsides::Context(*form.Service()).CashSerial.isEmpty());
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QString());
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());

    // After every failed attempt, and already while its message is shown, neither the serial of
    // the check before nor "connecting" stays on screen.
    const uint16_t closed = testports::ClosedLoopbackPort();
    const struct {
        QString Port;
        QString Said;
    } failures[] = {
        {QString::number(closed), QStringLiteral("ЭККА не отвечает на %1:%2. Проверьте адрес, порт и что ЭККА включён.")
                                      .arg(Child<QLineEdit>(form, "IPEdit")->text())
                                      .arg(closed)},
        {QStringLiteral("abc"),
         QStringLiteral("Неверный порт ЭККА (настройка Port): \"abc\". Нужно число от 1 до 65535.")},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.Port.toStdString());
        // Each round first runs a check that works, so the serial is on screen and the failure
        // must take it away. The answered texts are then cleared so only this failure's message is
        // counted.
        Child<QLineEdit>(form, "PortEdit")->setText(QString::number(sim.Port()));
        Child<QPushButton>(form, "Button8")->click();
        ASSERT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
        TDialogs::ClearAnswered();

        QStringList behindTheBox;
        // The hook runs while the message box is being answered. It records Label6 visibility,
        // Label7 visibility and the status text, with the flags written as 0 or 1, for example
        // 0|0|Нет связи с ЭККА.
        TDialogs::SetOnAnswered([&](const QString&) {
            behindTheBox << QStringLiteral("%1|%2|%3")
                                .arg(Child<QLabel>(form, "Label6")->isVisible())
                                .arg(Child<QLabel>(form, "Label7")->isVisible())
                                .arg(Child<QLabel>(form, "StatusPanel0")->text());
        });
        Child<QLineEdit>(form, "PortEdit")->setText(f.Port);
        Child<QPushButton>(form, "Button8")->click();
        // Unset before behindTheBox goes out of scope, so no later dialog calls a lambda holding a
        // reference to it.
        TDialogs::SetOnAnswered(nullptr);
        // A single entry means exactly one message box per failed check, and the labels were
        // already hidden while it was up.
        EXPECT_EQ(behindTheBox, QStringList{QStringLiteral("0|0|Нет связи с ЭККА")});
        EXPECT_FALSE(Child<QLabel>(form, "Label6")->isVisible());
        EXPECT_FALSE(Child<QLabel>(form, "Label7")->isVisible());
        EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QString());
        EXPECT_EQ(form.CheckedSerial(), QStringLiteral("ЗВ00000042")); // kept from the check that worked
        EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QStringLiteral("Нет связи с ЭККА"));
        EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList{f.Said});
        EXPECT_FALSE(form.Service()->Connected());
    }
    // A check that works again clears the failure from the status bar.
    Child<QLineEdit>(form, "PortEdit")->setText(QString::number(sim.Port()));
    Child<QPushButton>(form, "Button8")->click();
    EXPECT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QString());
}

// With the serial number shown after a check, at 1366x768 and at the window's default size, every
// button and label of the connection bar is as wide as its caption: none is cut.
TEST_F(WindowDatabaseTest, TheConnectionBarShowsWholeCaptionsBesideTheSerial) {
    regsim::TRegisterSimulator sim;
    ASSERT_TRUE(sim.Start());
    sim.SetSerial(QStringLiteral("ЗВ00000042"));
    TMainForm form({QStringLiteral("talvora-zevo")});
    form.show();
    PointAt(form, sim.Port());
    Child<QPushButton>(form, "Button8")->click();
    ASSERT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
    // The connection bar is the button's parent widget. findChildren searches every depth, so
    // labels in nested layouts count as well.
    const QWidget* bar = Child<QPushButton>(form, "Button8")->parentWidget();
    QList<QWidget*> captioned;
    for (QWidget* w : bar->findChildren<QWidget*>())
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w))
            captioned << w;
    // Nine captioned widgets. If one is added or removed, the test stops here before the size
    // loop, so the change is noticed.
    ASSERT_EQ(captioned.size(), 9);
    for (const QSize size : {QSize(1366, 768), QSize(1102, 687)}) {
        SCOPED_TRACE(size.width());
        // processEvents lets the layout settle. The window must then take the width asked, meaning
        // the bar's minimum width does not force it wider.
        form.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(form.width(), size.width());
        for (const QWidget* w : captioned) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            // A width at least the size hint's means the caption is not cut.
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            // The widget's geometry must lie inside the bar, so nothing is clipped at the bar's
            // right edge.
            EXPECT_TRUE(bar->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

TEST_F(WindowDatabaseTest, ABrokenDatabaseIsShownOnceAndTheCheckStillWorks) {
    // Bytes that are not a database sit at the path the window opens, so opening it fails.
    WriteFile(DatabasePath(), "this is not a database");
    regsim::TRegisterSimulator sim;
    ASSERT_TRUE(sim.Start());
    TMainForm form({QStringLiteral("talvora-zevo")});
    form.show();
    const QStringList shown = TDialogs::AnsweredTexts();
    // The failure is reported once, naming the path and telling the user to restart the program.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(DatabasePath())) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("перезапустите программу"))) << shown[0].toStdString();
    // The error text is kept while the connection and tables stay null, so nothing later works on
    // a half-opened database.
    EXPECT_FALSE(form.Db().Error().isEmpty());
    EXPECT_FALSE(form.Db().Connection());
    EXPECT_FALSE(form.Db().Articles());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Talvora Zevo (Beta)"));

    TDialogs::ClearAnswered();
    PointAt(form, sim.Port());
    Child<QPushButton>(form, "Button8")->click();
    EXPECT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
    // SetSerial was not called, so the simulator answers with its own serial. The check works
    // without any database.
    EXPECT_EQ(form.CheckedSerial(), QStringLiteral("TZ00000001"));
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());
}

TEST_F(WindowDatabaseTest, DemoRegisterIsUsedButNotStored) {
    // A demonstration leaves the settings file byte for byte as it was, or absent when there was none.
    const struct {
        const char* Name;
        bool Exists;
        QByteArray Bytes;
    } cases[] = {
        {"no settings file", false, {}},
        {"address only", true, "<Config><IP>192.0.2.13</IP></Config>"},
        {"address and port", true, "<Config><IP>192.0.2.13</IP><Port>3001</Port></Config>"},
        {"empty document", true, "<Config/>"},
    };
    regsim::TRegisterSimulator sim;
    ASSERT_TRUE(sim.Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The settings file is removed first, so a file left by the last case, or written by its
        // window, does not carry over.
        QFile::remove(CfgPath());
        if (c.Exists)
            WriteFile(CfgPath(), c.Bytes);
        {
            TMainForm form({QStringLiteral("talvora-zevo"), QStringLiteral("--demo")});
            // The demo register points the service at the simulator's loopback port, as the next
            // two checks show.
            form.UseDemoRegister(sim.Port());
            form.show();
            EXPECT_EQ(TServiceInsides::Context(*form.Service()).IPAdress, QStringLiteral("127.0.0.1"));
            EXPECT_EQ(TServiceInsides::Context(*form.Service()).Port, QString::number(sim.Port()));
            Child<QPushButton>(form, "Button8")->click();
            EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("TZ00000001"));
            form.close();
        }
        // In the no-settings case no file may appear, and in the others the file must still be
        // there.
        ASSERT_EQ(QFile::exists(CfgPath()), c.Exists);
        if (!c.Exists)
            continue;
        QFile f(CfgPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.Bytes);
    }
}
