// The exchange service against the register simulator on loopback and a real embedded database.
#include "TvRROInit.h"

#include "DatabaseFile.h"
#include "EDatabaseError.h"
#include "FormatSettings.h"
#include "LoopbackPort.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "ServiceInsides.h"
#include "ServiceWiring.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "VekLogFile.h"
#include "Win1251.h"

#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using TStatus = QPair<QString, int>;

// Each test gets a fresh simulator on its own loopback port. The service is wired to it with 2000
// ms waits, and its status calls are recorded in FStatuses.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start has to succeed before Wire reads the simulator's port.
        ASSERT_TRUE(FSim.Start());
        servicetest::Wire(FService, FSim.Port(), 2000, QString(), &FStatuses);
    }

    regsim::TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    QList<TStatus> FStatuses;
};

} // namespace

// Before any Connect: no connection, no serial, no error code, and no register found.
TEST_F(ServiceTest, StartsReadyWithItsRegisterLoopRunning) {
    EXPECT_TRUE(TServiceInsides::Ecr(FService).AutoOpenSet());
    EXPECT_TRUE(TServiceInsides::Ecr(FService).ExternalMessageLoop());
    EXPECT_FALSE(FService.Connected());
    EXPECT_TRUE(TServiceInsides::Context(FService).CashSerial.isEmpty());
    EXPECT_FALSE(FService.FilterDataBySerial());
    EXPECT_FALSE(TServiceInsides::Context(FService).LogStatusMessages);
    EXPECT_EQ(FService.LastError(), 0);
    EXPECT_TRUE(TServiceInsides::Connection(FService).FindEcr().isEmpty());
}

TEST_F(ServiceTest, ConnectReadsTheSerialAndDisconnectForgetsIt) {
    FSim.SetSerial(QStringLiteral("ТЗ12345678"));
    ASSERT_TRUE(FService.Connect()) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(FService.Connected());
    EXPECT_EQ(FService.CashSerialText(), QStringLiteral("ТЗ12345678"));
    // Connect shows its text with -1, then an empty status with -1, which clears it.
    EXPECT_EQ(FStatuses, (QList<TStatus>{{QStringLiteral("Подключение к ЭККА..."), -1}, {QString(), -1}}));
    EXPECT_EQ(FNotes.Statuses, FStatuses) << "the front ends see the status through their notifier";
    EXPECT_TRUE(FNotes.Messages.isEmpty());

    // The check on an open connection shows the serial without touching the service's copy.
    EXPECT_TRUE(TServiceInsides::Connection(FService).CheckConnect());
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("ЭККА на связи: ТЗ12345678")});
    EXPECT_EQ(FService.CashSerialText(), QStringLiteral("ТЗ12345678"));

    QByteArray answer;
    // The answer is checked as raw bytes, not as decoded text.
    EXPECT_TRUE(TServiceInsides::Connection(FService).SendCommand(255, "IDnumber", answer));
    EXPECT_TRUE(answer.contains("\xD2\xC7"
                                "12345678"))
        << answer.toHex().toStdString();

    // Disconnect succeeds on both calls, and the serial stays cleared after each.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(FService.Disconnect());
        EXPECT_FALSE(FService.Connected());
        EXPECT_TRUE(TServiceInsides::Context(FService).CashSerial.isEmpty());
    }
    // The simulator notices the close on its own schedule, so the test waits up to 500 times 10 ms
    // before checking.
    for (int i = 0; i < 500 && FSim.ClientConnected(); ++i)
        QThread::msleep(10);
    EXPECT_FALSE(FSim.ClientConnected());
}

// Disconnect with no connection returns true and shows nothing.
TEST_F(ServiceTest, DisconnectWithoutConnectIsHarmless) {
    EXPECT_TRUE(FService.Disconnect());
    EXPECT_TRUE(FService.Disconnect());
    EXPECT_TRUE(TServiceInsides::Context(FService).CashSerial.isEmpty());
    EXPECT_TRUE(FNotes.Messages.isEmpty());
}

// A bad address names the setting that holds it and how an address looks.
static QString BadAddressText(const QString& Address) {
    return QStringLiteral("Некорректное доменное имя ЭККА \"%1\" (настройка IP). Укажите IP-адрес ЭККА вида "
                          "192.168.1.5 или имя компьютера, которое знает сеть.")
        .arg(Address);
}

