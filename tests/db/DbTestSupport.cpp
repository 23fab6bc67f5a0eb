// Shared set-up of the database tests.
#include "DbTestSupport.h"

#include "DatabaseFile.h"
#include "FirebirdEnvironment.h"

#include <QFile>
#include <QProcess>

void DbTest::SetUp() {
    // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs with an
    // empty FPath.
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(FPath);
}

std::unique_ptr<TMyDB> DbTest::Connect() const {
    // The blank first, third and fourth arguments are what
    // ConnectionTakesDefaultLoginAndDescribesItself checks: they must yield the SYSDBA login and
    // automatic commit.
    return std::make_unique<TMyDB>(QString(), FPath, QString(), QString());
}

bool TIsqlHolder::Start(const QString& Path, const QByteArray& Statements, bool SharedEngine) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With FIREBIRD pointing at the shared root, isql's embedded engine uses the program's
    // settings; removing it makes isql fall back to the system's settings even if the test runner
    // had FIREBIRD set.
    if (SharedEngine)
        env.insert(QStringLiteral("FIREBIRD"), SharedEngineRoot());
    else
        env.remove(QStringLiteral("FIREBIRD"));
    FProcess.setProcessEnvironment(env);
    // Merged channels put isql's error text into FSeen too, so Output() shows why Start failed.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral("/usr/bin/isql-fb"), {QStringLiteral("-q"), Path});
    if (!FProcess.waitForStarted(10000))
        return false;
    // The marker is appended after the caller's statements, and isql runs its input in order, so
    // seeing it means they have run. It is built by concatenation so that the statement's own text
    // never contains "HELDBY ISQL"; only the query result does.
    FProcess.write(Statements + "SELECT 'HELD' || 'BY ISQL' FROM RDB$DATABASE;\n");
    // waitForReadyRead returns false after 20 s without output or when isql exits, which ends the
    // loop.
    while (!FSeen.contains("HELDBY ISQL") && FProcess.waitForReadyRead(20000))
        FSeen += FProcess.readAll();
    return FSeen.contains("HELDBY ISQL");
}

bool TIsqlHolder::Finish(const QByteArray& Statements) {
    // A holder whose isql never started, or has already exited, counts as finished, so the
    // destructor does not kill anything.
    if (FProcess.state() == QProcess::NotRunning)
        return true;
    if (!Statements.isEmpty())
        FProcess.write(Statements);
    // Closing standard input is what makes isql end; until then its transaction, and any rows it
    // changed, stay held.
    FProcess.closeWriteChannel();
    const bool ended = FProcess.waitForFinished(20000);
    // The remaining output is collected even on a timeout, so failure messages can show it.
    FSeen += FProcess.readAll();
    return ended;
}

TIsqlHolder::~TIsqlHolder() {
    // If isql has not ended within Finish's 20 s, it is killed so that no process outlives the
    // test while holding the file.
    if (!Finish()) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

int RunIsql(const QByteArray& Script, QByteArray& Output, const QByteArray& CharSet) {
    // isql reads a script file byte for byte; from standard input it drops bytes above 127.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("script.sql")));
    // Any failure before isql runs, or a crash (see the return below), gives -1 rather than an
    // exit code.
    if (!file.open(QIODevice::WriteOnly) || file.write(Script) != Script.size())
        return -1;
    file.close();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // -ch sets the connection character set; with the default "NONE" the script's bytes are stored
    // as written.
    isql.start(QStringLiteral("/usr/bin/isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QString::fromLatin1(CharSet), QStringLiteral("-i"),
                file.fileName()});
    if (!isql.waitForStarted(10000))
        return -1;
    // With standard input closed at once, isql cannot wait for interactive input after the script.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    Output = isql.readAll();
    return isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

QByteArray LegacyDatabaseScript(const QString& Path) {
    // Path is placed between single quotes unescaped, so it must not contain a quote.
    QByteArray script =
        "CREATE DATABASE '" + Path.toUtf8() + "' USER 'SYSDBA' PASSWORD 'x' DEFAULT CHARACTER SET NONE;\n";
    // ARTICLES gets no unique constraint on (SERIAL, CODE), so the caller can insert rows that
    // repeat it.
    script +=
        "CREATE TABLE ARTICLES (ID INTEGER NOT NULL PRIMARY KEY, SERIAL VARCHAR(10), CODE BIGINT, NAME VARCHAR(30), "
        "PRICE DOUBLE PRECISION, AMOUNT DOUBLE PRECISION, NUMDEP SMALLINT, AGROUP SMALLINT, TAX SMALLINT, "
        "FLAG SMALLINT, AC0 SMALLINT, OPERATION SMALLINT, RESULT INTEGER, LCODE INTEGER, LAMOUNT DOUBLE PRECISION, "
        "BARCODE VARCHAR(13), BARCODE2 VARCHAR(13), BARCODE3 VARCHAR(13), BARCODE4 VARCHAR(13));\n";
    script += "CREATE TABLE JOURNAL (ID INTEGER NOT NULL PRIMARY KEY, SERIAL CHAR(10), SDATE DATE, RECNUM INTEGER, "
              "TRANSSTRING VARCHAR(250), TRANSSQ INTEGER, DOCNUM INTEGER);\n";
    script += "CREATE TABLE JOURNALTEXT (ID INTEGER, SERIAL VARCHAR(10), SDATE DATE, STRNUM INTEGER, "
              "TRANSSTRING VARCHAR(250), DOCNUM INTEGER, CHECKTYPE INTEGER);\n";
    return script;
}
