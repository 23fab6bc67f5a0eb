/*
 * The main window as a user meets it: its start-up state, settings restored and saved on close,
 * the developer switch, the status bar with its progress bar, and a register list that follows a
 * settings file changed while the window is open. Each test builds TMainForm from an argument list
 * in the fixture's data folder, where the settings file, the Logs folder and the register states
 * live. Dialogs are seen through TDialogs' recorded texts. Changes made outside the window are
 * awaited by polling with QTest::qWait for up to about five seconds.
 */
#include "MainForm.h"
#include "AboutPage.h"
#include "ArticlesPage.h"
#include "DataFolder.h"
#include "DevMode.h"
#include "Dialogs.h"
#include "Helpers.h"
#include "JournalPage.h"
#include "LoopbackPort.h"
#include "MyConfigFile.h"
#include "RegisterList.h"
#include "ServiceInsides.h"
#include "StatusPanels.h"
#include "TvRROInit.h"
#include "VekLogFile.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

class MainFormTest : public TWindowFixture {
protected:
    // The program name always comes first. An empty extra adds nothing, so the test with "" runs
    // with the program name alone.
    static QStringList Args(const QString& extra = QString()) {
        QStringList args{QStringLiteral("talvora-zevo")};
        if (!extra.isEmpty())
            args << extra;
        return args;
    }
    QString Path(const QString& name) const { return FData.filePath(name); }
    QString CfgPath() const { return Path(FileNameWithoutExt(GetExeFileName()) + QStringLiteral(".cfg")); }
    // Unlike the other test file's helper, this one creates no folders, so the parent folder must
    // already exist. A failed open is fatal but only returns from this helper.
    void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    // The filter is installed on the widget at construction. Each counter is a local that lives
    // while its widget does in these tests.
    explicit TPaintCounter(QWidget* w) { w->installEventFilter(this); }
    int Count = 0;

protected:
    // Returning false lets every event, paint included, go on to the widget; the filter only
    // counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

} // namespace

