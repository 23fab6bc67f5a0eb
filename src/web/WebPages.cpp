/*
 * Builds the web view's HTML pages and JSON API answers from the exchange service. Routes ties
 * each path to the parameters it accepts, an optional Check that runs before any job, and a Run
 * that builds the answer on a job thread with a service. Each Run first resolves the requested
 * registers through Choose, then asks the service for sales, till data, the journal audit or
 * receipt lines. It then renders through Cell, Head, Table and Layout, or through TJsonRows. Every
 * text taken from data passes E before it goes into HTML. LoginPage and MessagePage build pages
 * without any service.
 */
#include "WebPages.h"

#include "JournalAudit.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "ReceiptSearch.h"
#include "RegisterList.h"
#include "SalesList.h"
#include "SalesService.h"
#include "Till.h"
#include "TvRROInit.h"

#include <QMap>
#include <QUrl>
#include <algorithm>

namespace webpages {
namespace {

// Pages list this many rows at most; the API lists every row.
constexpr int ShownRows = 1000;
// Caps the receipts drawn on the receipts page; the found count still covers them all.
constexpr int ShownReceipts = 200;
// The number of best-selling articles shown on the sales page.
constexpr int TopArticles = 10;
// The API answers with the lines of this many receipts at most.
constexpr int ApiReceipts = 5000;

// The page's only styling, inlined because the security policy allows inline styles and nothing
// else. The narrow-screen rule hides columns by position in the tables with ids "exceptions"
// (shift, quantity) and "sales-rows" (shift, code, returns), so reordering those columns means
// changing the indexes here.
const char Style[] = R"(
*{box-sizing:border-box}
body{font:16px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:0;color:#222;background:#f4f5f7}
header{background:#1f3a52;color:#fff;padding:.5em .75em}
header b{display:block;font-size:1.05em;margin-bottom:.2em}
nav a{color:#dfe8f0;margin-right:.9em;text-decoration:none;display:inline-block;padding:.25em 0}
nav a.on{color:#fff;border-bottom:2px solid #f6c453}
main{padding:.75em;max-width:64em;margin:0 auto}
h1{font-size:1.25em;margin:.3em 0 .5em}
h2{font-size:1.05em;margin:1.2em 0 .4em}
.wrap{overflow-x:auto;background:#fff;border:1px solid #dde1e6;border-radius:6px}
table{border-collapse:collapse;width:100%}
th,td{padding:.4em .5em;border-bottom:1px solid #e6e9ed;text-align:left;vertical-align:top}
th{background:#eef1f4;font-weight:600;font-size:.9em}
td.n,th.n{text-align:right;white-space:nowrap}
tr.total td{font-weight:700;background:#f8f9fa}
.fail{color:#c62828;font-weight:700}
.ok{color:#2e7d32}
.cards{display:flex;flex-wrap:wrap;gap:.5em}
.card{background:#fff;border:1px solid #dde1e6;border-radius:6px;padding:.5em .75em;flex:1 1 10em}
.card span{display:block;color:#5f6b76;font-size:.85em}
.card b{font-size:1.35em;white-space:nowrap}
form.range{display:flex;flex-wrap:wrap;gap:.5em;align-items:flex-end;margin:.3em 0 .8em}
form.range label{display:flex;flex-direction:column;font-size:.85em;color:#5f6b76}
input,select,button{font:inherit;padding:.35em .5em;border:1px solid #b8c0c8;border-radius:4px;background:#fff}
button{background:#1f3a52;color:#fff;border-color:#1f3a52}
.views a{display:inline-block;margin:0 .6em .4em 0}
.note{color:#5f6b76;font-size:.9em}
.warn{background:#fff4e5;border:1px solid #f0c27b;border-radius:6px;padding:.5em .75em;white-space:pre-line}
pre{white-space:pre-wrap;background:#fff;border:1px solid #dde1e6;border-radius:6px;padding:.5em;font-size:14px;margin:.3em 0 1em}
.login{max-width:22em;margin:2em auto;background:#fff;border:1px solid #dde1e6;border-radius:8px;padding:1em}
.login input{width:100%;margin:.3em 0 .8em}
@media (max-width:480px){th,td{padding:.35em .25em;font-size:.88em}td:first-child{white-space:nowrap}main{padding:.6em}
#exceptions :is(th,td):is(:nth-child(3),:nth-child(7)),#sales-rows :is(th,td):is(:nth-child(2),:nth-child(3),:nth-child(7)){display:none}}
)";

// Escapes HTML special characters; every text taken from data or a request goes through it.
QString E(const QString& Text) {
    return Text.toHtmlEscaped();
}

QString Day(const QDate& D) {
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

// A single day shows once; a range shows both ends joined by a dash.
QString PeriodOf(const TWebRange& R) {
    return R.First == R.Last ? Day(R.First) : Day(R.First) + QStringLiteral(" – ") + Day(R.Last);
}

struct TNavItem {
    const char* Path;
    const char* Caption;
};
// The order of the header links; Layout marks as current the item whose Path equals Active.
const TNavItem Nav[] = {{"/", "Сегодня"},
                        {"/sales", "Продажи"},
                        {"/exceptions", "Исключения"},
                        {"/audit", "Проверка журнала"},
                        {"/receipts", "Чеки"}};

// Title is escaped here, but Body goes in as given, so callers must already have escaped it.
QString Layout(const QString& Title, const QString& Active, const QString& Body) {
    QString nav;
    for (const TNavItem& n : Nav)
        nav += QStringLiteral("<a href=\"%1\"%2>%3</a>")
                   .arg(QLatin1String(n.Path),
                        Active == QLatin1String(n.Path) ? QStringLiteral(" class=\"on\"") : QString(),
                        QString::fromUtf8(n.Caption));
    // All four values are filled in one arg call, so a percent sign inside Body is not read as a
    // placeholder.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1 – Talvora Zevo</title><style>%2</style></head><body>"
                          "<header><b>Talvora Zevo</b><nav>%3</nav></header><main>%4</main></body></html>\n")
        .arg(E(Title), QString::fromLatin1(Style), nav, Body);
}

// Adds a policy that allows no scripts, no framing and no posting to another origin; styles may
// only be inline and images only from the same origin or data URLs.
TWebResponse Page(const QString& Title, const QString& Active, const QString& Body) {
    TWebResponse r = TWebResponse::Html(200, Layout(Title, Active, Body));
    r.AddHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
                "frame-ancestors 'none'; base-uri 'none'");
    return r;
}

// The form that picks the days (and what else the page keeps in Hidden).
QString RangeForm(const QString& Action, const TWebRange& R, const QString& Extra = QString()) {
    // The date inputs get ISO dates, the same form ReadDay accepts. Extra and Action go in as
    // given, so callers pass escaped or constant text.
    return QStringLiteral("<form class=\"range\" method=\"get\" action=\"%1\">"
                          "<label>С<input type=\"date\" name=\"date\" value=\"%2\"></label>"
                          "<label>По<input type=\"date\" name=\"to\" value=\"%3\"></label>%4"
                          "<button type=\"submit\">Показать</button></form>")
        .arg(Action, R.First.toString(Qt::ISODate), R.Last.toString(Qt::ISODate), Extra);
}

// Text is escaped; Id goes in as given, so it must come from constants or numbers.
QString Cell(const QString& Text, bool Number = false, const QString& Id = QString()) {
    return QStringLiteral("<td%1%2>%3</td>")
        .arg(Number ? QStringLiteral(" class=\"n\"") : QString(),
             Id.isEmpty() ? QString() : QStringLiteral(" id=\"%1\"").arg(Id), E(Text));
}

// A column without an entry in Numbers is left-aligned, so {} makes every column left-aligned.
QString Head(const QStringList& Titles, const QList<bool>& Numbers) {
    QString h = QStringLiteral("<tr>");
    for (qsizetype i = 0; i < Titles.size(); ++i)
        h += QStringLiteral("<th%1>%2</th>")
                 .arg(i < Numbers.size() && Numbers[i] ? QStringLiteral(" class=\"n\"") : QString(), E(Titles[i]));
    return h + QStringLiteral("</tr>");
}

// Id names the table for the phone's layout and for whoever reads the page.
QString Table(const QString& HeadRow, const QString& Rows, const QString& Id = QString()) {
    return QStringLiteral("<div class=\"wrap\"><table%1>%2%3</table></div>")
        .arg(Id.isEmpty() ? QString() : QStringLiteral(" id=\"%1\"").arg(Id), HeadRow, Rows);
}

// Money is shown with two decimals and quantities with three, for both HTML and JSON.
QString Money(Currency C) {
    return C.ToFixed(2);
}
QString Quantity(Currency C) {
    return C.ToFixed(3);
}

// Page errors that come up inside a job are always HTML 400; the API routes use JsonBad instead.
TWebResponse Bad(const QString& Text) {
    return TWebResponse::Html(400, MessagePage(Text));
}

TWebResponse JsonBad(const QString& Text) {
    return TWebResponse::Json(400, "{\"error\":" + JsonString(Text) + "}");
}

// The registers a request names ("register", repeatable), or every register of the list.
struct TChosen {
    QList<TRegisterEntry> Entries;
    QList<TSalesRegister> Sales; // those with a serial number known from their polls
    QString Problem;
};

// Reads the settings file again on every call. No "register" parameter means every listed
// register; repeated names count once. The first unknown name stops here with Problem set and
// Sales left empty, and every caller that checks Problem returns before any query.
TChosen Choose(const TPageQuery& Q) {
    TMyConfigFile cfg;
    cfg.LoadConfig(ProgramSettingsFileName());
    const QList<TRegisterEntry> list = ReadRegisterList(cfg);
    TChosen c;
    const QStringList names = Q.Target.Values(QStringLiteral("register"));
    if (names.isEmpty())
        c.Entries = list;
    for (const QString& name : names) {
        const qsizetype i = FindRegister(list, name);
        if (i < 0) {
            c.Problem = QStringLiteral("ЭККА \"%1\" нет в списке").arg(name.left(60));
            return c;
        }
        if (!c.Entries.contains(list[i]))
            c.Entries << list[i];
    }
    c.Sales = SalesRegisters(c.Entries, Q.DataDir);
    return c;
}

TSalesResult SalesOf(TTvRROInit& S, const TPageQuery& Q, const TChosen& C) {
    return S.ComputeSales({Q.Range.First, Q.Range.Last, C.Sales});
}

TTillQuery TillQueryOf(const TPageQuery& Q, const TChosen& C) {
    return {Q.Range.First, Q.Range.Last, C.Sales};
}

// Gives nothing when the sums agree; otherwise an escaped warning paragraph.
QString MismatchNote(const TSalesResult& Sales, const QList<TSalesRegister>& Registers) {
    if (Sales.Mismatches.empty())
        return QString();
    return QStringLiteral("<p class=\"warn\">%1</p>")
        .arg(E(salesmessages::SumMismatchText(Sales.Mismatches, salesmessages::ListedMismatches, Registers)));
}

// --- Сегодня ---

struct TRegisterFigures {
    Currency Sum, RetSum;
    int Receipts = 0;
};

// Adds up sales and returns over every shift row of that serial. Receipts come from the day
// grouping limited to the same serial over the whole range.
TRegisterFigures FiguresOf(const TSalesResult& Sales, const TWebRange& R, const QString& Serial) {
    TRegisterFigures f;
    for (const TSalesRow& row : Sales.Tables.Rows())
        if (row.Serial == Serial) {
            f.Sum += row.Sum;
            f.RetSum += row.RetSum;
        }
    f.Receipts = SalesSumTotal(Sales.Sums.Rows(TSalesBy::sbDay, R.First, R.Last, {Serial})).Receipts;
    return f;
}

QString Card(const QString& Caption, const QString& Value, const QString& Id) {
    return QStringLiteral("<div class=\"card\"><span>%1</span><b id=\"%2\">%3</b></div>").arg(E(Caption), Id, E(Value));
}

// Registers without a known serial are missing from the per-register table but still listed under
// the last poll, since that table walks Entries.
TWebResponse TodayPage(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return Bad(chosen.Problem);
    const TSalesResult sales = SalesOf(S, Q, chosen);
    QString regRows;
    TRegisterFigures all;
    int n = 0;
    for (const TSalesRegister& reg : chosen.Sales) {
        const TRegisterFigures f = FiguresOf(sales, Q.Range, reg.Serial);
        all.Sum += f.Sum;
        all.RetSum += f.RetSum;
        all.Receipts += f.Receipts;
        ++n;
        // Rows get ids reg-1, reg-2 and so on in the order of Sales, not by register name.
        regRows += QStringLiteral("<tr id=\"reg-%1\">").arg(n) + Cell(reg.Name) +
                   Cell(QString::number(f.Receipts), true) + Cell(Money(f.Sum), true) + Cell(Money(f.RetSum), true) +
                   Cell(Money(f.Sum - f.RetSum), true) + QStringLiteral("</tr>");
    }
    regRows += QStringLiteral("<tr class=\"total\">") + Cell(QStringLiteral("Итого")) +
               Cell(QString::number(all.Receipts), true) + Cell(Money(all.Sum), true) + Cell(Money(all.RetSum), true) +
               Cell(Money(all.Sum - all.RetSum), true) + QStringLiteral("</tr>");

    QString polls;
    for (const TRegisterEntry& e : chosen.Entries) {
        const TRegisterState s = ReadRegisterState(Q.DataDir, e.Name);
        QString when = QStringLiteral("не опрашивался"), result;
        bool failed = false;
        // A register that was never polled shows a fixed text, not an error.
        if (s.LastPoll.isValid()) {
            when = s.LastPoll.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
            failed = !s.LastPollOk;
            result = s.LastPollText;
        }
        polls += QStringLiteral("<tr%1>").arg(failed ? QStringLiteral(" class=\"fail\"") : QString()) + Cell(e.Name) +
                 Cell(when) + Cell(failed ? QStringLiteral("ошибка: ") + result : result) + QStringLiteral("</tr>");
    }

    // The money by payment form and the exceptions by kind, from one pass; the rows are not kept.
    const TTillResult till = S.Till(TillQueryOf(Q, chosen), [](const TTillException&) {});
    QString payments, exceptions;
    // If the till query fails, the sales figures still show; the payment and exception tables are
    // replaced by the error text.
    if (till) {
        // QMap keeps the payment forms sorted by name, so the pay-N ids follow that order.
        QMap<QString, Currency> byForm;
        Currency paid;
        for (const TPaymentRow& r : till.Payments) {
            byForm[r.PayName] += r.Net();
            paid += r.Net();
        }
        int form = 0;
        for (auto i = byForm.cbegin(); i != byForm.cend(); ++i)
            payments += QStringLiteral("<tr>") + Cell(i.key()) +
                        Cell(Money(i.value()), true, QStringLiteral("pay-%1").arg(++form)) + QStringLiteral("</tr>");
        payments += QStringLiteral("<tr class=\"total\">") + Cell(QStringLiteral("Итого")) +
                    Cell(Money(paid), true, QStringLiteral("pay-total")) + QStringLiteral("</tr>");
        for (const TExceptionSumRow& r : till.Sums.Rows(TExceptionsBy::ebKind))
            exceptions += QStringLiteral("<tr>") + Cell(ExceptionKindName(r.Kind)) +
                          Cell(QString::number(r.Rows), true, QStringLiteral("kind-%1").arg(static_cast<int>(r.Kind))) +
                          Cell(r.Sum.ToFixed(ExceptionSumDecimals(r.Kind)), true) + QStringLiteral("</tr>");
    }
    // The "today" title appears only for a single day with no explicit "date", so asking for today
    // by date shows a plain period.
    const bool today = Q.Range.First == Q.Range.Last && !Q.Target.Values(QStringLiteral("date")).size();
    const QString title = today ? QStringLiteral("Сегодня, ") + Day(Q.Range.First) : PeriodOf(Q.Range);
    QString body = QStringLiteral("<h1>%1</h1>").arg(E(title)) + RangeForm(QStringLiteral("/"), Q.Range) +
                   QStringLiteral("<div class=\"cards\">") +
                   Card(QStringLiteral("Продажи"), Money(all.Sum), "total-sum") +
                   Card(QStringLiteral("Возвраты"), Money(all.RetSum), "total-retsum") +
                   Card(QStringLiteral("Выручка"), Money(all.Sum - all.RetSum), "total-net") +
                   Card(QStringLiteral("Чеков"), QString::number(all.Receipts), "total-receipts") +
                   QStringLiteral("</div>") + MismatchNote(sales, chosen.Sales);
    body += QStringLiteral("<h2>По ЭККА</h2>") +
            Table(Head({QStringLiteral("ЭККА"), QStringLiteral("Чеков"), QStringLiteral("Продажи"),
                        QStringLiteral("Возвраты"), QStringLiteral("Выручка")},
                       {false, true, true, true, true}),
                  regRows);
    if (!till) {
        body += QStringLiteral("<p class=\"warn\">%1</p>").arg(E(till.Error));
    } else {
        body += QStringLiteral("<h2>Оплаты</h2>") +
                Table(Head({QStringLiteral("Форма оплаты"), QStringLiteral("Сумма")}, {false, true}), payments,
                      QStringLiteral("payments"));
        // The heading links to the exceptions page with the same range.
        body +=
            QStringLiteral("<h2><a href=\"/exceptions?date=%1&amp;to=%2\">Сторно, возвраты, скидки</a></h2>")
                .arg(Q.Range.First.toString(Qt::ISODate), Q.Range.Last.toString(Qt::ISODate)) +
            Table(Head({QStringLiteral("Вид"), QStringLiteral("Строк"), QStringLiteral("Сумма")}, {false, true, true}),
                  exceptions, QStringLiteral("exception-kinds"));
    }
    body += QStringLiteral("<h2>Последний опрос</h2>") +
            Table(Head({QStringLiteral("ЭККА"), QStringLiteral("Когда"), QStringLiteral("Результат")}, {}), polls);
    return Page(title, QStringLiteral("/"), body);
}

// --- Продажи ---

QString CheckBy(const TPageQuery& Q) {
    // Runs on the server thread before any job. An empty "by" or "articles" is accepted, as is
    // anything SalesByFromName reads; everything else gets the list of allowed values.
    const QString by = Q.Target.Value(QStringLiteral("by"));
    if (by.isEmpty() || by == QLatin1String("articles") || SalesByFromName(by))
        return QString();
    return QStringLiteral("by: articles, day, week, month, hour или department");
}

// A missing "by" falls back to articles.
TSalesBy ByOf(const TPageQuery& Q) {
    return SalesByFromName(Q.Target.Value(QStringLiteral("by"))).value_or(TSalesBy::sbArticles);
}

// The articles that sold for the most, over every shift and register.
QString TopArticlesTable(const TSalesTables& T) {
    struct TTop {
        QString Name;
        Currency Count, Sum;
    };
    QMap<int32_t, TTop> byCode;
    for (const TSalesRow& r : T.Rows()) {
        TTop& t = byCode[r.Code];
        t.Name = r.Name;
        t.Count += r.Count;
        t.Sum += r.Sum;
    }
    QList<QPair<int32_t, TTop>> top;
    for (auto i = byCode.cbegin(); i != byCode.cend(); ++i)
        if (i->Sum > Currency())
            top.append({i.key(), i.value()});
    std::stable_sort(top.begin(), top.end(), [](const auto& A, const auto& B) { return A.second.Sum > B.second.Sum; });
    QString rows;
    for (qsizetype i = 0; i < top.size() && i < TopArticles; ++i)
        rows += QStringLiteral("<tr>") + Cell(QString::number(top[i].first), true) + Cell(top[i].second.Name) +
                Cell(Quantity(top[i].second.Count), true) + Cell(Money(top[i].second.Sum), true) +
                QStringLiteral("</tr>");
    return Table(
        Head({QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Продано"), QStringLiteral("Сумма")},
             {true, false, true, true}),
        rows);
}

TWebResponse SalesPage(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return Bad(chosen.Problem);
    const TSalesResult sales = SalesOf(S, Q, chosen);
    const TSalesBy by = ByOf(Q);
    const QString dates = QStringLiteral("date=%1&amp;to=%2")
                              .arg(Q.Range.First.toString(Qt::ISODate), Q.Range.Last.toString(Qt::ISODate));
    QString views = QStringLiteral("<p class=\"views\">");
    const QList<QPair<QString, TSalesBy>> kinds = {
        {QStringLiteral("articles"), TSalesBy::sbArticles}, {QStringLiteral("day"), TSalesBy::sbDay},
        {QStringLiteral("week"), TSalesBy::sbWeek},         {QStringLiteral("month"), TSalesBy::sbMonth},
        {QStringLiteral("hour"), TSalesBy::sbHour},         {QStringLiteral("department"), TSalesBy::sbDepartment}};
    for (const auto& [name, kind] : kinds)
        views +=
            kind == by
                ? QStringLiteral("<b>%1</b> ").arg(E(SalesByCaption(kind)))
                : QStringLiteral("<a href=\"/sales?%1&amp;by=%2\">%3</a> ").arg(dates, name, E(SalesByCaption(kind)));
    views += QStringLiteral("</p>");
    // Keeps a non-default "by" in the range form, so changing the days keeps the view. The value
    // is escaped because it comes from the request.
    const QString hidden = by == TSalesBy::sbArticles
                               ? QString()
                               : QStringLiteral("<input type=\"hidden\" name=\"by\" value=\"%1\">")
                                     .arg(E(Q.Target.Value(QStringLiteral("by"))));
    QString body = QStringLiteral("<h1>Продажи %1, %2</h1>").arg(E(SalesByCaption(by)), E(PeriodOf(Q.Range))) +
                   RangeForm(QStringLiteral("/sales"), Q.Range, hidden) + views + MismatchNote(sales, chosen.Sales);
    if (by == TSalesBy::sbArticles) {
        const TSalesTables& t = sales.Tables;
        body += QStringLiteral("<h2>Лучшие товары</h2>") + TopArticlesTable(t);
        QString rows;
        int shown = 0;
        // The table stops after ShownRows rows, but the totals row uses the full tables.
        for (const TSalesRow& r : t.Rows()) {
            if (++shown > ShownRows)
                break;
            // A row without a register name shows its serial instead.
            rows += QStringLiteral("<tr>") + Cell(r.Register.isEmpty() ? r.Serial : r.Register) +
                    Cell(QString::number(r.ZetNum), true) + Cell(QString::number(r.Code), true) + Cell(r.Name) +
                    Cell(Quantity(r.Count), true) + Cell(Money(r.Sum), true) + Cell(Quantity(r.RetCount), true) +
                    Cell(Money(r.RetSum), true) + QStringLiteral("</tr>");
        }
        rows += QStringLiteral("<tr class=\"total\">") + Cell(QStringLiteral("Итого")) + Cell(QString()) +
                Cell(QString()) + Cell(QString()) + Cell(Quantity(t.TotalCount()), true) +
                Cell(Money(t.TotalSum()), true, QStringLiteral("sales-sum")) + Cell(Quantity(t.TotalRetCount()), true) +
                Cell(Money(t.TotalRetSum()), true, QStringLiteral("sales-retsum")) + QStringLiteral("</tr>");
        body += QStringLiteral("<h2>По товарам и сменам</h2>");
        // The note appears only when rows were cut off, and points to the API, which lists every
        // row.
        if (t.Rows().size() > static_cast<size_t>(ShownRows))
            body += QStringLiteral("<p class=\"note\">Показаны первые %1 строк из %2; все строки отдает "
                                   "/api/v1/sales.</p>")
                        .arg(ShownRows)
                        .arg(t.Rows().size());
        body += Table(Head({QStringLiteral("ЭККА"), QStringLiteral("Смена"), QStringLiteral("Код"),
                            QStringLiteral("Товар"), QStringLiteral("Продано"), QStringLiteral("Сумма"),
                            QStringLiteral("Возвр."), QStringLiteral("Сумма возвр.")},
                           {false, true, true, false, true, true, true, true}),
                      rows, QStringLiteral("sales-rows"));
    } else {
        // The total row is computed from the same grouped rows that are shown.
        const std::vector<TSalesSumRow> sums = sales.Sums.Rows(by, Q.Range.First, Q.Range.Last);
        QString rows;
        auto row = [&](const TSalesSumRow& r, const QString& Key, bool Total) {
            rows += (Total ? QStringLiteral("<tr class=\"total\">") : QStringLiteral("<tr>")) + Cell(Key) +
                    Cell(QString::number(r.Receipts), true) + Cell(Quantity(r.Count), true) +
                    Cell(Money(r.Sum), true, Total ? QStringLiteral("sales-sum") : QString()) +
                    Cell(Quantity(r.RetCount), true) +
                    Cell(Money(r.RetSum), true, Total ? QStringLiteral("sales-retsum") : QString()) +
                    QStringLiteral("</tr>");
        };
        for (const TSalesSumRow& r : sums)
            row(r, r.Key, false);
        row(SalesSumTotal(sums), QStringLiteral("Итого"), true);
        body += Table(Head({SalesByTitle(by), QStringLiteral("Чеков"), QStringLiteral("Продано"),
                            QStringLiteral("Сумма"), QStringLiteral("Возвр."), QStringLiteral("Сумма возвр.")},
                           {false, true, true, true, true, true}),
                      rows);
    }
    return Page(QStringLiteral("Продажи"), QStringLiteral("/sales"), body);
}

// --- Чеки ---

QString CheckFind(const TPageQuery& Q) {
    TReceiptFilter f;
    f.Text = Q.Target.Value(QStringLiteral("find"));
    if (f.Text.size() > ReceiptLineLength)
        return QStringLiteral("Слишком длинный текст поиска");
    return f.Problem();
}

TReceiptFilter FilterOf(const TPageQuery& Q) {
    TReceiptFilter f;
    f.From = Q.Range.First;
    f.To = Q.Range.Last;
    f.Text = Q.Target.Value(QStringLiteral("find"));
    return f;
}

struct TReceipt {
    TReceiptLine Head;
    QStringList Lines;
};

// The receipts of the request's registers the filter finds, at most Limit of them; Found counts all.
QList<TReceipt> FindReceipts(TTvRROInit& S, const TPageQuery& Q, const TChosen& C, int Limit, int& Found,
                             QHash<QString, QString>& Names) {
    for (const TSalesRegister& r : C.Sales)
        Names.insert(r.Serial, r.Name);
    const bool named = !Q.Target.Values(QStringLiteral("register")).isEmpty();
    QList<TReceipt> receipts;
    Found = 0;
    bool taking = false;
    S.ForEachReceiptLine(FilterOf(Q), [&](const TReceiptLine& line) {
        if (named && !Names.contains(line.Serial))
            return;
        if (line.StrNum == 0) {
            ++Found;
            // Once Limit receipts are held, taking stays false, so the lines of later receipts are
            // skipped too.
            taking = receipts.size() < Limit;
            if (taking)
                receipts.append({line, {}});
            return;
        }
        if (taking)
            receipts.back().Lines << line.Text;
    });
    return receipts;
}

TWebResponse ReceiptsPage(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return Bad(chosen.Problem);
    int found = 0;
    QHash<QString, QString> names;
    // Headings fall back to the serial when the register has no known name.
    const QList<TReceipt> receipts = FindReceipts(S, Q, chosen, ShownReceipts, found, names);
    const QString find = Q.Target.Value(QStringLiteral("find"));
    QString body = QStringLiteral("<h1>Чеки, %1</h1>").arg(E(PeriodOf(Q.Range))) +
                   RangeForm(QStringLiteral("/receipts"), Q.Range,
                             QStringLiteral("<label>Номер или слова<input type=\"search\" name=\"find\" "
                                            "value=\"%1\"></label>")
                                 .arg(E(find)));
    // The "first N shown" note appears only when more receipts were found than drawn.
    body +=
        QStringLiteral("<p>Найдено чеков: <b id=\"receipts-found\">%1</b>%2</p>")
            .arg(found)
            .arg(found > receipts.size() ? QStringLiteral(" (показаны первые %1)").arg(receipts.size()) : QString());
    for (const TReceipt& r : receipts) {
        const QString name = names.value(r.Head.Serial, r.Head.Serial);
        // The heading id combines the serial and the receipt number.
        body += QStringLiteral("<h2 id=\"receipt-%1-%2\">Чек %2, %3, %4</h2><pre>%5</pre>")
                    .arg(E(r.Head.Serial))
                    .arg(r.Head.DocNum)
                    .arg(E(name), Day(r.Head.Date), E(r.Lines.join(u'\n')));
    }
    return Page(QStringLiteral("Чеки"), QStringLiteral("/receipts"), body);
}

// --- API ---

QByteArray Number(const QString& Fixed) {
    return Fixed.toLatin1();
}

// One object per row: keys and values already in JSON.
class TJsonRows {
public:
    void Row(const QList<QPair<QByteArray, QByteArray>>& Fields) {
        FText += FText.isEmpty() ? "[\n{" : ",\n{";
        bool first = true;
        for (const auto& [key, value] : Fields) {
            if (!first)
                FText += ',';
            first = false;
            FText += JsonString(QString::fromUtf8(key)) + ':' + value;
        }
        FText += '}';
    }
    TWebResponse Response() const { return TWebResponse::Json(200, FText.isEmpty() ? "[]\n" : FText + "\n]\n"); }

private:
    QByteArray FText;
};

// The columns of the till's files whose values are numbers; the others are texts.
const QStringList NumericColumns = {"ZetNum", "Documents", "Received", "Change", "Net",   "DocNum", "Code",
                                    "Count",  "Sum",       "Rows",     "Hour",   "First", "Last"};

// A row of one of the service's files as JSON: the columns are the keys; numbers as numbers, an
// empty number as null.
QList<QPair<QByteArray, QByteArray>> FileRow(const QStringList& Columns, const QStringList& Fields) {
    QList<QPair<QByteArray, QByteArray>> row;
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        const QString value = Fields.value(i);
        QByteArray json;
        if (!NumericColumns.contains(Columns[i]))
            json = JsonString(value);
        else if (value.isEmpty())
            json = "null";
        else if (value.contains(u'.'))
            json = value.toLatin1();
        else
            json = QByteArray::number(value.toLongLong()); // "09" is 9
        row.append({Columns[i].toUtf8(), json});
    }
    return row;
}

// Like CheckBy, but for the exception groupings.
QString CheckExceptionsBy(const TPageQuery& Q) {
    const QString by = Q.Target.Value(QStringLiteral("by"));
    return by.isEmpty() || ExceptionsByFromName(by) ? QString() : QStringLiteral("by: kind, shift, hour или article");
}

TWebResponse PaymentsApi(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return JsonBad(chosen.Problem);
    // A till error becomes a JSON 400 with the service's text.
    const TTillResult till = S.Till(TillQueryOf(Q, chosen));
    if (!till)
        return JsonBad(till.Error);
    TJsonRows json;
    for (const TPaymentRow& r : till.Payments)
        json.Row(FileRow(PaymentCsvColumns(), PaymentFields(r)));
    return json.Response();
}

TWebResponse ExceptionsApi(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return JsonBad(chosen.Problem);
    // A present but unknown "by" has already been refused by CheckExceptionsBy, so a missing value
    // here means no grouping.
    const std::optional<TExceptionsBy> by = ExceptionsByFromName(Q.Target.Value(QStringLiteral("by")));
    TJsonRows json;
    // Without a view every row goes out as it is met; none is kept.
    const TExceptionProc each = [&json, &by](const TTillException& E) {
        if (!by)
            json.Row(FileRow(ExceptionCsvColumns(), ExceptionFields(E)));
    };
    const TTillResult till = S.Till(TillQueryOf(Q, chosen), each);
    if (!till)
        return JsonBad(till.Error);
    // With a grouping, the summary rows are written after the till pass and the callback writes
    // nothing.
    if (by)
        for (const TExceptionSumRow& r : till.Sums.Rows(*by))
            json.Row(FileRow(ExceptionSumCsvColumns(*by), ExceptionSumFields(r, *by)));
    return json.Response();
}

TWebResponse AuditApi(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return JsonBad(chosen.Problem);
    // One JSON row per finding, with the audit's CSV columns as keys.
    const TAuditResult audit = S.AuditJournal(TillQueryOf(Q, chosen));
    if (!audit)
        return JsonBad(audit.Error);
    TJsonRows json;
    for (const TAuditFinding& f : audit.Findings)
        json.Row(FileRow(AuditCsvColumns(), AuditFields(f)));
    return json.Response();
}

// A link to the receipt as printed: the receipts page finds it by its number on its day.
QString ReceiptLink(const QString& Text, const QString& Serial, const QDate& Day, qint64 DocNum, const TChosen& C) {
    if (!Day.isValid() || DocNum < 0)
        return E(Text);
    QString name;
    for (const TSalesRegister& r : C.Sales)
        if (r.Serial == Serial)
            name = r.Name;
    return QStringLiteral("<a href=\"/receipts?date=%1&amp;find=%2%3\">%4</a>")
        .arg(Day.toString(Qt::ISODate))
        .arg(DocNum)
        .arg(name.isEmpty() ? QString()
                            : QStringLiteral("&amp;register=") + E(QString::fromLatin1(QUrl::toPercentEncoding(name))),
             E(Text));
}

// Gives the first matching register with a name, or else the serial itself.
QString RegisterNameOf(const QString& Serial, const TChosen& C) {
    for (const TSalesRegister& r : C.Sales)
        if (r.Serial == Serial && !r.Name.isEmpty())
            return r.Name;
    return Serial;
}

// The callback counts every row in all but renders only the first ShownRows, so the note can
// report the full count.
TWebResponse ExceptionsPage(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return Bad(chosen.Problem);
    QString rows;
    int shown = 0;
    qint64 all = 0;
    const TExceptionProc each = [&](const TTillException& X) {
        ++all;
        if (++shown > ShownRows)
            return;
        const TTillDocument& d = X.Document;
        rows += QStringLiteral("<tr>") + QStringLiteral("<td>%1</td>").arg(E(ExceptionKindName(X.Kind))) +
                Cell(RegisterNameOf(d.Serial, chosen)) + Cell(QString::number(d.ZetNum), true) +
                QStringLiteral("<td class=\"n\">%1</td>")
                    .arg(ReceiptLink(QString::number(d.DocNum), d.Serial, d.Date, d.DocNum, chosen)) +
                Cell(TillDateTimeText(d)) + Cell(X.Code ? QString::number(X.Code) + u' ' + X.Name : X.Name) +
                Cell(Quantity(X.Count), true) + Cell(X.Sum.ToFixed(ExceptionSumDecimals(X.Kind)), true) +
                QStringLiteral("</tr>");
    };
    // Rows are rendered during the pass, so a failure still returns a 400 page and the rows built
    // so far are dropped.
    const TTillResult till = S.Till(TillQueryOf(Q, chosen), each);
    if (!till)
        return Bad(till.Error);
    QString kinds;
    for (const TExceptionSumRow& r : till.Sums.Rows(TExceptionsBy::ebKind))
        kinds += QStringLiteral("<tr>") + Cell(ExceptionKindName(r.Kind)) + Cell(QString::number(r.Rows), true) +
                 Cell(Quantity(r.Count), true) + Cell(r.Sum.ToFixed(ExceptionSumDecimals(r.Kind)), true) +
                 QStringLiteral("</tr>");
    QString body = QStringLiteral("<h1>Исключения, %1</h1>").arg(E(PeriodOf(Q.Range))) +
                   RangeForm(QStringLiteral("/exceptions"), Q.Range) +
                   Table(Head({QStringLiteral("Вид"), QStringLiteral("Строк"), QStringLiteral("Количество"),
                               QStringLiteral("Сумма")},
                              {false, true, true, true}),
                         kinds, QStringLiteral("kinds"));
    body += QStringLiteral("<h2>Строки</h2>");
    if (all > ShownRows)
        body += QStringLiteral("<p class=\"note\">Показаны первые %1 строк из %2; все строки отдает "
                               "/api/v1/exceptions.</p>")
                    .arg(ShownRows)
                    .arg(all);
    body += Table(
        Head({QStringLiteral("Вид"), QStringLiteral("ЭККА"), QStringLiteral("Смена"), QStringLiteral("Чек"),
              QStringLiteral("Время"), QStringLiteral("Товар"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")},
             {false, false, true, true, false, false, true, true}),
        rows, QStringLiteral("exceptions"));
    return Page(QStringLiteral("Исключения"), QStringLiteral("/exceptions"), body);
}

TWebResponse AuditPage(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return Bad(chosen.Problem);
    const TAuditResult audit = S.AuditJournal(TillQueryOf(Q, chosen));
    if (!audit)
        return Bad(audit.Error);
    QString rows;
    for (const TAuditFinding& f : audit.Findings) {
        // Only mismatch findings link to a receipt, using the finding's First value as the receipt
        // number.
        const bool receipt = f.Kind == TAuditKind::akMismatch;
        rows += QStringLiteral("<tr>") + Cell(AuditKindName(f.Kind)) + Cell(RegisterNameOf(f.Serial, chosen)) +
                Cell(Day(f.Day)) +
                QStringLiteral("<td>%1</td>")
                    .arg(receipt ? ReceiptLink(f.Text, f.Serial, f.Day, f.First, chosen) : E(f.Text)) +
                QStringLiteral("</tr>");
    }
    // The summary is marked "fail" whenever the audit counts any finding, and "ok" otherwise.
    QString body =
        QStringLiteral("<h1>Проверка журнала, %1</h1>").arg(E(PeriodOf(Q.Range))) +
        RangeForm(QStringLiteral("/audit"), Q.Range) +
        QStringLiteral("<p id=\"audit-summary\" class=\"%1\">%2</p>")
            .arg(audit.Summary.Total() ? QStringLiteral("fail") : QStringLiteral("ok"), E(audit.Summary.Text()));
    // Nothing found: the sentence says so, without an empty table under it.
    if (!rows.isEmpty())
        body += Table(Head({QStringLiteral("Замечание"), QStringLiteral("ЭККА"), QStringLiteral("День"),
                            QStringLiteral("Что найдено")},
                           {}),
                      rows, QStringLiteral("findings"));
    return Page(QStringLiteral("Проверка журнала"), QStringLiteral("/audit"), body);
}

TWebResponse SalesApi(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return JsonBad(chosen.Problem);
    const TSalesResult sales = SalesOf(S, Q, chosen);
    const TSalesBy by = ByOf(Q);
    TJsonRows json;
    if (by == TSalesBy::sbArticles) {
        // The columns of the sales CSV; the register's name too when several are put together.
        const bool several = sales.Tables.SeveralRegisters();
        for (const TSalesRow& r : sales.Tables.Rows()) {
            QList<QPair<QByteArray, QByteArray>> f = {
                {"Serial", JsonString(r.Serial)},     {"ZetNum", QByteArray::number(r.ZetNum)},
                {"Code", QByteArray::number(r.Code)}, {"Name", JsonString(r.Name)},
                {"Count", Number(Quantity(r.Count))}, {"Price", Number(Money(r.Price))},
                {"Sum", Number(Money(r.Sum))},        {"RetCount", Number(Quantity(r.RetCount))},
                {"RetSum", Number(Money(r.RetSum))}};
            if (several)
                f.append({"Register", JsonString(r.Register)});
            json.Row(f);
        }
    } else {
        for (const TSalesSumRow& r : sales.Sums.Rows(by, Q.Range.First, Q.Range.Last))
            json.Row({{"Key", JsonString(r.Key)},
                      {"Receipts", QByteArray::number(r.Receipts)},
                      {"Count", Number(Quantity(r.Count))},
                      {"Sum", Number(Money(r.Sum))},
                      {"RetCount", Number(Quantity(r.RetCount))},
                      {"RetSum", Number(Money(r.RetSum))}});
    }
    return json.Response();
}

// Takes no parameters, so Route refuses any "register" before this runs. Choose therefore always
// returns every register with no problem, and the service is never used. LastPoll and LastPollOk
// are null for a register never polled.
TWebResponse RegistersApi(TTvRROInit&, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    TJsonRows json;
    for (const TRegisterEntry& e : chosen.Entries) {
        const TRegisterState s = ReadRegisterState(Q.DataDir, e.Name);
        json.Row({{"Name", JsonString(e.Name)},
                  {"Where", JsonString(e.Where())},
                  {"Serial", JsonString(s.Serial)},
                  {"LastPoll", s.LastPoll.isValid() ? JsonString(s.LastPoll.toString(Qt::ISODate)) : "null"},
                  {"LastPollOk", s.LastPoll.isValid() ? (s.LastPollOk ? "true" : "false") : "null"},
                  {"LastPollText", JsonString(s.LastPollText)}});
    }
    return json.Response();
}

TWebResponse ReceiptsApi(TTvRROInit& S, const TPageQuery& Q) {
    const TChosen chosen = Choose(Q);
    if (!chosen.Problem.isEmpty())
        return JsonBad(chosen.Problem);
    QHash<QString, QString> names;
    int found = 0;
    TJsonRows json;
    // Writes one JSON row per receipt line, not per receipt, with StrNum counted from 1 within
    // each receipt. At most ApiReceipts receipts are included.
    for (const TReceipt& r : FindReceipts(S, Q, chosen, ApiReceipts, found, names))
        for (qsizetype i = 0; i < r.Lines.size(); ++i)
            json.Row({{"Serial", JsonString(r.Head.Serial)},
                      {"Register", JsonString(names.value(r.Head.Serial))},
                      {"Date", JsonString(r.Head.Date.toString(Qt::ISODate))},
                      {"DocNum", QByteArray::number(r.Head.DocNum)},
                      {"StrNum", QByteArray::number(i + 1)},
                      {"Text", JsonString(r.Lines[i])}});
    return json.Response();
}

// Turns the route's parameter names into the list UnknownParameter and Route check against.
QStringList Params(std::initializer_list<const char*> Names) {
    QStringList list;
    for (const char* n : Names)
        list << QString::fromLatin1(n);
    return list;
}

// Built once on first use. Paths are matched exactly, so each path needs its own entry. A Check of
// {} means only the range and parameter checks apply.
const QList<TRoute>& Routes() {
    static const QList<TRoute> routes = {
        {QStringLiteral("/"), Params({"date", "to", "register"}), {}, TodayPage},
        {QStringLiteral("/sales"), Params({"date", "to", "register", "by"}), CheckBy, SalesPage},
        {QStringLiteral("/receipts"), Params({"date", "to", "register", "find"}), CheckFind, ReceiptsPage},
        {QStringLiteral("/api/v1/sales"), Params({"date", "to", "register", "by"}), CheckBy, SalesApi},
        {QStringLiteral("/api/v1/registers"), QStringList(), {}, RegistersApi},
        {QStringLiteral("/api/v1/receipts"), Params({"date", "to", "register", "find"}), CheckFind, ReceiptsApi},
        {QStringLiteral("/exceptions"), Params({"date", "to", "register"}), {}, ExceptionsPage},
        {QStringLiteral("/audit"), Params({"date", "to", "register"}), {}, AuditPage},
        {QStringLiteral("/api/v1/payments"), Params({"date", "to", "register"}), {}, PaymentsApi},
        {QStringLiteral("/api/v1/exceptions"), Params({"date", "to", "register", "by"}), CheckExceptionsBy,
         ExceptionsApi},
        {QStringLiteral("/api/v1/audit"), Params({"date", "to", "register"}), {}, AuditApi},
    };
    return routes;
}

} // namespace

// Matches the exact path only, so a trailing slash or a query left in Path finds nothing.
const TRoute* FindRoute(const QString& Path) {
    for (const TRoute& r : Routes())
        if (r.Path == Path)
            return &r;
    return nullptr;
}

QString LoginPage(bool PasswordSet, const QString& Problem) {
    QString body = QStringLiteral("<div class=\"login\"><h1>Вход</h1>");
    if (!Problem.isEmpty())
        body += QStringLiteral("<p class=\"fail\">%1</p>").arg(E(Problem));
    // The password form appears only when a password is set; the note about the one-time link is
    // always shown.
    if (PasswordSet)
        body += QStringLiteral("<form method=\"post\" action=\"/login\"><label>Пароль<input type=\"password\" "
                               "name=\"password\" autocomplete=\"current-password\" autofocus></label>"
                               "<button type=\"submit\">Войти</button></form>");
    body += QStringLiteral("<p class=\"note\">Без пароля: откройте ссылку для входа — кнопка \"Открыть на "
                           "телефоне\" в окне программы (QR-код) или команда talvora-zevo-cli serve "
                           "--login-link. Ссылка действует один раз и 10 минут.</p></div>");
    return Layout(QStringLiteral("Вход"), QString(), body);
}

// The text is escaped and shown as the only paragraph of an error page.
QString MessagePage(const QString& Text) {
    return Layout(QStringLiteral("Ошибка"), QString(), QStringLiteral("<p class=\"fail\">%1</p>").arg(E(Text)));
}

} // namespace webpages
