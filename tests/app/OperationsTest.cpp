// Long operations of the window against the register simulator on loopback: they run while the
// window goes on handling events, "Отмена" stops them with only whole work kept, and a line that
// drops part-way gives one message.
#include "ArticlesFixture.h"

#include "ArtResultTable.h"
#include "Dialogs.h"
#include "EcrErrors.h"
#include "OperationRunner.h"
#include "RegisterSimulator.h"
#include "SimFault.h"
#include "TDataSetBase.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using regsim::TSimArticle;
using regsim::TSimFault;

class OperationsTest : public ArticlesWithRegisterTest {
protected:
    void PutInRegister(int Count) {
        FSim.WithState([&](regsim::TSimState& s) {
            for (int c = 1; c <= Count; ++c)
                s.Articles.Articles.insert(c, TSimArticle::Sample(c));
        });
    }
    // One transaction for all of them: a commit per row would take most of the test.
    void PutInDatabase(int Count) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        QSqlDatabase c = db->DBObject();
        ASSERT_TRUE(c.transaction());
        QSqlQuery q(c);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO ARTICLES (SERIAL, CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, "
                                             "TAX, FLAG, AC0) VALUES ('', ?, ?, ?, 10, 1, 1, 1, 0, 0)")));
        for (int code = 1; code <= Count; ++code) {
            q.bindValue(0, code);
            q.bindValue(1, QStringLiteral("Товар %1").arg(code));
            q.bindValue(2, 1.5 + code);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        q.finish();
        ASSERT_TRUE(c.commit());
    }
    // The article as the register holds it, and as a stored row of ARTICLES gives it back.
    QStringList RegisterArticles() {
        QStringList rows;
        FSim.WithState([&](regsim::TSimState& s) {
            for (const TSimArticle& a : s.Articles.Articles)
                rows << Row(a.Code, win1251::Decode(a.Name), a.Price.ToDouble());
        });
        return rows;
    }
    QStringList StoredArticles() {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        q.ExecuteSQL(QStringLiteral("SELECT CODE, NAME, PRICE FROM ARTICLES ORDER BY CODE"));
        QStringList rows;
        for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next())
            rows << Row(d->Fields(0).AsInt64(), d->Fields(1).AsString(), d->Fields(2).AsFloat());
        q.Close();
        return rows;
    }
    static QString Row(qint64 Code, const QString& Name, double Price) {
        return QStringLiteral("%1|%2|%3").arg(Code).arg(Name).arg(Price, 0, 'f', 2);
    }
    // Packets the connection check takes before the first packet of an operation.
    int ConnectPackets() {
        FSim.ClearLog();
        Child<QPushButton>(*Form, "Button8")->click();
        TakeShown();
        const int n = static_cast<int>(FSim.Requests().size());
        EXPECT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
        return n;
    }
    // Which controls of the connection bar (the register, its address, its checks) can be used.
    QList<bool> ConnectionBar() const {
        QList<bool> enabled;
        for (const QWidget* w : {static_cast<QWidget*>(Child<QLineEdit>(*Form, "IPEdit")),
                                 static_cast<QWidget*>(Child<QLineEdit>(*Form, "PortEdit")),
                                 static_cast<QWidget*>(Child<QComboBox>(*Form, "RegisterBox")),
                                 static_cast<QWidget*>(Child<QPushButton>(*Form, "RegistersButton")),
                                 static_cast<QWidget*>(Child<QPushButton>(*Form, "PollAllButton")),
                                 static_cast<QWidget*>(Child<QPushButton>(*Form, "Button8")),
                                 static_cast<QWidget*>(Child<QPushButton>(*Form, "ParamsButton"))})
            enabled << w->isEnabled();
        return enabled;
    }
    // While Button runs: Probe is called every 5 ms on the window's thread.
    void ClickWhileProbing(QPushButton* Button, const std::function<void()>& Probe) {
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, Probe);
        probe.start();
        Button->click();
        probe.stop();
    }
};