TEST_F(MainFormTest, StartsWithItsFrameAndClosesSavingTheSettings) {
    {
        TMainForm form(Args());
        form.show();
        // Waiting for exposure makes the visibility checks below reflect a window really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Talvora Zevo (Beta)"));
        EXPECT_EQ(Child<QLabel>(form, "Label1")->text(), QStringLiteral("IP-&адрес ЭККА:"));
        // No settings file: the edits hold the window's default address and port.
        EXPECT_EQ(Child<QLineEdit>(form, "IPEdit")->text(), QStringLiteral("192.168.1.5"));
        EXPECT_EQ(Child<QLineEdit>(form, "PortEdit")->text(), QStringLiteral("5999"));
        // Each register of the list has a port of its own.
        EXPECT_TRUE(Child<QLineEdit>(form, "PortEdit")->isEnabled());
        // No settings: the list is empty, and says so; the default address only fills the bar.
        EXPECT_EQ(Child<QComboBox>(form, "RegisterBox")->count(), 0);
        EXPECT_EQ(Child<QComboBox>(form, "RegisterBox")->placeholderText(), QStringLiteral("Список ЭККА пуст"));
        // The registers button is bold, presumably to draw attention while the list is empty.
        EXPECT_TRUE(Child<QPushButton>(form, "RegistersButton")->font().bold());
        EXPECT_EQ(Child<QPushButton>(form, "PollAllButton")->text(), QStringLiteral("Опросить все ЭККА"));
        EXPECT_EQ(Child<QPushButton>(form, "Button8")->text(), QStringLiteral("Проверить с&вязь"));
        EXPECT_FALSE(form.windowIcon().isNull());
        EXPECT_FALSE(Child<QLabel>(form, "Label6")->isVisible());
        EXPECT_FALSE(Child<QLabel>(form, "Label7")->isVisible());
        EXPECT_EQ(Child<QTabWidget>(form, "PageControl")->currentWidget(),
                  reinterpret_cast<QWidget*>(Child<TArticlesPage>(form, "TabSheet1")));
        EXPECT_EQ(Child<QLabel>(Child<TAboutPage>(form, "TabSheet4"), "Label9")->text(),
                  QStringLiteral("Версия: 1.0.18"));
        // The logo pixmap is 400x75.
        EXPECT_EQ(Child<QLabel>(Child<TAboutPage>(form, "TabSheet4"), "Logo")->pixmap().size(), QSize(400, 75));
        EXPECT_FALSE(Child<QProgressBar>(form, "ProgressBar")->isVisible());
        // The progress bar lives inside status panel 1 and is hidden until a percentage arrives.
        EXPECT_EQ(Child<QProgressBar>(form, "ProgressBar")->parentWidget(), Child<QWidget>(form, "StatusPanel1"));
        EXPECT_TRUE(form.Log() && form.Log()->IsOpen());
        EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());

        Child<QLineEdit>(form, "IPEdit")->setText(QStringLiteral("192.0.2.87"));
        form.close();
        // The log is closed and released by close(), not only when the window is destroyed.
        EXPECT_FALSE(form.Log());
    }
    const QDate today = CurrentDateTime().date();
    // The day's log sits under Logs/yyyy/MM, with the date written ddMMyyyy in its file name.
    const QString log =
        Path(QStringLiteral("Logs/%1/zizuda%2.log")
                 .arg(today.toString(QStringLiteral("yyyy/MM")), today.toString(QStringLiteral("ddMMyyyy"))));
    EXPECT_TRUE(QFile::exists(log)) << log.toStdString();

    TMyConfigFile cfg;
    // LoadConfig returns 0 on success, and the address typed before close is the one stored.
    ASSERT_EQ(cfg.LoadConfig(CfgPath()), 0);
    EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("192.0.2.87"));

    // A second window reads the saved settings, so the address typed earlier comes back.
    TMainForm again(Args());
    EXPECT_EQ(Child<QLineEdit>(again, "IPEdit")->text(), QStringLiteral("192.0.2.87"));
}

