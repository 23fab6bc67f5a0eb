/*
 * Builds the world each web test runs in: a copy of the command-line program and a database in a
 * temporary folder. PollShop starts two register simulators with generated journals, writes a
 * settings file listing their loopback ports and polls them into the database. StartServer
 * launches serve on port 0 and learns the chosen port from its first line of output. LoginTarget
 * and Session then use FPort, so they need a running server. HttpRequest and HttpRaw speak HTTP
 * over a plain socket and wait for the server to close. TearDown stops the server.
 */
#include "WebFixture.h"

#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "ProgramRun.h"
#include "TestDirs.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>
#include <sys/stat.h>

bool OwnerOnly(const QString& Path) {
    struct stat st {};
    // Only the permission bits are compared: 0644 or 0700 give false. A path stat cannot read also
    // gives false.
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

THttpReply HttpRaw(uint16_t Port, const QByteArray& Request) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), Port);
    THttpReply reply;
    // A failed connection returns Status 0 with no headers or body.
    if (!s.waitForConnected(5000))
        return reply;
    s.write(Request);
    s.waitForBytesWritten(5000);
    QByteArray data;
    // Reading stops when the server closes or 30 seconds pass with no data. The readAll after the
    // loop picks up bytes that came with the close.
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(30000))
        data += s.readAll();
    data += s.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (!data.startsWith("HTTP/1.1 ") || end < 0)
        return reply;
    // The status is the three characters after "HTTP/1.1 ", so "HTTP/1.1 303 See Other" gives 303.
    reply.Status = data.mid(9, 3).toInt();
    // The status line is skipped. trimmed removes the CR that splitting on LF leaves. Lines with
    // no colon are ignored, and a repeated name keeps its last value.
    for (const QByteArray& line : data.left(end).split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.Headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Everything after the blank line, undecoded: no chunked transfer is undone.
    reply.Body = data.mid(end + 4);
    return reply;
}

THttpReply HttpRequest(uint16_t Port, const QByteArray& Method, const QByteArray& Target, const QByteArray& Cookie,
                       const QByteArray& Body, const QByteArray& ExtraHeaders) {
    // Connection: close makes the server end the connection, which is how HttpRaw knows the reply
    // is whole.
    QByteArray request = Method + ' ' + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!Cookie.isEmpty())
        request += "Cookie: " + Cookie + "\r\n";
    // A POST gets Content-Length even with an empty body ("Content-Length: 0").
    if (!Body.isEmpty() || Method == "POST")
        request +=
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(Body.size()) +
            "\r\n";
    // ExtraHeaders must end each of its lines with CRLF itself. Only the blank line closing the
    // head is added here.
    request += ExtraHeaders + "\r\n" + Body;
    return HttpRaw(Port, request);
}

void TWebFixture::SetUp() {
    ASSERT_TRUE(FDir.isValid());
    // The program runs from a copy inside the test's folder.
    FProgram = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), FDir.path());
    ASSERT_FALSE(FProgram.isEmpty());
    FDb = FDir.filePath(QStringLiteral("shop.FDB"));
    CreateDatabaseFile(FDb);
}

void TWebFixture::TearDown() {
    StopServer();
}