// "Отмена" pressed part-way: each case stops with some of the work done and none of it half done.
TEST_F(OperationsTest, CancelStopsWithWholeArticlesOnly) {
    const int total = 1500;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QPushButton* button;
        std::function<QStringList()> done; // what the operation has put where it goes
        std::function<QStringList()> source;
        QString kept;
    };
    const QList<Case> cases = {
        {"read", [&] { PutInRegister(total); }, Child<QPushButton>(Page(), "Button2"), [&] { return StoredArticles(); },
         [&] { return RegisterArticles(); },
         QStringLiteral("Товары, прочитанные до остановки, записаны в базу данных; остальные остались как были.")},
        {"write", [&] { PutInDatabase(total); }, Child<QPushButton>(Page(), "Button1"),
         [&] { return RegisterArticles(); }, [&] { return StoredArticles(); },
         QStringLiteral("Товары, отправленные до остановки, записаны в ЭККА; список непринятых верен, остальные "
                        "товары не отправлялись.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM ARTICLES"));
        FSim.WithState([](regsim::TSimState& s) { s.Articles.Articles.clear(); });
        c.prepare();
        Page().RefreshArtTable();
        const QList<bool> barBefore = ConnectionBar();
        EXPECT_TRUE(barBefore.contains(true));
        bool pressed = false;
        bool disabledWhileRunning = true;
        ClickWhileProbing(c.button, [&] {
            if (Child<QPushButton>(*Form, "CancelButton")->isHidden())
                return;
            disabledWhileRunning = disabledWhileRunning && !Page().isEnabled() && !ConnectionBar().contains(true);
            if (!pressed && !Child<QProgressBar>(*Form, "ProgressBar")->isHidden() &&
                Child<QProgressBar>(*Form, "ProgressBar")->value() >= 10) {
                pressed = true;
                Child<QPushButton>(*Form, "CancelButton")->click();
            }
        });
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(disabledWhileRunning);
        const QStringList shown = TakeShown();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Операция остановлена; последний шаг: \"")))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(c.kept)) << shown[0].toStdString();
        const QStringList done = c.done();
        const QStringList source = c.source();
        EXPECT_GT(done.size(), 0);
        EXPECT_LT(done.size(), total);
        // Every article that arrived arrived whole: the first ones of the source, as they are there.
        EXPECT_EQ(done, source.mid(0, done.size()));
        EXPECT_TRUE(Page().isEnabled());
        EXPECT_EQ(ConnectionBar(), barBefore);
        EXPECT_TRUE(Child<QPushButton>(*Form, "CancelButton")->isHidden());
        EXPECT_TRUE(Child<QWidget>(Page(), "ArtErrPanel")->isHidden()) << "nothing was refused";
        EXPECT_FALSE(Form->Service()->Connected());
        EXPECT_FALSE(Form->Service()->StopFlag().Requested()) << "the next operation starts afresh";
    }
    // The grid shows what the stopped read stored (the last case wrote, the grid is the table's).
    EXPECT_EQ(GridColumn("CODE").size(), total);
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* W) { W->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// While an operation runs the window paints, runs its timers and answers clicks: a read that
// waits for the register's late answers, and an import whose lines come as fast as the database
// takes them (its status must not crowd out the window's painting).
TEST_F(OperationsTest, TheWindowKeepsHandlingEventsWhileAnOperationRuns) {
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const int imported = 2000;
    const QString file = FData.filePath(QStringLiteral("many.csv"));
    PutInDatabase(imported);
    TDialogs::SetNextFileName(file);
    Child<QPushButton>(Page(), "Button10")->click();
    ASSERT_EQ(TakeShown(), QStringList{QStringLiteral("Операция завершена.")});
    const struct {
        const char* name;
        std::function<void()> prepare;
        QPushButton* button;
        int rows;
    } cases[] = {
        {"read with late answers",
         [&] {
             PutInRegister(6);
             // Each answer comes late: the read lasts over a second.
             FSim.AddFault(TSimFault::Late(250).ForCommand(107, "N\t").Times(6));
         },
         Child<QPushButton>(Page(), "Button2"), 6},
        {"import", [&] { TDialogs::SetNextFileName(file); }, Child<QPushButton>(Page(), "Button11"), imported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM ARTICLES"));
        Page().RefreshArtTable();
        c.prepare();
        TPaintCounter painted(Child<QLabel>(*Form, "Label1"));
        int ticks = 0;
        bool cancelShown = false;
        int paintedWhileRunning = 0;
        ClickWhileProbing(c.button, [&] {
            ++ticks;
            if (Child<QPushButton>(*Form, "CancelButton")->isHidden())
                return;
            cancelShown = true;
            // A part of the window that the operation does not touch is painted when asked to be.
            if (ticks % 10 == 0)
                Child<QLabel>(*Form, "Label1")->update();
            paintedWhileRunning = painted.Count;
        });
        EXPECT_GT(ticks, 10) << "the window's events went on during the operation";
        EXPECT_TRUE(cancelShown);
        EXPECT_GT(paintedWhileRunning, 1) << "the window painted during the operation";
        EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Операция завершена.")});
        const QStringList codes = GridColumn("CODE");
        ASSERT_EQ(codes.size(), c.rows);
        EXPECT_EQ(codes.first(), QStringLiteral("1"));
        EXPECT_EQ(codes.last(), QString::number(c.rows));
    }
}

// Closing the window while an operation runs stops the operation first; the window closes after.
TEST_F(OperationsTest, ClosingTheWindowStopsTheOperationFirst) {
    PutInRegister(8);
    FSim.AddFault(TSimFault::Late(200).ForCommand(107, "N\t").Times(8));
    bool closeAsked = false;
    ClickWhileProbing(Child<QPushButton>(Page(), "Button2"), [&] {
        if (closeAsked || Child<QProgressBar>(*Form, "ProgressBar")->isHidden())
            return;
        closeAsked = true;
        EXPECT_FALSE(Form->close()) << "the window waits for the operation";
        EXPECT_TRUE(Form->Service());
    });
    ASSERT_TRUE(closeAsked);
    const QStringList shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Операция остановлена; последний шаг: \"")))
        << shown[0].toStdString();
    const QStringList stored = StoredArticles();
    EXPECT_LT(stored.size(), 8);
    EXPECT_EQ(stored, RegisterArticles().mid(0, stored.size()));
    // Then the window closes as asked: the service is freed.
    QElapsedTimer waited;
    waited.start();
    while (Form->Service() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(Form->Service());
}