TEST_F(MainFormTest, StoredAddressAndPortAreRestoredAndSavedForTheCommandLine) {
    // The root element here is Settings. The window still reads IP and Port from it.
    WriteFile(CfgPath(), QByteArrayLiteral("<Settings><IP>192.0.2.7</IP><Port>1234</Port></Settings>"));
    {
        TMainForm form(Args());
        EXPECT_EQ(Child<QLineEdit>(form, "IPEdit")->text(), QStringLiteral("192.0.2.7"));
        EXPECT_EQ(Child<QLineEdit>(form, "PortEdit")->text(), QStringLiteral("1234"));
        EXPECT_EQ(TServiceInsides::Context(*form.Service()).Port, QStringLiteral("1234"));
        form.close();
    }
    QFile f(CfgPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The saved file has a Config root and keeps the port: the window rewrites the document rather
    // than copying the old one.
    EXPECT_TRUE(saved.contains("<Config>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<Port>1234</Port>")) << saved.toStdString();
    f.close();

    // A port changed in the window is the one stored, so the command line follows it.
    {
        TMainForm form(Args());
        Child<QLineEdit>(form, "PortEdit")->setText(QStringLiteral("6001"));
        form.close();
    }
    TMyConfigFile cfg;
    ASSERT_EQ(cfg.LoadConfig(CfgPath()), 0);
    // ReadEcrAddress is the reader the command line uses. It sees the port typed in the window
    // next to the stored address.
    EXPECT_EQ(ReadEcrAddress(cfg).Port, QStringLiteral("6001"));
    EXPECT_EQ(ReadEcrAddress(cfg).IP, QStringLiteral("192.0.2.7"));
}

// The printer link's trace follows the settings file in the window as in the command line.
TEST_F(MainFormTest, TheSettingsTurnThePrinterLinksTraceOn) {
    WriteFile(CfgPath(), QByteArrayLiteral("<Settings><FPTrace>1</FPTrace></Settings>"));
    TMainForm form(Args());
    QStringList traces;
    // Trace files are searched in every subfolder of Logs, by name pattern.
    QDirIterator files(Path(QStringLiteral("Logs")), {QStringLiteral("TalvoraFP_*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        traces << files.next();
    // One trace file means FPTrace 1 turned the trace on once while the window started.
    EXPECT_EQ(traces.size(), 1) << traces.join(u' ').toStdString();
    // The trace is switched off through TTvRROInit, called on the class rather than on the window.
    TTvRROInit::SetLinkTrace(false);
    form.close();
}

TEST_F(MainFormTest, JournalPageOnlyWithTheDeveloperSwitch) {
    // The switch is qa42 behind one - or /, in any letter case, matched whole. No prefix, a double
    // dash, one digit too few or too many, and a lone dash do not count.
    const struct {
        const char* arg;
        bool shown;
    } cases[] = {
        {"", false},     {"-qa42", true},   {"/qa42", true}, {"-QA42", true},   {"/Qa42", true},
        {"qa42", false}, {"--qa42", false}, {"-qa4", false}, {"-qa421", false}, {"-", false},
    };
    for (const auto& c : cases) {
        const QStringList args = Args(QString::fromLatin1(c.arg));
        EXPECT_EQ(HasDevSwitch(args), c.shown) << c.arg;
        TMainForm form(args);
        QTabWidget* tabs = Child<QTabWidget>(form, "PageControl");
        // All six tabs exist in every case. Only the journal tab at index 3 is shown or hidden.
        ASSERT_EQ(tabs->count(), 6);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        EXPECT_EQ(titles,
                  QStringList({QStringLiteral("Товары"), QStringLiteral("Продажи"), QStringLiteral("Касса"),
                               QStringLiteral("Журнал"), QStringLiteral("Чеки"), QStringLiteral("О программе")}));
        EXPECT_EQ(tabs->widget(3), reinterpret_cast<QWidget*>(Child<TJournalPage>(form, "JournalTabSheet")));
        EXPECT_EQ(tabs->isTabVisible(3), c.shown) << c.arg;
        EXPECT_TRUE(tabs->isTabVisible(2));
        EXPECT_TRUE(tabs->isTabVisible(4));
    }
    // The program name itself is not a switch.
    EXPECT_FALSE(HasDevSwitch({QStringLiteral("-qa42")}));
}

TEST_F(MainFormTest, ProgressBarFollowsThePercentage) {
    TMainForm form(Args());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const struct {
        int percent;
        bool shown;
        int position;
    } steps[] = {{-1, false, -1},  {0, true, 0}, {57, true, 57},  {100, true, 100},
                 {-1, false, 100}, {3, true, 3}, {140, true, 100}};
    int n = 0;
    for (const auto& s : steps) {
        const QString text = QStringLiteral("Шаг %1").arg(++n);
        form.UpdateStatusBar(text, s.percent);
        EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), text);
        EXPECT_EQ(Child<QProgressBar>(form, "ProgressBar")->isVisible(), s.shown) << n;
        if (s.shown) {
            EXPECT_EQ(Child<QProgressBar>(form, "ProgressBar")->value(), s.position) << n;
        }
    }
    // All seven calls are counted, including those that hid the bar.
    EXPECT_EQ(form.StatusUpdates(), 7u);
    // The bar fills status panel 1 but for 15 pixels on the right.
    EXPECT_EQ(Child<QProgressBar>(form, "ProgressBar")->geometry(),
              QRect(0, 0, Child<QWidget>(form, "StatusPanel1")->width() - 15,
                    Child<QWidget>(form, "StatusPanel1")->height()));
}

// Operations run off the window's thread, so the window paints itself while they last: a status
// repaints the status bar at once and nothing else.
TEST_F(MainFormTest, EachStatusRepaintsTheStatusBarOnly) {
    TMainForm form(Args());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Pending paints are flushed before the counters go in, so only paints caused by the statuses
    // are counted.
    QApplication::processEvents();
    TPaintCounter outside(Child<QLabel>(form, "Label1"));
    TPaintCounter status(Child<QLabel>(form, "StatusPanel0"));
    for (int i = 1; i <= 40; ++i)
        form.UpdateStatusBar(QStringLiteral("Чтение %1").arg(i), i);
    EXPECT_EQ(outside.Count, 0);
    // At least 40 paints, one per status. Updates merged until the event loop ran would give
    // fewer.
    EXPECT_GE(status.Count, 40); // every one
}

TEST_F(MainFormTest, ResizingKeeps200PixelsForTheProgressPanel) {
    TMainForm form(Args());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Panel 0 takes the window's width less the 200 kept for the progress panel.
    EXPECT_EQ(Child<TStatusPanels>(form, "StatusPanels")->Panel0Width(), form.width() - 200);
    form.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(form.width(), 700); // the status text does not hold the window wide
    // At 700 wide, panel 0 gets 700 - 200 = 500.
    EXPECT_EQ(Child<TStatusPanels>(form, "StatusPanels")->Panel0Width(), 500);
}

// While an operation shows its progress the bar is in view, at the default size and wider, with
// and without "Отмена", beside the count of unsent articles (its whole text in its tooltip): the
// status text gives way instead.
TEST_F(MainFormTest, TheProgressBarStaysInViewBesideTheUnsentCount) {
    TMainForm form(Args());
    // The unsent-count label is looked up inside the status bar, and the cancel button anywhere in
    // the window.
    auto* changes = Child<QStatusBar>(form, "StatusBar")->findChild<QLabel*>(QStringLiteral("ArticleChangesLabel"));
    ASSERT_TRUE(changes);
    auto* cancel = form.findChild<QPushButton*>(QStringLiteral("CancelButton"));
    ASSERT_TRUE(cancel);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(changes->toolTip().startsWith(QStringLiteral("Не отправлено в ЭККА: ")));
    // The longest form of the count.
    changes->setText(QStringLiteral("Не отправлено в ЭККА: <span>&nbsp;новых 1234&nbsp;</span> <span>&nbsp;изменённых "
                                    "5678&nbsp;</span> <span>&nbsp;удалённых 910&nbsp;</span>"));
    // Maps each widget to window coordinates so widgets with different parents can be compared for
    // overlap.
    const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    const struct {
        int width, height;
        bool cancel;
    } cases[] = {{1102, 687, false}, {1102, 687, true}, {1366, 768, true}, {1366, 768, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.cancel ? " with Отмена" : ""));
        form.resize(c.width, c.height);
        // Cancel is toggled by hand to test the layout with and without it. processEvents then
        // applies the new size and visibility.
        cancel->setVisible(c.cancel);
        QApplication::processEvents();
        ASSERT_TRUE(changes->isVisible());
        form.UpdateStatusBar(QStringLiteral("Запись товаров: 40 из 100"), 40);
        // As the bar is repainted at once, before the window's loop runs again.
        const QRect bar = inWindow(Child<QProgressBar>(form, "ProgressBar"));
        EXPECT_TRUE(Child<QProgressBar>(form, "ProgressBar")->isVisible());
        // The bar keeps at least 100 pixels and lies wholly inside the status bar.
        EXPECT_GE(bar.width(), 100);
        EXPECT_TRUE(inWindow(Child<QStatusBar>(form, "StatusBar")).contains(bar));
        EXPECT_TRUE(changes->isVisible());
        // No visible neighbour, whether cancel, the count or the status text, may overlap the bar.
        for (const QWidget* w : {static_cast<const QWidget*>(cancel), static_cast<const QWidget*>(changes),
                                 static_cast<const QWidget*>(Child<QLabel>(form, "StatusPanel0"))})
            if (w->isVisible()) {
                EXPECT_FALSE(inWindow(w).intersects(bar)) << w->objectName().toStdString();
            }
        EXPECT_GE(Child<QLabel>(form, "StatusPanel0")->width(), 300); // room for "Запись товаров: 10000 из 10000"
        // An empty text with -1 hides the bar, so each case starts without it.
        form.UpdateStatusBar(QString(), -1);
        QApplication::processEvents();
        EXPECT_FALSE(Child<QProgressBar>(form, "ProgressBar")->isVisible());
    }
}

TEST_F(MainFormTest, FailedStartStepsAreShownAndTheWindowStillOpens) {
    // A file named Logs takes the place of the log folder, so opening the log fails.
    WriteFile(Path(QStringLiteral("Logs")), "not a folder");
    // The IP element is never closed, so the settings cannot be parsed.
    WriteFile(CfgPath(), "<Config><IP>192.0.2.9</Config>");
    TMainForm form(Args(QStringLiteral("-qa42")));
    const QStringList shown = TDialogs::AnsweredTexts();
    // Two messages, in start order: the log first, then the settings, which the message names with
    // native separators.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(
        shown[0].startsWith(QStringLiteral("OpenLogFile: Ошибка открытия файла ") + Path(QStringLiteral("Logs/"))))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QDir::toNativeSeparators(CfgPath()))) << shown[1].toStdString();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Talvora Zevo (Beta)"));
    EXPECT_TRUE(Child<QTabWidget>(form, "PageControl")->isTabVisible(2));
    // The settings could not be read, so the edit shows the default address instead of the stored
    // one.
    EXPECT_EQ(Child<QLineEdit>(form, "IPEdit")->text(), QStringLiteral("192.168.1.5"));
    // Called with no open log. The test only needs the call to return.
    form.AddToConsole(QStringLiteral("no log, no error"));
    form.close();
    // On close the unreadable file is kept with .unreadable appended, and a new settings file is
    // written that loads with result 0.
    EXPECT_TRUE(QFile::exists(CfgPath() + QStringLiteral(".unreadable")));
    TMyConfigFile cfg;
    EXPECT_EQ(cfg.LoadConfig(CfgPath()), 0);
}

