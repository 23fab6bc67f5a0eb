/*
 * Sets up each articles test: it points the data folder at a fresh temporary directory, has
 * message boxes answered without a user, builds the main window and checks that the window opened
 * that folder's database, then watches the articles grid model and the error list model with fatal
 * model testers. The helpers open a connection of their own on each call to insert rows or read a
 * column back, so what the database holds is checked apart from the window. The register variant
 * adds a simulator after the base setup, and teardown undoes the steps in reverse.
 */
#include "ArticlesFixture.h"

#include "ArtResultTable.h"
#include "DBGrid.h"
#include "DataFolder.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "ServiceInsides.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

void ArticlesTest::SetUp() {
    ASSERT_TRUE(FData.isValid());
    // Set before the window is built, because the asserts just below expect the window's database
    // to already be the one in this folder.
    SetDataDirOverride(FData.path());
    TDialogs::SetUnattended(true);
    // Drops answers left from an earlier test, so the emptiness check after the window is built
    // sees only what the window itself showed on start.
    TDialogs::ClearAnswered();
    Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("talvora-zevo")});
    ASSERT_TRUE(Form->Db().Connection()) << Form->Db().Error().toStdString();
    ASSERT_EQ(Form->Db().Choice().Path, WindowDatabase(FData).Name);
    ASSERT_TRUE(TakeShown().isEmpty());
    FGridTester =
        std::make_unique<QAbstractItemModelTester>(ArtModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    FErrorsTester = std::make_unique<QAbstractItemModelTester>(ViewModel<TArtResultTable>(Page(), "DBGridEh3"),
                                                               QAbstractItemModelTester::FailureReportingMode::Fatal);
}

void ArticlesTest::TearDown() {
    // The testers go before the form, because the models they watch live in the window's page.
    FErrorsTester.reset();
    FGridTester.reset();
    Form.reset();
    // An empty path clears the override for the next test.
    SetDataDirOverride(QString());
    TDialogs::SetUnattended(false);
}

void ArticlesTest::Exec(const QString& Sql, const QVariantList& Values) {
    const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
    TMyQuery q(db.get());
    q.ExecuteSQL(Sql, Values);
    q.Close();
}

void ArticlesTest::AddArticle(const TTestArticle& A) {
    QVariantList values{A.Serial, A.Code, A.Name, A.Price, A.Tax, A.Flag};
    // Always binds exactly four barcode values: missing ones are typed null strings, and any past
    // the fourth are ignored. For example, {"a", "b"} binds "a", "b", NULL, NULL.
    for (int i = 0; i < 4; ++i)
        values << (i < A.Barcodes.size() ? QVariant(A.Barcodes[i]) : QVariant(QMetaType::fromType<QString>()));
    // AMOUNT, NUMDEP, AGROUP and AC0 are fixed at 10, 1, 1 and 0 for every article added this way.
    Exec(QStringLiteral("INSERT INTO ARTICLES (SERIAL, CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, AC0,"
                        " BARCODE, BARCODE2, BARCODE3, BARCODE4) VALUES (?, ?, ?, ?, 10, 1, 1, ?, ?, 0, ?, ?, ?, ?)"),
         values);
}

QStringList ArticlesTest::Column(const QString& Sql) {
    const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
    TMyQuery q(db.get());
    q.ExecuteSQL(Sql);
    QStringList values;
    // Reads only field 0 of each row, up to Eof.
    for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next())
        values << d->Fields(0).AsString();
    q.Close();
    return values;
}

QStringList ArticlesTest::GridColumn(const QString& Field) {
    TDataSetModel* m = ArtModel();
    const int c = m->ColumnOfField(Field);
    QStringList texts;
    // Reads the display role, so the texts are formatted as the grid shows them, e.g. a price of
    // 12.5 as "12.50".
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, c).data().toString();
    return texts;
}

QStringList ArticlesTest::TakeShown() {
    QStringList shown = TDialogs::AnsweredTexts();
    // Clearing after reading makes each call return only the boxes shown since the previous one.
    TDialogs::ClearAnswered();
    return shown;
}

void ArticlesWithRegisterTest::SetUp() {
    ArticlesTest::SetUp();
    ASSERT_TRUE(FSim.Start());
    Form->UseDemoRegister(FSim.Port());
    // The base setup has already built the window, so the register and its timeout are set on that
    // window's service.
    TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(2000);
}

void ArticlesWithRegisterTest::TearDown() {
    // The window is destroyed before the simulator stops, so it never talks to a stopped port.
    ArticlesTest::TearDown();
    FSim.Stop();
}
