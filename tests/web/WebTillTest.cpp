// The till's figures in the web view: the payments, exceptions and audit of the API are the rows
// of the command line's CSV, and the pages show the same figures, each receipt a link to it as
// printed.
#include "WebFixture.h"

#include "CsvParser.h"
#include "JournalAudit.h"
#include "Till.h"
#include "Win1251.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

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

// The cells of the rows of the page's table Id, as text (tags left out, entities read).
QList<QStringList> TableRows(const QByteArray& Html, const QString& Id) {
    const QString page = QString::fromUtf8(Html);
    const qsizetype from = page.indexOf(QStringLiteral("<table id=\"%1\">").arg(Id));
    if (from < 0)
        return {};
    const QString table = page.mid(from, page.indexOf(QStringLiteral("</table>"), from) - from);
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QList<QStringList> rows;
    for (const QString& tr : table.split(QStringLiteral("<tr")).mid(1)) {
        QStringList cells;
        for (auto m = cell.globalMatch(tr); m.hasNext();)
            cells << QString(m.next().captured(1))
                         .remove(tag)
                         .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                         .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                         .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                         .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
                         .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (!cells.isEmpty())
            rows << cells;
    }
    return rows;
}

// The page a link of Html after Marker opens, asked with Session.
THttpReply FollowLink(uint16_t Port, const QByteArray& Html, const QByteArray& Marker, const QByteArray& Session,
                      QByteArray& Target) {
    const qsizetype at = Html.indexOf(Marker);
    const qsizetype link = Html.indexOf("<a href=\"", at);
    if (at < 0 || link < 0)
        return {};
    Target = Html.mid(link + 9, Html.indexOf('"', link + 9) - link - 9).replace("&amp;", "&");
    return HttpRequest(Port, "GET", Target, Session);
}

} // namespace

