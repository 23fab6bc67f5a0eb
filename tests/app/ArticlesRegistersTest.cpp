// The "Товары" page of a shop with two registers: each register's articles are kept apart by its
// serial number, the page works on the register chosen in the connection bar, and the rows kept
// before the shop had a list (without a serial number) become the first register's.
#include "ArticlesFixture.h"

#include "DataFolder.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "MyConfigFile.h"
#include "RegisterList.h"
#include "RegisterSimulator.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>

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
        Form->RegisterBox->setCurrentIndex(Index);
        emit Form->RegisterBox->activated(Index);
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
    EXPECT_EQ(Form->RegisterBox->currentIndex(), 0);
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
    EXPECT_EQ(Form->FEcr->GetNextFreeCode(), 4);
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
    Form->Button8->click();
    TakeShown();
    EXPECT_EQ(ReadRegisterState(DataDir(), QStringLiteral("Касса 2")).Serial, Serial2);
    TDialogs::SetNextFileName(csv);
    Page().Button11Click();
    TakeShown();
    EXPECT_EQ(Column("SELECT SERIAL FROM ARTICLES"), QStringList{Serial2});
    EXPECT_EQ(GridColumn("NAME"), QStringList{"Чай"});
}
