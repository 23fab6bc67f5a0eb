// The "Товары" page of a shop with two registers: each register's articles are kept apart by its
// serial number, the page works on the register chosen in the connection bar, and the rows kept
// before the shop had a list (without a serial number) become the first register's.
#include "ArticlesFixture.h"

#include "ChangesPreviewDialog.h"
#include "DataFolder.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "LoopbackPort.h"
#include "MyConfigFile.h"
#include "ProgramRun.h"
#include "ProgramSettings.h"
#include "RegisterList.h"
#include "RegisterSimulator.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

const QString Serial1 = QStringLiteral("ТЗ00000001");
const QString Serial2 = QStringLiteral("ТЗ00000002");

class ArticlesOfTwoRegistersTest : public ArticlesTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
        for (int i = 0; i < 2; ++i) {
            FSims[i].SetSerial(i == 0 ? Serial1 : Serial2);
            ASSERT_TRUE(FSims[i].Start());
            // Both registers hold codes 1 to 3, under names of their own.
            FSims[i].WithState([&](regsim::TSimState& s) {
                for (uint32_t code = 1; code <= 3; ++code) {
                    regsim::TSimArticle a = regsim::TSimArticle::Sample(code);
                    a.Name = win1251::Encode(QStringLiteral("Касса %1 товар %2").arg(i + 1).arg(code));
                    s.Articles.Articles.insert(code, a);
                }
            });
        }
        // The window's settings file, named after the running program.
        QFile cfg(TMyConfigFile().ProgCfgFileName);
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><IP>127.0.0.1</IP>"
                                 "<Port>%1</Port><Registers><Register Name=\"Касса 1\" IP=\"127.0.0.1\" Port=\"%1\"/>"
                                 "<Register Name=\"Касса 2\" IP=\"127.0.0.1\" Port=\"%2\"/></Registers></Config>\n")
                      .arg(FSims[0].Port())
                      .arg(FSims[1].Port())
                      .toUtf8());
        cfg.close();
        ArticlesTest::SetUp();
    }
    void TearDown() override {
        ArticlesTest::TearDown();
        for (regsim::TRegisterSimulator& s : FSims)
            s.Stop();
    }
    void Select(int Index) {
        Child<QComboBox>(*Form, "RegisterBox")->setCurrentIndex(Index);
        emit Child<QComboBox>(*Form, "RegisterBox")->activated(Index);
    }
    QString RegisterName(int Sim, uint32_t Code) {
        QString name;
        FSims[Sim].WithState([&](regsim::TSimState& s) { name = win1251::Decode(s.Articles.Articles[Code].Name); });
        return name;
    }

    regsim::TRegisterSimulator FSims[2];
};

} // namespace

TEST_F(ArticlesOfTwoRegistersTest, EachRegisterKeepsItsOwnArticles) {
    // Rows of the single-register days: no serial number.
    AddArticle({2, QStringLiteral("Старый 2"), 5, QString()});
    AddArticle({50, QStringLiteral("Старый 50"), 5, QString()});
    EXPECT_EQ(Child<QComboBox>(*Form, "RegisterBox")->currentIndex(), 0);
    // The first register, not seen yet, shows the rows kept without a serial number.
    Page().RefreshArtTable();
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Старый 2", "Старый 50"}));

    // The second, not seen yet, has no rows, and none can be added before its serial number is known.
    Select(1);
    EXPECT_TRUE(GridColumn("CODE").isEmpty());
    Child<QPushButton>(Page(), "Button2")->click();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Операция завершена.")});
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Касса 2 товар 1", "Касса 2 товар 2", "Касса 2 товар 3"}));
    EXPECT_EQ(GridColumn("SERIAL"), (QStringList{Serial2, Serial2, Serial2}));
    EXPECT_EQ(ReadRegisterState(DataDir(), QStringLiteral("Касса 2")).Serial, Serial2);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM ARTICLES WHERE SERIAL IS NULL"), QStringList{"2"});

    // The first register's serial number goes to the old rows; its own article 2 replaces the old one.
    Select(0);
    Child<QPushButton>(Page(), "Button2")->click();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Операция завершена.")});
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Касса 1 товар 1", "Касса 1 товар 2", "Касса 1 товар 3", "Старый 50"}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM ARTICLES WHERE SERIAL IS NULL"), QStringList{"0"});
    EXPECT_EQ(Column("SELECT COUNT(*) FROM ARTICLES WHERE SERIAL = 'ТЗ00000002'"), QStringList{"3"});

    // An edit in the first register's grid is written to the first register only.
    TDataSetModel* m = ArtModel();
    ASSERT_TRUE(m->setData(m->index(1, m->ColumnOfField(QStringLiteral("NAME"))), QStringLiteral("Сыр")));
    Child<QPushButton>(Page(), "Button1")->click();
    TakeShown();
    EXPECT_EQ(RegisterName(0, 2), QStringLiteral("Сыр"));
    EXPECT_EQ(RegisterName(0, 50), QStringLiteral("Старый 50"));
    EXPECT_EQ(RegisterName(1, 2), QStringLiteral("Касса 2 товар 2"));
    FSims[1].WithState([](regsim::TSimState& s) { EXPECT_FALSE(s.Articles.Articles.contains(50)); });

    // Back on the second register (its serial number now known from before): its rows, and a new
    // row is its own.
    Select(1);
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Касса 2 товар 1", "Касса 2 товар 2", "Касса 2 товар 3"}));
    EXPECT_EQ(Form->Service()->GetNextFreeCode(), 4);
    TDialogs::SetNextAnswer(true);
    Page().SpeedButton1Click();
    TakeShown();
    EXPECT_TRUE(GridColumn("CODE").isEmpty());
    EXPECT_EQ(Column("SELECT COUNT(*) FROM ARTICLES WHERE SERIAL = 'ТЗ00000001'"), QStringList{"4"});
}