TEST_F(MainFormTest, AFailedPollOfTheListIsToldInTheStatusBarAtStart) {
    struct TCase {
        const char* Name;
        bool Failed;
        QString Shown;
    } cases[] = {
        {"the last poll failed", true,
         QStringLiteral("Последний опрос не удался: Касса 1 (01.12.2026 03:05): ЭККА не отвечает")},
        {"the last poll went well", false, QString()},
    };
    // The register of the list, at a port where nothing answers.
    WriteFile(CfgPath(), QStringLiteral("<Config><Registers><Register Name=\"Касса 1\" IP=\"127.0.0.1\" "
                                        "Port=\"%1\"/></Registers></Config>")
                             .arg(testports::ClosedLoopbackPort())
                             .toUtf8());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The state holds no serial, the poll time, a flag that is true when the poll went well,
        // and a text. A failed poll shows as the register name, the time as dd.MM.yyyy hh:mm, and
        // the text; a good one leaves the status empty.
        ASSERT_TRUE(
            WriteRegisterState(DataDir(), QStringLiteral("Касса 1"),
                               {QString(), QDateTime(QDate(2026, 12, 1), QTime(3, 5)), !c.Failed,
                                c.Failed ? QStringLiteral("ЭККА не отвечает") : QStringLiteral("документов 2")}));
        TMainForm form(Args());
        EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), c.Shown);
    }
}

