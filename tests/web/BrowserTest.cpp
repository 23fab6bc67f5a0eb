// The web view in Debian's Chromium, headless, as the owner's phone opens it: the login link of
// the QR code lands logged in on "Сегодня", whose totals are the command line's; screenshots of
// a phone's and a desktop's width are kept in the build folder to be looked at. Chromium runs with
// everything that would reach beyond this PC turned off and a profile of the test's own.
#include "WebFixture.h"

#include "Clock.h"
#include "TestDirs.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class BrowserTest : public TWebFixture {
protected:
    // Chromium's output for one run with a fresh profile: the DOM, or nothing with a screenshot.
    QByteArray Chromium(const QStringList& What, const QByteArray& Target) {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        EXPECT_FALSE(chromium.isEmpty()) << "chromium is installed by scripts/setup-deps.sh";
        if (chromium.isEmpty())
            return QByteArray();
        const QString profile = FDir.filePath(QStringLiteral("profile-%1").arg(++FRuns));
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.setWorkingDirectory(FDir.path());
        p.start(chromium,
                QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                            QStringLiteral("--user-data-dir=") + profile} +
                    What + QStringList{QStringLiteral("http://127.0.0.1:%1").arg(FPort) + QString::fromUtf8(Target)});
        EXPECT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "chromium did not end";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
    int FRuns = 0;
};

QString ElementText(const QByteArray& Html, const QString& Id) {
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*>([^<]*)<").arg(Id));
    return re.match(QString::fromUtf8(Html)).captured(1);
}

// The sum of a CSV column the command line wrote.
double CsvSum(const QString& Path, int Column) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    double sum = 0;
    for (const QString& line : win1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        sum += line.section(QLatin1Char(';'), Column, Column).toDouble();
    return sum;
}

} // namespace

TEST_F(BrowserTest, TheLoginLinkLandsOnTodayWithTheCommandLinesTotals) {
    const QDate today = CurrentDateTime().date();
    PollShop(today.addDays(-1));
    const QString csv = FDir.filePath(QStringLiteral("today.csv"));
    const TRun sales = Cli({QStringLiteral("sales"), QStringLiteral("--all"), QStringLiteral("--date"),
                            today.toString(Qt::ISODate), QStringLiteral("--csv"), csv});
    ASSERT_EQ(sales.Exit, 0) << sales.Err.toStdString();
    const double sum = CsvSum(csv, 6), retSum = CsvSum(csv, 8);
    ASSERT_GT(sum, 0);
    // The money taken by every form of payment: the Net column of the payments file.
    const QString payCsv = FDir.filePath(QStringLiteral("payments.csv"));
    const TRun payments = Cli({QStringLiteral("payments"), QStringLiteral("--all"), QStringLiteral("--date"),
                               today.toString(Qt::ISODate), QStringLiteral("--csv"), payCsv});
    ASSERT_EQ(payments.Exit, 0) << payments.Err.toStdString();
    const double paid = CsvSum(payCsv, 6);
    ASSERT_GT(paid, 0);
    ASSERT_TRUE(StartServer());

    const QByteArray link = LoginTarget();
    const QByteArray dom = Chromium({QStringLiteral("--dump-dom")}, link);
    EXPECT_TRUE(dom.contains("<h1>Сегодня, " + today.toString(QStringLiteral("dd.MM.yyyy")).toUtf8()))
        << dom.left(2000).toStdString();
    EXPECT_EQ(ElementText(dom, QStringLiteral("total-sum")), QString::number(sum, 'f', 2));
    EXPECT_EQ(ElementText(dom, QStringLiteral("total-retsum")), QString::number(retSum, 'f', 2));
    EXPECT_EQ(ElementText(dom, QStringLiteral("pay-total")), QString::number(paid, 'f', 2));
    // The link was used: opened again it logs nobody in.
    const QByteArray again = Chromium({QStringLiteral("--dump-dom")}, link);
    EXPECT_TRUE(again.contains("name=\"password\"") || again.contains("Ссылка для входа недействительна"))
        << again.left(2000).toStdString();
    EXPECT_FALSE(again.contains("id=\"total-sum\""));

    // A phone's and a desktop's width, each from a fresh link.
    const QString shots = QStringLiteral(TZ_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    for (const QSize size : {QSize(390, 844), QSize(1366, 768)}) {
        const QString file =
            QDir(shots).filePath(QStringLiteral("today-%1x%2.png").arg(size.width()).arg(size.height()));
        QFile::remove(file);
        Chromium({QStringLiteral("--screenshot=") + file,
                  QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                  QStringLiteral("--hide-scrollbars")},
                 LoginTarget());
        const QImage shot(file);
        EXPECT_EQ(shot.size(), size) << file.toStdString();
    }
}