TEST_F(ArticlesOfTwoRegistersTest, ARegisterNotSeenYetRefusesWorkWithoutIt) {
    Select(1);
    const QString csv = FData.filePath(QStringLiteral("a.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0;7;Чай;1.5;0;1;1;1;0;;;;\r\n");
    f.close();
    TDialogs::SetNextFileName(csv);
    Page().Button11Click();
    const QStringList shown = TakeShown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown[0], UnknownArticleSerialMessage(QStringLiteral("Касса 2")));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM ARTICLES"), QStringList{"0"});

    // Once the register has answered a connection check, the file becomes its articles, whatever
    // serial number the file holds.
    Child<QPushButton>(*Form, "Button8")->click();
    TakeShown();
    EXPECT_EQ(ReadRegisterState(DataDir(), QStringLiteral("Касса 2")).Serial, Serial2);
    TDialogs::SetNextFileName(csv);
    Page().Button11Click();
    TakeShown();
    EXPECT_EQ(Column("SELECT SERIAL FROM ARTICLES"), QStringList{Serial2});
    EXPECT_EQ(GridColumn("NAME"), QStringList{"Чай"});
}

namespace {

// A shop with one register that adds a second: the table read and edited with one register keeps
// its rows and its unsent changes under that register through the change of the list, a restart,
// an address typed in and the other register chosen; no preview lists a deletion the owner did not
// make, in the window or on the command line.
class ArticlesWhenTheListGrowsTest : public ArticlesTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
        for (int i = 0; i < 2; ++i) {
            FSims[i].SetSerial(i == 0 ? Serial1 : Serial2);
            ASSERT_TRUE(FSims[i].Start());
        }
        FSims[0].WithState([](regsim::TSimState& s) {
            for (uint32_t code = 1; code <= 46; ++code)
                s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
        });
        FSims[1].WithState([](regsim::TSimState& s) {
            for (uint32_t code = 1; code <= 5; ++code)
                s.Articles.Articles.insert(code, regsim::TSimArticle::Sample(code));
        });
        FList = {
            {QStringLiteral("Касса 1"), QStringLiteral("127.0.0.1"), QString::number(FSims[0].Port()), QString(), 0}};
        WriteList();
        ArticlesTest::SetUp();
    }
    void TearDown() override {
        ArticlesTest::TearDown();
        for (regsim::TRegisterSimulator& s : FSims)
            s.Stop();
    }
    // The list written as the command line writes it, the window open or not.
    void WriteList() {
        TMyConfigFile cfg;
        cfg.LoadConfig(cfg.ProgCfgFileName);
        WriteRegisterList(cfg, FList);
        ASSERT_EQ(cfg.SaveConfig(cfg.ProgCfgFileName), 0);
    }
    void Restart() {
        FErrorsTester.reset();
        FGridTester.reset();
        Form.reset();
        Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("talvora-zevo")});
        FGridTester = std::make_unique<QAbstractItemModelTester>(ArtModel(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        Form->show();
        QCoreApplication::processEvents();
    }
    static bool WaitFor(const std::function<bool()>& Done) {
        for (int i = 0; i < 100 && !Done(); ++i)
            QTest::qWait(50);
        return Done();
    }
    void Select(int Index) {
        Child<QComboBox>(*Form, "RegisterBox")->setCurrentIndex(Index);
        emit Child<QComboBox>(*Form, "RegisterBox")->activated(Index);
        QCoreApplication::processEvents();
    }
    QString Counts() { return Child<QLabel>(*Form, "ArticleChangesLabel")->text(); }
    QString Title() { return Child<QLabel>(Page(), "TableTitle")->text(); }
    bool NotReadShown() { return Child<QLabel>(Page(), "NotReadLabel")->isVisibleTo(&Page()); }
    // The preview "Записать изменённые" would show (then cancelled): its heading and lines, or
    // none with the message shown instead.
    QStringList Preview() {
        QStringList seen;
        Form->PageDialogs().Run = [&](QDialog& Dialog) {
            if (qobject_cast<TChangesPreviewDialog*>(&Dialog)) {
                seen << Child<QLabel>(Dialog, "PreviewHeading")->text()
                     << Child<QLabel>(Dialog, "PreviewCounts")->text();
                const auto* lines = Child<QListWidget>(Dialog, "ChangesPreviewLines");
                for (int i = 0; i < lines->count(); ++i)
                    seen << lines->item(i)->text();
            }
            return false;
        };
        Child<QPushButton>(Page(), "WriteChangedButton")->click();
        Form->PageDialogs().Run = nullptr;
        return seen;
    }
    // The rows read and edited with the first register: the same 50 rows, the same 7 changes.
    void ExpectTheFirstRegistersTable(const char* Where) {
        SCOPED_TRACE(Where);
        EXPECT_EQ(Child<QComboBox>(*Form, "RegisterBox")->currentText(), QStringLiteral("Касса 1"));
        EXPECT_EQ(Child<QLabel>(*Form, "Label7")->text(), Serial1);
        EXPECT_EQ(GridColumn("CODE").size(), 50);
        EXPECT_EQ(Title(), QStringLiteral("Товары ЭККА «Касса 1» (ТЗ00000001)"));
        EXPECT_FALSE(NotReadShown());
        for (const char* part : {"новых 4", "изменённых 3", "удалённых 0"})
            EXPECT_TRUE(Counts().contains(QString::fromUtf8(part))) << Counts().toStdString();
        const QStringList preview = Preview();
        ASSERT_GE(preview.size(), 2);
        EXPECT_EQ(preview[0], QStringLiteral("Товары ЭККА «Касса 1» (ТЗ00000001)"));
        EXPECT_EQ(preview[1], QStringLiteral("Добавить: 4, изменить: 3, удалить в ЭККА: 0 (ЭККА ТЗ00000001)"));
        EXPECT_FALSE(preview.contains(QStringLiteral("Удаляются из ЭККА:"))) << preview.join(u'\n').toStdString();
        EXPECT_TRUE(TakeShown().isEmpty());
    }

    regsim::TRegisterSimulator FSims[2];
    QList<TRegisterEntry> FList;
};

} // namespace