// The command line changes the list and the timer's poll writes the registers' states while the
// window is open: the register box, the chosen register's serial number and the status bar follow
// without a restart. The chosen register shows its own serial number, or "не проверен".
TEST_F(MainFormTest, TheListAndThePollsShowWithoutARestart) {
    const QString closed = QString::number(testports::ClosedLoopbackPort());
    // The list is written into the existing settings, and the other entries stay as they were.
    const auto writeList = [&](const QStringList& Names) {
        QList<TRegisterEntry> list;
        for (const QString& name : Names)
            list << TRegisterEntry{name, QStringLiteral("127.0.0.1"), closed, QString(), 0};
        TMyConfigFile cfg;
        cfg.LoadConfig(CfgPath());
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(CfgPath()), 0);
    };
    // Polls up to 100 times, 50 ms apart, about five seconds in all, then returns the condition's
    // last value.
    const auto waitFor = [](const std::function<bool()>& Done) {
        for (int i = 0; i < 100 && !Done(); ++i)
            QTest::qWait(50);
        return Done();
    };
    writeList({QStringLiteral("Касса 1")});
    ASSERT_TRUE(WriteRegisterState(DataDir(), QStringLiteral("Касса 1"), {QStringLiteral("ТЗ00000001"), {}, true, {}}));
    TMainForm form(Args());
    form.show();
    EXPECT_EQ(Child<QComboBox>(form, "RegisterBox")->count(), 1);
    // The chosen register shows the serial from its stored state.
    EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("ТЗ00000001"));

    writeList({QStringLiteral("Касса 1"), QStringLiteral("Касса 2")});
    // The window notices the rewritten list while open; the register chosen before stays chosen.
    ASSERT_TRUE(waitFor([&] { return Child<QComboBox>(form, "RegisterBox")->count() == 2; }));
    EXPECT_EQ(Child<QComboBox>(form, "RegisterBox")->currentText(), QStringLiteral("Касса 1"));
    Child<QComboBox>(form, "RegisterBox")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it.
    emit Child<QComboBox>(form, "RegisterBox")->activated(1);
    EXPECT_TRUE(Child<QLabel>(form, "Label7")->isVisible());
    // Касса 2 has no stored state yet, so its serial reads не проверен.
    EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("не проверен"));

    // A poll by the timer: the second register answered, the first did not.
    ASSERT_TRUE(WriteRegisterState(DataDir(), QStringLiteral("Касса 2"),
                                   {QStringLiteral("ТЗ00000002"), QDateTime(QDate(2026, 12, 1), QTime(3, 5)), true,
                                    QStringLiteral("документов 2")}));
    ASSERT_TRUE(WriteRegisterState(DataDir(), QStringLiteral("Касса 1"),
                                   {QStringLiteral("ТЗ00000001"), QDateTime(QDate(2026, 12, 1), QTime(3, 5)), false,
                                    QStringLiteral("ЭККА не отвечает")}));
    ASSERT_TRUE(waitFor(
        [&] { return Child<QLabel>(form, "StatusPanel0")->text().startsWith(QStringLiteral("Последний опрос")); }));
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(),
              QStringLiteral("Последний опрос не удался: Касса 1 (01.12.2026 03:05): ЭККА не отвечает"));
    // Label7 follows the chosen register, Касса 2, whose new state brings its serial.
    EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("ТЗ00000002"));

    // A register removed by the command line leaves the box; the one chosen was that one.
    writeList({QStringLiteral("Касса 1")});
    // Rewriting the list without Касса 2 drops it from the box while the window is open.
    ASSERT_TRUE(waitFor([&] { return Child<QComboBox>(form, "RegisterBox")->count() == 1; }));
    form.close();
}

