// Messages after a poll and poll --notify-test: JSON by POST to a receiver of the test's own on
// loopback, and a command fed the text; nothing without settings; the daily summary once a day.
#include "WebFixture.h"

#include "Clock.h"
#include "LoopbackPort.h"
#include "Win1251.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes HTTP requests on 127.0.0.1 on a thread of its own, keeps their bodies and answers 200.
class TLoopbackReceiver {
public:
    // Binds port 0 on loopback so the system picks a free port, then reads that port back with
    // getsockname. If socket, bind, listen or getsockname fails, FPort stays 0 and Url names port
    // 0. The thread still starts, but its first accept fails and Serve returns.
    TLoopbackReceiver() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListen, 8) == 0 &&
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            FPort = ntohs(a.sin_port);
        // The thread is started last because Serve reads FListen through this; by this point
        // FListen and FPort are already set.
        FThread = std::thread([this] { Serve(); });
    }
    // shutdown makes the accept blocked in Serve return a negative value on Linux, so the loop
    // ends. Without it, join would wait forever.
    ~TLoopbackReceiver() {
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/hook").arg(FPort); }
    // Hands back a copy taken under the lock, so a test can index it while the serving thread
    // keeps appending.
    QStringList Texts() {
        std::lock_guard lock(FLock);
        return FTexts;
    }

private:
    // Connections are handled one at a time on this thread. A reply of 200 with an empty body is
    // sent whatever arrived, including requests that stored nothing.
    void Serve() {
        for (;;) {
            const int c = ::accept(FListen, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray in;
            char buffer[4096];
            // The loop ends when the client closes or fails (recv returns 0 or less), or by the
            // break once a whole body is stored. A request with no Content-Length header is read
            // until the client closes and adds no text.
            for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;) {
                in.append(buffer, n);
                const qsizetype end = in.indexOf("\r\n\r\n");
                // The header name is matched in a lowered copy. Lowering keeps every byte in
                // place, so the offset is also valid in the original buffer.
                const qsizetype at = in.toLower().indexOf("content-length:");
                if (end >= 0 && at >= 0) {
                    // The 15 skips "content-length:". For "Content-Length: 42\r\n", mid gives "
                    // 42", and trimming and conversion give 42.
                    const qsizetype length = in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    // The body is complete once the buffer holds the header end, its 4 bytes of
                    // CRLFCRLF and length more bytes. With end 100 and length 42, that is 146
                    // bytes.
                    if (in.size() >= end + 4 + length) {
                        // A body that is not a JSON object gives an empty object. Its missing
                        // "text" is stored as an empty string, so it still counts in Texts.
                        const QJsonObject o = QJsonDocument::fromJson(in.mid(end + 4, length)).object();
                        {
                            std::lock_guard lock(FLock);
                            FTexts << o.value(QStringLiteral("text")).toString();
                        }
                        break;
                    }
                }
            }
            // sizeof minus 1 leaves out the array's terminating zero. MSG_NOSIGNAL stops a client
            // that has already closed from raising SIGPIPE in the test process.
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    // Guards FTexts, which the serving thread appends to and Texts copies.
    std::mutex FLock;
    QStringList FTexts;
};

class NotifyTest : public TWebFixture {
protected:
    // The settings file with Extra added inside its root.
    void AddSettings(const QString& Extra) {
        // Starts from the file left by PollShop or an earlier call, so repeated calls pile up
        // elements. A missing or empty file falls back to a bare UTF-8 document with an empty
        // root.
        QFile f(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        QByteArray text;
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll();
        f.close();
        if (text.isEmpty())
            text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config></Config>\n";
        text.replace("</Config>", Extra.toUtf8() + "</Config>");
        // Opening with WriteOnly truncates the file, so the whole edited text replaces the old
        // one. A failed ASSERT here only leaves this helper.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Read(const QString& Name) {
        QFile f(FDir.filePath(Name));
        // A file that cannot be opened reads as an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(NotifyTest, TheTestMessageGoesEveryWaySetAndNowhereWithoutSettings) {
    // No PollShop and no settings yet, so the first try must fail with exit 1.
    TRun r = Cli({QStringLiteral("poll"), QStringLiteral("--notify-test")});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Уведомления не настроены"))) << r.Err.toStdString();

    TLoopbackReceiver receiver;
    const QString file = FDir.filePath(QStringLiteral("message.txt"));
    // tee copies the text it gets on its standard input into the file. This lets the command's
    // input be compared with the posted text.
    AddSettings(
        QStringLiteral("<NotifyUrl>%1</NotifyUrl><NotifyCommand>tee \"%2\"</NotifyCommand>").arg(receiver.Url(), file));
    r = Cli({QStringLiteral("poll"), QStringLiteral("--notify-test")});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    // The receiver stores each text before it sends its 200, and Cli has finished here, so exactly
    // one POST must be counted.
    ASSERT_EQ(receiver.Texts().size(), 1);
    EXPECT_TRUE(receiver.Texts()[0].startsWith(QStringLiteral("Talvora Zevo: проверка уведомлений")));
    // trimmed drops whitespace around what tee wrote, such as a final newline.
    EXPECT_EQ(Read(QStringLiteral("message.txt")).trimmed(), receiver.Texts()[0]);

    // A receiver that is not there, and an address that is no web address, are named.
    const struct {
        QString Url;
        QString Named;
    } broken[] = {
        {QStringLiteral("http://127.0.0.1:%1/hook").arg(testports::ClosedLoopbackPort()), QStringLiteral("127.0.0.1")},
        {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("http://")},
    };
    // The settings file is removed before each case, so AddSettings builds a fresh document
    // holding only this NotifyUrl. Otherwise the earlier NotifyUrl and NotifyCommand would stay.
    for (const auto& b : broken) {
        QFile::remove(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
        AddSettings(QStringLiteral("<NotifyUrl>%1</NotifyUrl>").arg(b.Url));
        r = Cli({QStringLiteral("poll"), QStringLiteral("--notify-test")});
        EXPECT_EQ(r.Exit, 1);
        EXPECT_TRUE(r.Err.contains(QStringLiteral("Уведомление не отправлено: ")) && r.Err.contains(b.Named))
            << r.Err.toStdString();
    }
}

TEST_F(NotifyTest, APollTellsWhatFailedAndOnceADayYesterdaysTakings) {
    const QDate today = CurrentDateTime().date();
    // The first polled day is two days back, so the shop's second day is yesterday.
    PollShop(today.addDays(-2));
    const QString csv = FDir.filePath(QStringLiteral("yesterday.csv"));
    ASSERT_EQ(Cli({QStringLiteral("sales"), QStringLiteral("--register"), QStringLiteral("Касса 2"),
                   QStringLiteral("--date"), today.addDays(-1).toString(Qt::ISODate), QStringLiteral("--csv"), csv})
                  .Exit,
              0);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    double takings = 0;
    // The command line's CSV is read as Windows-1251 with CRLF lines. Takings sum column 6 minus
    // column 8 over every row.
    for (const QString& line : win1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        takings += line.section(u';', 6, 6).toDouble() - line.section(u';', 8, 8).toDouble();

    TLoopbackReceiver receiver;
    // The first poll of the day brings the summary; a register that does not answer is named.
    AddSettings(QStringLiteral("<NotifyUrl>%1</NotifyUrl>").arg(receiver.Url()));
    // The file is read back after AddSettings so the added register goes into the current text.
    QFile cfg(FDir.filePath(QStringLiteral("talvora-zevo.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    QByteArray text = cfg.readAll();
    cfg.close();
    // The command line has written the file once already (in the encoding its declaration names).
    const QString added = QStringLiteral("<Register Name=\"Склад\" IP=\"127.0.0.1\" Port=\"%1\"/></Registers>")
                              .arg(testports::ClosedLoopbackPort());
    // The appended register is encoded to match the file's declaration, so its Cyrillic name is
    // read back correctly. It listens on a closed loopback port, so that one register fails.
    text.replace("</Registers>", text.contains("encoding=\"UTF-8\"") ? added.toUtf8() : win1251::Encode(added));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(text);
    cfg.close();

    // One register fails, so the poll exits 1. Two messages are then expected in order: the
    // failure naming only that register, then yesterday's summary.
    TRun r = Cli({QStringLiteral("poll")});
    EXPECT_EQ(r.Exit, 1);
    QStringList texts = receiver.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'\n').toStdString() << r.Err.toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Talvora Zevo: опрос не удался\nСклад: ошибка: ")))
        << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains(QStringLiteral("Касса")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Talvora Zevo: итоги за ")) &&
                texts[1].contains(today.addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("\nКасса 2: %1 (было 0.00)").arg(takings, 0, 'f', 2)))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("\nВсего: ")));

    // Later polls of the day send no second summary; a poll where all answer sends nothing.
    r = Cli({QStringLiteral("poll")});
    texts = receiver.Texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Talvora Zevo: опрос не удался")));
    r = Cli({QStringLiteral("poll"), QStringLiteral("--register"), QStringLiteral("Касса 1")});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_EQ(receiver.Texts().size(), 3);
}

TEST_F(NotifyTest, AShiftWithMoreVoidsThanTheLimitIsToldOfOnce) {
    const QDate today = CurrentDateTime().date();
    PollShop(today.addDays(-1));
    TLoopbackReceiver receiver;
    // NotifySummary 0 keeps the daily summary out, so the single expected message is the voids
    // report.
    AddSettings(QStringLiteral("<NotifyUrl>%1</NotifyUrl><NotifySummary>0</NotifySummary><NotifyVoids>1</NotifyVoids>"
                               "<NotifyReturns>5</NotifyReturns>")
                    .arg(receiver.Url()));
    TRun r = Cli({QStringLiteral("poll")});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    QStringList texts = receiver.Texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
    // Each register voids two lines a day, one shift a day: four shifts over the limit of one;
    // the returns stay under theirs.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Talvora Zevo: много сторно или возвратов в смене\n")));
    EXPECT_EQ(texts[0].count(QStringLiteral(": СТОРНО - 2 (больше 1)")), 4) << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains(QStringLiteral("ВОЗВРАТ")));
    // Second register, second day: PollShop gives each day's documents shift day + 1.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Касса 2, смена 2: СТОРНО - 2 (больше 1)")));
    // The same shifts are not told of again.
    r = Cli({QStringLiteral("poll")});
    // Repeating the poll over the same shifts leaves the count at one. Its exit code is not
    // checked.
    EXPECT_EQ(receiver.Texts().size(), 1);
}

TEST_F(NotifyTest, WhatTheChecksOfTheJournalFindIsTold) {
    // Faults drops document 2 from the first register's journal and gives the second register's
    // document 6 a bad total.
    PollShop(QDate(2024, 3, 5), true);
    TLoopbackReceiver receiver;
    // PollShop's own poll ran before these settings existed, so the findings are only sent by the
    // poll below.
    AddSettings(QStringLiteral("<NotifyUrl>%1</NotifyUrl><NotifySummary>0</NotifySummary>").arg(receiver.Url()));
    const TRun r = Cli({QStringLiteral("poll"), QStringLiteral("--date"), QStringLiteral("2024-03-05"),
                        QStringLiteral("--to"), QStringLiteral("2024-03-06")});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    const QStringList texts = receiver.Texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
    const QStringList lines = texts[0].split(u'\n');
    // One header line plus one line per register. Each register line starts with its name and the
    // serial PollShop gave it.
    ASSERT_EQ(lines.size(), 3) << texts[0].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Talvora Zevo: проверка журнала нашла замечания"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Касса 1 (ТЗ00000001): ")) &&
                lines[1].endsWith(QStringLiteral("проверка журнала: пропусков 1 (документов 1)")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Касса 2 (ТЗ00000002): ")) &&
                lines[2].endsWith(QStringLiteral("проверка журнала: несовпадений сумм 1")))
        << lines[2].toStdString();
}
