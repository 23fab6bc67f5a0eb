// The till's figures in the web view: the payments, exceptions and audit of the API are the rows
// of the command line's CSV; the pages list them with each receipt a link to it as printed.
#include "WebFixture.h"

#include "CsvParser.h"
#include "JournalAudit.h"
#include "Till.h"
#include "Win1251.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class WebTillTest : public TWebFixture {};

QList<QStringList> CsvFileRows(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    const TCsvParser csv;
    QList<QStringList> rows;
    for (const QString& line : win1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << csv.SplitLine(line);
    return rows;
}

} // namespace

TEST_F(WebTillTest, PaymentsExceptionsAndAuditAreTheCommandLinesCsv) {
    PollShop();
    ASSERT_TRUE(StartServer());
    const QByteArray session = Session();
    const QStringList days = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--to"),
                              QStringLiteral("2024-03-06")};
    const struct {
        const char* Command;
        QByteArray Api;
        QStringList Columns;
    } files[] = {
        {"payments", "/api/v1/payments", PaymentCsvColumns()},
        {"exceptions", "/api/v1/exceptions", ExceptionCsvColumns()},
        {"audit", "/api/v1/audit", AuditCsvColumns()},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Command);
        const QString csv = FDir.filePath(QLatin1String(file.Command) + QStringLiteral(".csv"));
        const TRun r =
            Cli(QStringList{QLatin1String(file.Command), QStringLiteral("--all"), QStringLiteral("--csv"), csv} + days);
        ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
        const QList<QStringList> rows = CsvFileRows(csv);
        const THttpReply reply = HttpRequest(FPort, "GET", file.Api + "?date=2024-03-05&to=2024-03-06", session);
        ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
        const QJsonArray api = QJsonDocument::fromJson(reply.Body).array();
        ASSERT_EQ(api.size(), rows.size()) << reply.Body.toStdString();
        if (QLatin1String(file.Command) != QLatin1String("audit")) {
            EXPECT_GT(rows.size(), 0);
        }
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (qsizetype k = 0; k < file.Columns.size(); ++k) {
                const QJsonValue v = api[i].toObject().value(file.Columns[k]);
                if (v.isDouble())
                    EXPECT_DOUBLE_EQ(v.toDouble(), rows[i].value(k).toDouble()) << file.Columns[k].toStdString();
                else if (v.isNull())
                    EXPECT_TRUE(rows[i].value(k).isEmpty()) << file.Columns[k].toStdString();
                else
                    EXPECT_EQ(v.toString(), rows[i].value(k)) << file.Columns[k].toStdString();
            }
    }
    // The pages: every exception row's receipt opens as printed; the audit says what it found.
    const THttpReply exceptions = HttpRequest(FPort, "GET", "/exceptions?date=2024-03-05&to=2024-03-06", session);
    ASSERT_EQ(exceptions.Status, 200);
    EXPECT_TRUE(exceptions.Body.contains("ВОЗВРАТ"));
    const qsizetype link = exceptions.Body.indexOf("<a href=\"/receipts?date=2024-03-0");
    ASSERT_GE(link, 0) << exceptions.Body.toStdString();
    const QByteArray target =
        exceptions.Body.mid(link + 9, exceptions.Body.indexOf('"', link + 9) - link - 9).replace("&amp;", "&");
    const THttpReply receipt = HttpRequest(FPort, "GET", target, session);
    EXPECT_EQ(receipt.Status, 200) << target.toStdString();
    // The receipt of that number is on the page it opens (the number may stand in other receipts too).
    const QByteArray number = target.mid(target.indexOf("find=") + 5).split('&').first();
    EXPECT_TRUE(receipt.Body.contains("\">Чек " + number + ", ")) << target.toStdString();
    const THttpReply audit = HttpRequest(FPort, "GET", "/audit?date=2024-03-05&to=2024-03-06", session);
    ASSERT_EQ(audit.Status, 200);
    EXPECT_TRUE(audit.Body.contains("id=\"audit-summary\""));
}
