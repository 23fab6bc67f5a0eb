// Shared set-up of the database tests.
#include "DbTestSupport.h"

#include "DatabaseFile.h"

#include <QFile>
#include <QProcess>

void DbTest::SetUp() {
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(FPath);
}

std::unique_ptr<TMyDB> DbTest::Connect() const {
    return std::make_unique<TMyDB>(QString(), FPath, QString(), QString());
}

int RunIsql(const QByteArray& Script, QByteArray& Output, const QByteArray& CharSet) {
    // isql reads a script file byte for byte; from standard input it drops bytes above 127.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("script.sql")));
    if (!file.open(QIODevice::WriteOnly) || file.write(Script) != Script.size())
        return -1;
    file.close();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("/usr/bin/isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QString::fromLatin1(CharSet), QStringLiteral("-i"),
                file.fileName()});
    if (!isql.waitForStarted(10000))
        return -1;
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    Output = isql.readAll();
    return isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

