// The main window on a fresh embedded database in a temporary folder, for the tests of its
// "Товары" page: articles are put in and read back with plain SQL.
#pragma once

#include "ArticlesPage.h"
#include "MainForm.h"
#include "RegisterSimulator.h"
#include "WindowFixture.h"

#include "DBGrid.h"
#include "DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

struct TTestArticle {
    qint64 Code = 0;
    QString Name;
    double Price = 0;
    QString Serial = QStringLiteral("ТЗ00000001");
    QStringList Barcodes; // up to four
    int Tax = 1;
    int Flag = 0;
};

class ArticlesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TArticlesPage& Page() { return *Child<TArticlesPage>(*Form, "TabSheet1"); }
    // The page's grid of articles and its model.
    TDBGrid* ArtGrid() { return Child<TDBGrid>(Page(), "ArticlesDBGrid"); }
    TDataSetModel* ArtModel() { return ViewModel<TDataSetModel>(Page(), "ArticlesDBGrid"); }
    // A connection of the test's own to the window's database.
    std::unique_ptr<TMyDB> OpenWindowDatabase() const { return OpenConnection(WindowDatabase(FData)); }
    // Runs a statement on a connection of its own; values are bound in order.
    void Exec(const QString& Sql, const QVariantList& Values = {});
    void AddArticle(const TTestArticle& A);
    // The first column of every row a select gives, as text ("" for NULL).
    QStringList Column(const QString& Sql);
    // The grid's shown texts of one column, top to bottom.
    QStringList GridColumn(const QString& Field);
    // Texts of the message boxes answered since the last call.
    QStringList TakeShown();

    QTemporaryDir FData;
    std::unique_ptr<TMainForm> Form;
    // Every change the page makes to its models is checked as it happens; a broken rule aborts.
    std::unique_ptr<QAbstractItemModelTester> FGridTester;
    std::unique_ptr<QAbstractItemModelTester> FErrorsTester;
};

// The same window talking to a register simulator on a loopback port.
class ArticlesWithRegisterTest : public ArticlesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    regsim::TRegisterSimulator FSim;
};