// A closed port gives code 3 with a hint on what to check. A malformed address or name gives code
// 16 with the text that names the setting.
TEST_F(ServiceTest, ConnectFailuresShowOneMessageAndClearTheStatus) {
    const uint16_t closed = testports::ClosedLoopbackPort();
    const struct {
        const char* name;
        QString address;
        QString port;
        int code;
        QString message;
    } cases[] = {
        // Refused at once: the code stays a connect timeout, the text says what to check.
        {"closed port", QStringLiteral("127.0.0.1"), QString::number(closed), 3,
         QStringLiteral("ЭККА не отвечает на 127.0.0.1:%1. Проверьте адрес, порт и что ЭККА включён.").arg(closed)},
        // Neither form reaches a name server: both are refused before any lookup.
        {"address out of range", QStringLiteral("192.168.1.256"), QStringLiteral("5999"), 16,
         BadAddressText(QStringLiteral("192.168.1.256"))},
        {"not a name", QStringLiteral("no such register"), QStringLiteral("5999"), 16,
         BadAddressText(QStringLiteral("no such register"))},
    };
    // Messages and statuses are cleared for each case, so exactly one message per failure is
    // checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FNotes.Messages.clear();
        FStatuses.clear();
        FService.SetIPAdress(c.address);
        FService.SetPort(c.port);
        EXPECT_FALSE(FService.Connect());
        EXPECT_EQ(FService.LastError(), c.code);
        EXPECT_EQ(FNotes.Messages, QStringList{c.message});
        ASSERT_FALSE(FStatuses.isEmpty());
        EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
        EXPECT_TRUE(TServiceInsides::Context(FService).CashSerial.isEmpty());
        EXPECT_FALSE(FService.Connected());
        // Disconnect still succeeds after a failed Connect.
        EXPECT_TRUE(FService.Disconnect());
    }
}

TEST_F(ServiceTest, FailedSerialQueryIsShownOnceAndTheConnectionStaysForDisconnect) {
    // A 300 ms wait lets the silent register time out quickly.
    TServiceInsides::Ecr(FService).SetWaitTimeout(300);
    regsim::TSimFault silent;
    silent.MatchCommand = 255;
    silent.Silent = true;
    silent.Count = -1;
    FSim.AddFault(silent);
    EXPECT_FALSE(FService.Connect());
    // The serial query times out with code 1. Connected stays true, so the open socket is left for
    // Disconnect to close.
    EXPECT_EQ(FService.LastError(), 1);
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Таймаут при чтении блока ЭККА")});
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
    EXPECT_TRUE(FService.Connected());
    EXPECT_TRUE(FService.Disconnect());
    EXPECT_FALSE(FService.Connected());
}

TEST_F(ServiceTest, CommandsWithoutAConnectionShowTheSocketMessage) {
    QByteArray answer = "old";
    EXPECT_FALSE(TServiceInsides::Connection(FService).SendCommand(255, "IDnumber", answer));
    // A failed command empties the answer it was handed, here "old".
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(FService.LastError(), 4);
    // CheckConnect shows the same socket message, which gives two messages in total.
    EXPECT_FALSE(TServiceInsides::Connection(FService).CheckConnect());
    EXPECT_EQ(FNotes.Messages,
              (QStringList{QStringLiteral("Сокет не подключен"), QStringLiteral("Сокет не подключен")}));
}

TEST_F(ServiceTest, CheckErrorShowsOnlyFailuresAndOnlyWhenAsked) {
    const struct {
        int code;
        const char* prefix;
        bool show;
        bool result;
        const char* shown; // nullptr: nothing shown
    } cases[] = {
        {0, "", true, true, nullptr},
        {0, "Запись: ", true, true, nullptr},
        {4, "", true, false, "Сокет не подключен"},
        {4, "Запись: ", true, false, "Запись: Сокет не подключен"},
        {4, "", false, false, nullptr},
        {3, "", true, false, "Таймаут при подключении к ЭККА"},
    };
    // Code 0 returns true and shows nothing. A nonzero code returns false and, only when show is
    // set, shows the prefix followed by the code's text.
    for (const auto& c : cases) {
        FNotes.Messages.clear();
        EXPECT_EQ(TServiceInsides::Connection(FService).CheckError(c.code, QString::fromUtf8(c.prefix), c.show),
                  c.result)
            << c.code;
        EXPECT_EQ(FNotes.Messages, c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList()) << c.code;
    }
    // The last register result is what CheckLastError looks at.
    QByteArray answer;
    // Without a connection the command fails, which leaves a nonzero last result. Its message is
    // cleared before CheckLastError is checked with show off.
    TServiceInsides::Connection(FService).SendCommand(255, "IDnumber", answer);
    FNotes.Messages.clear();
    EXPECT_FALSE(TServiceInsides::Connection(FService).CheckLastError(QString(), false));
    EXPECT_TRUE(FNotes.Messages.isEmpty());
}