void TWebFixture::PollShop(const QDate& First, bool Faults) {
    QString list;
    const QStringList names = {QStringLiteral("Касса 1"), QStringLiteral("Касса 2")};
    for (int r = 0; r < names.size(); ++r) {
        // The reference is taken after push_back, since a push may move earlier elements of FSims.
        FSims.push_back({names[r], QStringLiteral("ТЗ0000000%1").arg(r + 1)});
        TSim& s = FSims.back();
        regsim::InstallJournal(*s.Sim, s.Journal);
        s.Sim->SetSerial(s.Serial);
        ASSERT_TRUE(s.Sim->Start());
        uint32_t n = 0;
        for (int day = 0; day < 2; ++day)
            for (int i = 0; i < 4 + r; ++i) {
                ++n;
                // n is incremented before the skip, so number 2 is missing and numbering goes on
                // from 3, leaving a gap of one.
                if (Faults && r == 0 && n == 2)
                    continue;
                const bool back = i == 3; // a return receipt
                jw::TJournalDocument d(n, QDateTime(First.addDays(day), QTime(9 + i, 10 + r)), back ? 'S' : 'F',
                                       static_cast<uint32_t>(day + 1));
                d.Sale(10 + i, 1000 * (i + 1), 250 + 100 * r + 17 * i, QStringLiteral("Товар %1").arg(10 + i));
                if (i == 1)
                    d.Sale(99, 500, 1990, QStringLiteral("Кофе \"Бразилия\" & <молоко>"));
                if (i == 2) { // two lines sold by mistake and voided
                    const jw::TSellFields wrong = jw::TJournalDocument::Line(50, 1000, 100, QStringLiteral("Ошибка"));
                    d.Sale(wrong).Void(wrong).Sale(wrong).Void(wrong);
                }
                if (Faults && r == 1 && n == 6)
                    d.TotalCheck(1);
                d.Close();
                s.Journal->Add(d);
            }
        list += QStringLiteral("<Register Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\"/>").arg(s.Name).arg(s.Sim->Port());
    }
    QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The settings file is written fresh as UTF-8 and lists only the registers started in this
    // call.
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><Registers>%1</Registers></Config>\n")
                .arg(list)
                .toUtf8());
    f.close();
    const TRun poll = Cli({QStringLiteral("poll"), QStringLiteral("--date"), First.toString(Qt::ISODate),
                           QStringLiteral("--to"), First.addDays(1).toString(Qt::ISODate)});
    ASSERT_EQ(poll.Exit, 0) << poll.Out.toStdString() << poll.Err.toStdString();
}

TWebFixture::TRun TWebFixture::Cli(const QStringList& Args, const QByteArray& Input) {
    const testdirs::TProgramRun r =
        testdirs::RunProgram(FProgram, Args + QStringList{QStringLiteral("--db"), FDb}, Input, 120000);
    return {r.exitCode, r.out, r.err};
}

bool TWebFixture::StartServer(const QStringList& Args) {
    FServer = std::make_unique<QProcess>();
    FServer->setProcessEnvironment(testdirs::ProgramEnvironment());
    FServer->start(FProgram, QStringList{QStringLiteral("serve"), QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), FDb} +
                                 Args);
    if (!FServer->waitForStarted())
        return false;
    FServer->closeWriteChannel();
    QByteArray out;
    while (!out.contains('\n') && FServer->waitForReadyRead(60000))
        out += FServer->readAllStandardOutput();
    // The URL is the second space-separated word of the first output line. With no URL, port() is
    // -1, which becomes 65535, so the host check is what returns false.
    const QUrl url(QString::fromUtf8(out.trimmed()).section(QLatin1Char(' '), 1));
    FPort = static_cast<uint16_t>(url.port());
    return url.host() == QLatin1String("127.0.0.1") && FPort > 0;
}

void TWebFixture::StopServer() {
    if (!FServer)
        return;
    if (FServer->state() == QProcess::Running) {
        FServer->terminate(); // SIGTERM to the server this test started
        // A server still running after 30 seconds is a failure and is killed. Otherwise it must
        // have exited 0.
        if (!FServer->waitForFinished(30000)) {
            ADD_FAILURE() << "serve did not end on SIGTERM";
            FServer->kill();
            FServer->waitForFinished();
        } else {
            EXPECT_EQ(FServer->exitCode(), 0) << FServer->readAllStandardError().toStdString();
        }
    }
    // After reset a second call returns at once, so TearDown may follow an explicit StopServer.
    FServer.reset();
}

QByteArray TWebFixture::LoginTarget() {
    const TRun r = Cli({QStringLiteral("serve"), QStringLiteral("--login-link"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(FPort)});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    const QUrl url(r.Out.trimmed());
    EXPECT_EQ(url.port(), FPort) << r.Out.toStdString();
    // Only the path and query stay, ready to send as a request target on FPort.
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8();
}

QByteArray TWebFixture::Session() {
    const THttpReply r = HttpRequest(FPort, "GET", LoginTarget());
    EXPECT_EQ(r.Status, 303);
    const QByteArray cookie = r.Headers.value("set-cookie");
    // Keeps the name=value pair before the first attribute. With no ';', indexOf gives -1 and left
    // returns the whole header.
    return cookie.left(cookie.indexOf(';'));
}

QString TWebFixture::Log() const {
    return testdirs::ProgramLogText(FDir.path());
}