// The default address only fills the bar: the window sends nothing to it until the owner types,
// checks or chooses an address; a register the command line adds to an empty list is the one
// worked on.
TEST_F(MainFormTest, NothingIsSentToTheDefaultAddressNobodyTook) {
    const QString closed = QString::number(testports::ClosedLoopbackPort());
    // Unattended mode records dialogs instead of showing them, so the missing-address message can
    // be read back.
    TDialogs::SetUnattended(true);
    TDialogs::ClearAnswered();
    {
        TMainForm form(Args());
        form.show();
        EXPECT_EQ(Child<QLineEdit>(form, "IPEdit")->text(), QStringLiteral("192.168.1.5"));
        // The default address only fills the edit; the service's context stays empty.
        EXPECT_TRUE(TServiceInsides::Context(*form.Service()).IPAdress.isEmpty());
        QLabel* title = Child<QLabel>(Child<TArticlesPage>(form, "TabSheet1"), "TableTitle");
        // The title is filled some time after show(), so the test waits until it has text.
        for (int i = 0; i < 100 && title->text().isEmpty(); ++i)
            QTest::qWait(50);
        EXPECT_EQ(title->text(), QStringLiteral("Товары ЭККА (адрес не указан)"));
        // A read asks for an address instead of reaching for the default one.
        Child<QPushButton>(Child<TArticlesPage>(form, "TabSheet1"), "ReadNowButton")->click();
        for (int i = 0; i < 100 && TDialogs::AnsweredTexts().isEmpty(); ++i)
            QTest::qWait(50);
        ASSERT_FALSE(TDialogs::AnsweredTexts().isEmpty());
        EXPECT_TRUE(TDialogs::AnsweredTexts().first().startsWith(QStringLiteral("Адрес ЭККА не указан: ")))
            << TDialogs::AnsweredTexts().first().toStdString();
        TDialogs::ClearAnswered();

        // An address the owner types is taken as it is, the default one too.
        for (const char* typed : {"127.0.0.1", "192.168.1.5"}) {
            Child<QLineEdit>(form, "IPEdit")->selectAll();
            QTest::keyClicks(Child<QLineEdit>(form, "IPEdit"), QString::fromLatin1(typed));
            EXPECT_EQ(TServiceInsides::Context(*form.Service()).IPAdress, QString::fromLatin1(typed));
            EXPECT_EQ(title->text(),
                      QStringLiteral("Товары ЭККА по адресу %1:5999 (серийный номер ещё не известен)").arg(typed));
        }
        form.close();
    }
    // Closing stored the address typed; a fresh start without settings has none again.
    QFile::remove(CfgPath());
    TMainForm form(Args());
    form.show();
    EXPECT_TRUE(TServiceInsides::Context(*form.Service()).IPAdress.isEmpty());
    // The command line adds a register while the window is open: it is chosen, with its address.
    TMyConfigFile cfg;
    cfg.LoadConfig(CfgPath());
    WriteRegisterList(cfg,
                      {TRegisterEntry{QStringLiteral("Касса 1"), QStringLiteral("127.0.0.1"), closed, QString(), 0}});
    ASSERT_EQ(cfg.SaveConfig(CfgPath()), 0);
    // Waits for the window to pick up the list written behind it. The new register is chosen, its
    // address and port fill the edits and the context, and no dialog is raised.
    for (int i = 0; i < 100 && Child<QComboBox>(form, "RegisterBox")->count() == 0; ++i)
        QTest::qWait(50);
    EXPECT_EQ(Child<QComboBox>(form, "RegisterBox")->currentText(), QStringLiteral("Касса 1"));
    EXPECT_EQ(Child<QLineEdit>(form, "IPEdit")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Child<QLineEdit>(form, "PortEdit")->text(), closed);
    EXPECT_EQ(TServiceInsides::Context(*form.Service()).IPAdress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Child<QLabel>(form, "Label7")->text(), QStringLiteral("не проверен"));
    EXPECT_EQ(Child<QLabel>(Child<TArticlesPage>(form, "TabSheet1"), "TableTitle")->text(),
              QStringLiteral("Товары ЭККА «Касса 1» (серийный номер ещё не известен)"));
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());
    form.close();
    // Unattended mode is switched back off so later tests see real dialog behaviour.
    TDialogs::SetUnattended(false);
}