TEST_F(ServiceTest, StatusGoesToTheCallbackAndToTheLogOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TVekLogFile log;
    log.SetLogFileDir(dir.path());
    log.SetFileNamePrefix(QStringLiteral("svc"));
    log.OpenLogFile(true);
    const auto logText = [&] {
        QFile f(log.FileName());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return win1251::Decode(f.readAll()); // the log is written in Windows-1251
    };

    // No log attached: nothing is written anywhere.
    FService.SetLogStatusMessages(true);
    // With no log attached, the status still reaches the callback, and LogMessage writes nothing.
    FService.UpdateStatus(QStringLiteral("без журнала"), 5);
    TServiceInsides::Context(FService).LogMessage(QStringLiteral("без журнала"));
    EXPECT_EQ(FStatuses, QList<TStatus>{TStatus(QStringLiteral("без журнала"), 5)});

    FService.SetLogFile(&log);
    FService.SetLogStatusMessages(false);
    // The status is recorded by the callback but not logged, since logging is off. That makes the
    // second of the two recorded statuses.
    FService.UpdateStatus(QStringLiteral("не в журнал"), -1);
    // With no status proc left, the next status is logged only, so FStatuses stays at two.
    FService.SetStatusProc(nullptr);
    FService.SetLogStatusMessages(true);
    FService.UpdateStatus(QStringLiteral("в журнал"), 50);
    TServiceInsides::Context(FService).LogMessage(QStringLiteral("строка"));
    log.CloseLogFile();

    const QString text = logText();
    EXPECT_FALSE(text.contains(QStringLiteral("без журнала")));
    EXPECT_FALSE(text.contains(QStringLiteral("не в журнал")));
    // Logged lines carry the ":> " marker before their text.
    EXPECT_TRUE(text.contains(QStringLiteral(":> в журнал")));
    EXPECT_TRUE(text.contains(QStringLiteral(":> строка")));
    EXPECT_EQ(FStatuses.size(), 2);
}

TEST_F(ServiceTest, OperationDoneNotice) {
    ShowOperationDone(FNotes);
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Операция завершена.")});
}

TEST(ServiceProgress, PercentIsTruncatedTowardZero) {
    const struct {
        int64_t done, total;
        int percent;
    } cases[] = {{0, 3, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {199, 200, 99}, {1, 1, 100}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TOperation::Percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// --- The journal's last serial number ---

namespace {

// Each test gets a newly created database file in its own temporary directory.
class LastSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("TvDB.FDB"));
        CreateDatabaseFile(FPath);
        FService.SetDBName(FPath);
    }
    // Opens its own connection for each row. The id doubles as the record and document number.
    void AddJournalRow(int id, const QVariant& serial) {
        TMyDB db(QString(), FPath, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("insert into journal (id, serial, sdate, recnum, docnum) values (?, ?, ?, ?, ?)"),
                     {id, serial, QDate(2026, 12, 1), id, id});
    }

    QTemporaryDir FDir;
    QString FPath;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
};

} // namespace

TEST_F(LastSerialTest, EmptyJournalGivesAnEmptySerial) {
    EXPECT_EQ(FService.GetLastDBCashSerial(), QString());
    // No database connection stays registered after the call.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(LastSerialTest, TheRowWithTheHighestIdDecides) {
    AddJournalRow(5, QStringLiteral("AA00000001"));
    AddJournalRow(9, QStringLiteral("ББ00000002"));
    AddJournalRow(7, QStringLiteral("AA00000001"));
    // Id 9 decides over id 7, which was inserted later.
    EXPECT_EQ(FService.GetLastDBCashSerial(), QStringLiteral("ББ00000002"));
    AddJournalRow(12, QVariant(QMetaType(QMetaType::QString)));
    // A null serial in the row with the highest id gives an empty string.
    EXPECT_EQ(FService.GetLastDBCashSerial(), QString());
    // The operation's own connection is gone when it returns.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    EXPECT_TRUE(FNotes.Messages.isEmpty());
}