// A line that drops part-way: one message that says so, how far the operation got and that a
// repeat is safe; the refusal list holds only what the register itself refused.
TEST_F(OperationsTest, ADroppedLineGivesOneMessage) {
    const int connectPackets = ConnectPackets();
    ASSERT_GT(connectPackets, 0);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QPushButton* button;
        QString begins;
        QStringList refused; // codes in the refusal list
    };
    const QList<Case> cases = {
        {"read",
         [&] {
             PutInRegister(40);
             FSim.AddFault(TSimFault().ForCommand(107, "N\t").Times(10));
             FSim.AddFault(TSimFault::CutAndClose(2).ForCommand(107, "N\t"));
         },
         Child<QPushButton>(Page(), "Button2"),
         QStringLiteral("Чтение артикулов остановлено: ") + ecrerr::LinkLostMessage(),
         {}},
        {"write",
         [&] {
             PutInDatabase(40);
             // The register refuses one article before the line drops.
             FSim.AddFault(TSimFault::Failure(-3004, "x").ForCommand(107, "P\t3\t"));
             FSim.AddFault(TSimFault().ForCommand(107, "P\t").Times(10));
             FSim.AddFault(TSimFault::CutAndClose(4).ForCommand(107, "P\t"));
         },
         Child<QPushButton>(Page(), "Button1"),
         QStringLiteral("Ошибка записи кода 12: ") + ecrerr::LinkLostMessage(),
         {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM ARTICLES"));
        FSim.WithState([](regsim::TSimState& s) { s.Articles.Articles.clear(); });
        FSim.ClearFaults();
        c.prepare();
        Page().RefreshArtTable();
        c.button->click();
        const QStringList shown = TakeShown();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.begins)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(TOperationRunner::RepeatNote)) << shown[0].toStdString();
        QStringList listed;
        for (const auto& row : ViewModel<TArtResultTable>(Page(), "DBGridEh3")->Rows())
            listed << QString::number(row.Code);
        EXPECT_EQ(listed, c.refused);
        EXPECT_EQ(Child<QWidget>(Page(), "ArtErrPanel")->isHidden(), c.refused.isEmpty());
        ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
    }
}

} // namespace