TEST_F(ArticlesWhenTheListGrowsTest, RowsAndUnsentChangesStayWithTheirRegister) {
    Form->show();
    QCoreApplication::processEvents();
    // Not read yet: the page says whose table it is and offers the read.
    EXPECT_EQ(Child<QComboBox>(*Form, "RegisterBox")->currentText(), QStringLiteral("Касса 1"));
    EXPECT_EQ(Title(), QStringLiteral("Товары ЭККА «Касса 1» (серийный номер ещё не известен)"));
    EXPECT_TRUE(NotReadShown());
    Child<QPushButton>(Page(), "ReadNowButton")->click();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Операция завершена.")});
    EXPECT_FALSE(NotReadShown());
    EXPECT_EQ(ReadRegisterState(DataDir(), QStringLiteral("Касса 1")).Serial, Serial1);

    // Four new articles and three prices changed, not sent.
    for (int code = 101; code <= 104; ++code)
        Exec(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, PRICE, TAX, FLAG) VALUES (?, ?, 1.5, 1, 0)"),
             {code, QStringLiteral("Новый %1").arg(code)});
    Exec(QStringLiteral("UPDATE ARTICLES SET PRICE = PRICE + 1 WHERE CODE IN (2, 3, 4)"));
    Page().RefreshArtTable();
    QCoreApplication::processEvents();
    ExpectTheFirstRegistersTable("one register");

    // The command line adds a second register while the window is open: the box follows.
    FList << TRegisterEntry{QStringLiteral("Касса 2"), QStringLiteral("127.0.0.1"), QString::number(FSims[1].Port()),
                            QString(), 0};
    WriteList();
    ASSERT_TRUE(WaitFor([&] { return Child<QComboBox>(*Form, "RegisterBox")->count() == 2; }));
    QCoreApplication::processEvents();
    ExpectTheFirstRegistersTable("a second register added");

    Restart();
    ExpectTheFirstRegistersTable("after a restart");

    // An address of no register of the list: the table of the serial number it answers, none yet.
    const QString closed = QString::number(testports::ClosedLoopbackPort());
    Child<QLineEdit>(*Form, "PortEdit")->setText(closed);
    QCoreApplication::processEvents();
    EXPECT_EQ(Child<QComboBox>(*Form, "RegisterBox")->currentIndex(), -1);
    EXPECT_EQ(Child<QLabel>(*Form, "Label7")->text(), QStringLiteral("не проверен"));
    EXPECT_TRUE(GridColumn("CODE").isEmpty());
    EXPECT_TRUE(NotReadShown());
    EXPECT_EQ(Title(),
              QStringLiteral("Товары ЭККА по адресу 127.0.0.1:%1 (серийный номер ещё не известен)").arg(closed));
    EXPECT_TRUE(Preview().isEmpty());
    const QStringList said = TakeShown();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("ещё не прочитана, отправлять нечего"))) << said[0].toStdString();

    // The second register, never read: its own serial number unknown, no rows, nothing to send.
    Select(1);
    EXPECT_EQ(Child<QLabel>(*Form, "Label7")->text(), QStringLiteral("не проверен"));
    EXPECT_TRUE(GridColumn("CODE").isEmpty());
    EXPECT_TRUE(NotReadShown());
    EXPECT_TRUE(Title().contains(QStringLiteral("«Касса 2»"))) << Title().toStdString();
    EXPECT_TRUE(Preview().isEmpty());
    TakeShown();

    Select(0);
    ExpectTheFirstRegistersTable("the first register chosen again");

    // The command line compares the same table with the same register.
    QFile::remove(ProgramSettingsFileName());
    ASSERT_TRUE(QFile::copy(TMyConfigFile().ProgCfgFileName, ProgramSettingsFileName()));
    const QString cli = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), FData.path());
    const QString db = Form->Db().Choice().Path;
    testdirs::TProgramRun r = testdirs::RunProgram(
        cli, {"write-articles", "--changed", "--dry-run", "--register", "Касса 1", "--db", db}, {}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Товары ЭККА «Касса 1» (ТЗ00000001)\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Добавить: 4, изменить: 3, удалить в ЭККА: 0"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Удаляются из ЭККА"))) << r.out.toStdString();
    r = testdirs::RunProgram(cli, {"write-articles", "--changed", "--dry-run", "--register", "Касса 2", "--db", db}, {},
                             120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ещё не прочитана: отправлять нечего"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("удалить"))) << r.out.toStdString();

    // A row the owner deletes in the grid is the one deletion the register gets.
    const int row = static_cast<int>(GridColumn("CODE").indexOf(QStringLiteral("7")));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ArtModel()->Delete(row));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Counts().contains(QStringLiteral("удалённых 1"))) << Counts().toStdString();
    QStringList lines;
    Form->PageDialogs().Run = [&](QDialog& Dialog) {
        if (qobject_cast<TChangesPreviewDialog*>(&Dialog)) {
            const auto* shown = Child<QListWidget>(Dialog, "ChangesPreviewLines");
            for (int i = 0; i < shown->count(); ++i)
                lines << shown->item(i)->text();
        }
        return true;
    };
    Child<QPushButton>(Page(), "WriteChangedButton")->click();
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("Удаляются из ЭККА:"))).size(), 2)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Записано: 7, удалено: 1, не принято: 0")});
    FSims[0].WithState([](regsim::TSimState& s) {
        EXPECT_EQ(s.Articles.Articles.size(), 49);
        EXPECT_FALSE(s.Articles.Articles.contains(7));
        EXPECT_TRUE(s.Articles.Articles.contains(104));
    });
    FSims[1].WithState([](regsim::TSimState& s) { EXPECT_EQ(s.Articles.Articles.size(), 5); });
}