TEST_F(LastSerialTest, DatabaseErrorsPassThroughAndReleaseTheConnection) {
    FService.SetDBName(FDir.filePath(QStringLiteral("missing.FDB")));
    // A missing file raises EDatabaseError with no message shown, and the connection is still
    // released.
    EXPECT_THROW(FService.GetLastDBCashSerial(), EDatabaseError);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    EXPECT_TRUE(FNotes.Messages.isEmpty());

    // A statement that fails on an open connection: that connection is released as well.
    {
        // The scope closes this connection before the service opens its own.
        TMyDB db(QString(), FPath, QString(), QString());
        TMyQuery q(&db);
        q.ExecuteSQL(QStringLiteral("drop table journal"));
    }
    FService.SetDBName(FPath);
    EXPECT_THROW(FService.GetLastDBCashSerial(), EDatabaseError);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(ShortDateFormat, TakesTheSeparatorOfTheRegionalSettings) {
    const struct {
        QLocale::Language Language;
        QLocale::Territory Territory;
        const char* Expected;
    } cases[] = {
        {QLocale::Russian, QLocale::Russia, "dd.MM.yyyy"},
        {QLocale::Ukrainian, QLocale::Ukraine, "dd.MM.yyyy"},
        {QLocale::German, QLocale::Germany, "dd.MM.yyyy"},
        {QLocale::English, QLocale::UnitedStates, "dd/MM/yyyy"},
        {QLocale::English, QLocale::UnitedKingdom, "dd/MM/yyyy"},
        {QLocale::Swedish, QLocale::Sweden, "dd-MM-yyyy"},
        {QLocale::C, QLocale::AnyTerritory, "dd/MM/yyyy"},
    };
    // The separator follows the locale while the field order stays fixed. The C locale gives '/'.
    for (const auto& c : cases) {
        const QLocale locale(c.Language, c.Territory);
        SCOPED_TRACE(locale.name().toStdString() + " " + locale.dateFormat(QLocale::ShortFormat).toStdString());
        EXPECT_EQ(ShortDateFormatFor(locale), QString::fromLatin1(c.Expected));
    }
    // The shown date follows the system's settings; the field order stays the program's own.
    EXPECT_EQ(FormatShortDate(QDate(2026, 12, 13)),
              QDate(2026, 12, 13).toString(ShortDateFormatFor(QLocale::system())));
}

// Something that is no register answers at the address (a web server): the owner is told that
// what answers there is no register; the bytes it sent go to the log, not into the message.
TEST_F(ServiceTest, AnAddressWhereSomethingElseAnswersIsSaidToBeNoRegister) {
    // Binding to port 0, as left by the zeroed address, lets the system pick a free port.
    // getsockname reads it back.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    std::atomic<bool> done{false};
    std::thread server([&] {
        // Answers whatever arrives as a web server answers a request it cannot read.
        while (!done) {
            // The 50 ms poll makes the loop see done without waiting for a client.
            pollfd p{listening, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(listening, nullptr, nullptr);
            if (client < 0)
                continue;
            char buffer[512];
            while (!done) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 50) <= 0)
                    continue;
                // A read of 0 or less means the client closed, so the connection is dropped and
                // the next one awaited.
                if (::read(client, buffer, sizeof buffer) <= 0)
                    break;
                const char answer[] = "HTTP/1.1 400 Bad Request\r\nServer: web\r\nContent-Type: text/html\r\n"
                                      "Content-Length: 150\r\n\r\n<html>\r\n<head><title>400 Bad Request</title>"
                                      "</head>\r\n<body>\r\n<center><h1>400 Bad Request</h1></center>\r\n"
                                      "<hr><center>web</center>\r\n</body>\r\n</html>\r\n";
                (void)!::write(client, answer, sizeof answer - 1);
            }
            ::close(client);
        }
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TVekLogFile log;
    log.SetLogFileDir(dir.path());
    log.SetFileNamePrefix(QStringLiteral("svc"));
    log.OpenLogFile(true);
    FService.SetLogFile(&log);
    TServiceInsides::Ecr(FService).SetWaitTimeout(1000);
    FService.SetIPAdress(QStringLiteral("127.0.0.1"));
    FService.SetPort(QString::number(port));
    // Disconnect comes before done is set, so the server's read loop sees the close and the join
    // can finish.
    EXPECT_FALSE(FService.Connect());
    FService.Disconnect();
    done = true;
    server.join();
    ::close(listening);
    log.CloseLogFile();
    EXPECT_EQ(FNotes.Messages,
              QStringList{QStringLiteral("По адресу 127.0.0.1:%1 отвечает не ЭККА. Проверьте IP-адрес и "
                                         "порт ЭККА.")
                              .arg(port)});
    QFile f(log.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString logged = win1251::Decode(f.readAll());
    // The log records the received bytes as hex.
    EXPECT_TRUE(logged.contains(QStringLiteral("48 54 54 50"))) << logged.toStdString();
}
