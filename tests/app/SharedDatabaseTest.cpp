// The window and the command line on one database file at the same time: two real processes,
// each with its own embedded engine.
#include "ArticlesFixture.h"

#include "TestDirs.h"

#include <QFile>
#include <QProcess>

namespace {

struct TCliRun {
    int exitCode = -1;
    QString err;
};

TCliRun RunCli(const QStringList& Args) {
    QProcess p;
    p.setProcessEnvironment(testdirs::ProgramEnvironment());
    p.start(QStringLiteral(TZ_CLI_FILE), Args + QStringList{QStringLiteral("--yes")});
    EXPECT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST_F(ArticlesTest, TheCommandLineWorksOnTheDatabaseTheWindowHasOpen) {
    const QString db = Form->Database.Path;
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    Page().RefreshArtTable();

    // The command line imports while the window holds the file; the window sees it after a refresh.
    const QString in = FData.filePath(QStringLiteral("in.csv"));
    QFile csv(in);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("TZ00000001;7;Salt;3.5;1;1;1;1;0;;;;\r\n");
    csv.close();
    const TCliRun imported = RunCli({QStringLiteral("import-csv"), in, QStringLiteral("--db"), db});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(GridColumn("CODE"), QStringList{"1"}) << "not before the refresh";
    Page().RefreshArtTable();
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "7"}));
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Хлеб", "Salt"}));

    // And the other way round: what the window writes, the command line reads.
    const QString out = FData.filePath(QStringLiteral("out.csv"));
    Exec(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 1"));
    const TCliRun exported = RunCli({QStringLiteral("export-csv"), out, QStringLiteral("--db"), db});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(";7;Salt;3.5;"));
}