TEST_F(WebTillTest, PaymentsExceptionsAndAuditAreTheCommandLinesCsv) {
    PollShop(QDate(2024, 3, 5), true);
    ASSERT_TRUE(StartServer());
    const QByteArray session = Session();
    const QStringList days = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--to"),
                              QStringLiteral("2024-03-06")};
    const QByteArray range = "?date=2024-03-05&to=2024-03-06";
    // The API's rows are the rows of the command line's files, keyed by their columns.
    const struct {
        const char* Command;
        QStringList Options;
        int Exit; // the audit's when it found something
        QByteArray Api;
        QStringList Columns;
    } files[] = {
        {"payments", {}, 0, "/api/v1/payments", PaymentCsvColumns()},
        {"exceptions", {}, 0, "/api/v1/exceptions", ExceptionCsvColumns()},
        {"exceptions",
         {QStringLiteral("--by"), QStringLiteral("kind")},
         0,
         "/api/v1/exceptions?by=kind&",
         ExceptionSumCsvColumns(TExceptionsBy::ebKind)},
        {"audit", {}, 3, "/api/v1/audit", AuditCsvColumns()},
    };
    QList<QList<QStringList>> csv;
    for (const auto& file : files) {
        SCOPED_TRACE(file.Api.toStdString());
        const QString path = FDir.filePath(QStringLiteral("%1.csv").arg(csv.size()));
        const TRun r =
            Cli(QStringList{QLatin1String(file.Command), QStringLiteral("--all"), QStringLiteral("--csv"), path} +
                file.Options + days);
        ASSERT_EQ(r.Exit, file.Exit) << r.Err.toStdString();
        csv << CsvFileRows(path);
        const QList<QStringList>& rows = csv.back();
        EXPECT_GT(rows.size(), 1);
        const QByteArray target = file.Api.endsWith('&') ? file.Api + range.mid(1) : file.Api + range;
        const THttpReply reply = HttpRequest(FPort, "GET", target, session);
        ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
        const QJsonArray api = QJsonDocument::fromJson(reply.Body).array();
        ASSERT_EQ(api.size(), rows.size()) << reply.Body.toStdString();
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
    const QList<QStringList>&payments = csv[0], &exceptions = csv[1], &byKind = csv[2], &audit = csv[3];
    const QHash<QString, QString> names = {{QStringLiteral("ТЗ00000001"), QStringLiteral("Касса 1")},
                                           {QStringLiteral("ТЗ00000002"), QStringLiteral("Касса 2")}};

    // "Сегодня" of the same days: the money per form of payment and in all, the rows per kind.
    const THttpReply today = HttpRequest(FPort, "GET", "/" + range, session);
    ASSERT_EQ(today.Status, 200);
    QMap<QString, double> byForm;
    double paid = 0;
    for (const QStringList& r : payments) {
        byForm[r[2]] += r[6].toDouble();
        paid += r[6].toDouble();
    }
    QList<QStringList> wantPayments;
    for (auto i = byForm.cbegin(); i != byForm.cend(); ++i)
        wantPayments << QStringList{i.key(), QString::number(i.value(), 'f', 2)};
    wantPayments << QStringList{QStringLiteral("Итого"), QString::number(paid, 'f', 2)};
    EXPECT_EQ(TableRows(today.Body, QStringLiteral("payments")), wantPayments);
    QList<QStringList> wantKinds;
    for (const QStringList& r : byKind)
        wantKinds << QStringList{r[0], r[1], r[3]};
    EXPECT_EQ(TableRows(today.Body, QStringLiteral("exception-kinds")), wantKinds);

    // "Исключения": the totals per kind and every row, each receipt a link to it as printed.
    const THttpReply page = HttpRequest(FPort, "GET", "/exceptions" + range, session);
    ASSERT_EQ(page.Status, 200);
    EXPECT_EQ(TableRows(page.Body, QStringLiteral("kinds")), byKind);
    QList<QStringList> wantRows;
    for (const QStringList& r : exceptions)
        wantRows << QStringList{
            r[4], names.value(r[0]), r[1], r[2], r[3], r[5] == QLatin1String("0") ? r[6] : r[5] + u' ' + r[6], r[7],
            r[8]};
    EXPECT_EQ(TableRows(page.Body, QStringLiteral("exceptions")), wantRows);
    QByteArray target;
    THttpReply receipt = FollowLink(FPort, page.Body, "<table id=\"exceptions\">", session, target);
    EXPECT_EQ(receipt.Status, 200) << target.toStdString();
    // The receipt of that number is on the page it opens (the number may stand in other receipts too).
    const QByteArray number = target.mid(target.indexOf("find=") + 5).split('&').first();
    EXPECT_TRUE(receipt.Body.contains("\">Чек " + number + ", ")) << target.toStdString();

    // "Проверка журнала": the file's findings; a receipt that does not add up opens as printed.
    const THttpReply checks = HttpRequest(FPort, "GET", "/audit" + range, session);
    ASSERT_EQ(checks.Status, 200);
    EXPECT_TRUE(checks.Body.contains("<p id=\"audit-summary\" class=\"fail\">"));
    QList<QStringList> wantFindings;
    for (const QStringList& r : audit)
        wantFindings << QStringList{r[1], names.value(r[0]), r[4]};
    QList<QStringList> findings = TableRows(checks.Body, QStringLiteral("findings"));
    for (QStringList& f : findings)
        f.removeAt(2); // the day, which the file names in its text
    EXPECT_EQ(findings, wantFindings);
    receipt = FollowLink(FPort, checks.Body, "<td>НЕСОВПАДЕНИЕ</td><td>Касса 2</td>", session, target);
    EXPECT_EQ(receipt.Status, 200) << target.toStdString();
    EXPECT_TRUE(target.contains("find=6&register=")) << target.toStdString();
    EXPECT_TRUE(receipt.Body.contains("\">Чек 6, ")) << receipt.Body.toStdString();
}
