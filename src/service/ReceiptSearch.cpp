#include "ReceiptSearch.h"

#include "AppError.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QStringList LineColumns = {QStringLiteral("t.SERIAL"),      QStringLiteral("t.SDATE"),
                                 QStringLiteral("t.DOCNUM"),      QStringLiteral("t.STRNUM"),
                                 QStringLiteral("t.TRANSSTRING"), QStringLiteral("t.CHECKTYPE")};

// Receipt: the table whose serial, date and number the rows are ordered by. Ordering a search by
// the receipts found (not by the lines' own columns) keeps the engine from walking every line in
// index order and looking each one up among the found receipts; it joins the few found instead.
QStringList OrderColumns(TReceiptOrder Order, const QString& Receipt) {
    if (Order == TReceiptOrder::ByDate)
        return {Receipt + QStringLiteral(".SDATE"), Receipt + QStringLiteral(".SERIAL"),
                Receipt + QStringLiteral(".DOCNUM"), QStringLiteral("t.STRNUM")};
    return {Receipt + QStringLiteral(".SERIAL"), Receipt + QStringLiteral(".SDATE"),
            Receipt + QStringLiteral(".DOCNUM"), QStringLiteral("t.STRNUM")};
}

// The date range on the rows of a table named Alias ("" for none), its values added to Values.
QStringList DateConditions(const TReceiptFilter& F, const QString& Alias, QVariantList& Values) {
    QStringList parts;
    if (!F.From.isNull()) {
        parts << Alias + QStringLiteral("SDATE >= ?");
        Values << F.From;
    }
    if (!F.To.isNull()) {
        parts << Alias + QStringLiteral("SDATE <= ?");
        Values << F.To;
    }
    return parts;
}

// A text that is one whole number that fits a receipt number; -1 otherwise.
qint64 ReceiptNumber(const QStringList& Words) {
    if (Words.size() != 1)
        return -1;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    return digits.match(Words.first()).hasMatch() ? Words.first().toLongLong() : -1;
}

// The words and number of a filter as conditions on the lines: Any finds a line of a receipt that
// may be found, All (on a group of one receipt's lines) says the receipt's text holds every word,
// Number on the group says the receipt has the number asked for ("0" when no number was asked).
struct TWordConditions {
    QStringList Any;
    QVariantList AnyValues;
    QString All;
    QVariantList AllValues;
    QString Number = QStringLiteral("0");
    QVariantList NumberValues;
};

TWordConditions WordConditions(const QStringList& Words) {
    TWordConditions c;
    QStringList all;
    for (const QString& w : Words) {
        c.Any << QStringLiteral("TRANSSTRING CONTAINING ?");
        c.AnyValues << w;
        all << QStringLiteral("MAX(IIF(TRANSSTRING CONTAINING ?, 1, 0)) = 1");
        c.AllValues << w;
    }
    c.All = QLatin1Char('(') + all.join(QLatin1String(" AND ")) + QLatin1Char(')');
    if (const qint64 number = ReceiptNumber(Words); number >= 0) {
        c.Any << QStringLiteral("DOCNUM = ?");
        c.AnyValues << number;
        c.Number = QStringLiteral("MAX(IIF(DOCNUM = ?, 1, 0))");
        c.NumberValues << number;
    }
    return c;
}

// The found lines are grouped into receipts by an expression of the number, not the column itself:
// grouped by the very columns of the receipt index, the engine would walk the whole table in that
// index's order (every line looked up through the index) instead of reading it straight through
// and sorting the few lines found.
const QString GroupedNumber = QStringLiteral("CAST(DOCNUM + 0 AS INTEGER)");
const QString FoundReceiptNumber = GroupedNumber + QStringLiteral(" AS DOCNUM");

// One printed line of the receipt named by the row Alias: the first holding a time of day, or the
// last that begins with a total's word. Looked up by the receipt index, only for the rows read.
QString LineOfReceipt(const QString& Alias, bool Total) {
    const QString condition =
        Total ? QStringLiteral("(TRIM(LEADING FROM l.TRANSSTRING) STARTING WITH 'СУМ' OR TRIM(LEADING FROM "
                               "l.TRANSSTRING) STARTING WITH 'ИТОГ' OR TRIM(LEADING FROM l.TRANSSTRING) STARTING "
                               "WITH 'ВСЬОГО' OR TRIM(LEADING FROM l.TRANSSTRING) STARTING WITH 'РАЗОМ')")
              // The plain test first: the pattern is dear, and only lines with a colon can hold a time.
              : QStringLiteral("l.TRANSSTRING CONTAINING ':' AND l.TRANSSTRING SIMILAR TO '%[0-9][0-9]:[0-9][0-9]%'");
    return QStringLiteral("(SELECT FIRST 1 l.TRANSSTRING FROM JOURNALTEXT l WHERE l.SERIAL = %1.SERIAL AND l.SDATE = "
                          "%1.SDATE AND l.DOCNUM = %1.DOCNUM AND l.STRNUM > 0 AND %2 ORDER BY l.STRNUM%3) AS %4")
        .arg(Alias, condition, Total ? QStringLiteral(" DESC") : QString(),
             Total ? QStringLiteral("TOTALLINE") : QStringLiteral("TIMELINE"));
}

} // namespace

QStringList TReceiptFilter::Words() const {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return Text.split(blanks, Qt::SkipEmptyParts);
}

qint64 TReceiptFilter::Number() const {
    return ReceiptNumber(Words());
}

QString TReceiptFilter::Problem() const {
    for (const QString& w : Words())
        if (w.size() > ReceiptLineLength)
            return QStringLiteral(
                       "Слово для поиска длиннее строки чека (%1 символов, а строка чека вмещает не более %2): "
                       "такого слова нет ни в одном чеке. Сократите его.")
                .arg(w.size())
                .arg(ReceiptLineLength);
    return QString();
}

TPagedSelect ReceiptLinesSelect(const TReceiptFilter& Filter, TReceiptOrder Order) {
    // The engine would refuse a word longer than the column with its own words.
    if (const QString why = Filter.Problem(); !why.isEmpty())
        throw TAppError(why);
    TPagedSelect s;
    s.Columns = LineColumns.join(QLatin1String(", "));
    const QStringList words = Filter.Words();
    s.Order = OrderColumns(Order, words.isEmpty() ? QStringLiteral("t") : QStringLiteral("d"));
    if (words.isEmpty()) {
        s.From = QStringLiteral("JOURNALTEXT t");
        s.Where = DateConditions(Filter, QStringLiteral("t."), s.Values).join(QLatin1String(" AND "));
        return s;
    }
    // The receipts found are grouped out of one pass over the lines (every word somewhere in the
    // receipt, or the receipt's number), then all their lines are joined in.
    const TWordConditions c = WordConditions(words);
    QStringList any = c.Any;
    const QVariantList anyValues = c.AnyValues;
    QVariantList allValues = c.AllValues;
    QString having = c.All;
    if (!c.NumberValues.isEmpty()) {
        having += QStringLiteral(" OR ") + c.Number + QStringLiteral(" = 1");
        allValues += c.NumberValues;
    }
    QStringList where = DateConditions(Filter, QString(), s.Values);
    where << QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
    s.Values += anyValues;
    s.Values += allValues;
    // The found receipts lead the join (a left join keeps the engine to that order), so their lines
    // are looked up by the receipt index instead of the whole table being read a second time; every
    // found receipt has lines, so nothing is added by the left join.
    s.From = QString(QStringLiteral("(SELECT SERIAL, SDATE, ") + FoundReceiptNumber +
                     QStringLiteral(" FROM JOURNALTEXT WHERE %1 GROUP BY SERIAL, SDATE, ") + GroupedNumber +
                     QStringLiteral(" HAVING %2) d LEFT JOIN JOURNALTEXT t ON t.SERIAL = d.SERIAL AND t.SDATE = "
                                    "d.SDATE AND t.DOCNUM = d.DOCNUM"))
                 .arg(where.join(QLatin1String(" AND ")), having);
    return s;
}

TPagedSelect ReceiptListSelect(const TReceiptFilter& Filter, TReceiptOrder Order) {
    if (const QString why = Filter.Problem(); !why.isEmpty())
        throw TAppError(why);
    TPagedSelect s;
    const QStringList words = Filter.Words();
    const QString lines =
        LineOfReceipt(QStringLiteral("r"), false) + QStringLiteral(", ") + LineOfReceipt(QStringLiteral("r"), true);
    if (words.isEmpty()) {
        // The header rows name the receipts, read in the order of the receipt index.
        s.Columns = QStringLiteral("r.SERIAL, r.SDATE, r.DOCNUM, r.CHECKTYPE, ") + lines;
        if (!Filter.IsEmpty())
            s.Columns += QStringLiteral(", COUNT(*) OVER () AS FOUND");
        s.From = QStringLiteral("JOURNALTEXT r");
        QStringList where = DateConditions(Filter, QStringLiteral("r."), s.Values);
        where.prepend(QStringLiteral("r.STRNUM = 0"));
        s.Where = where.join(QLatin1String(" AND "));
        s.Order = OrderColumns(Order, QStringLiteral("r"));
        s.Order.last() = QStringLiteral("r.STRNUM");
        return s;
    }
    // One pass over the lines groups the receipts found; the count of them and of those found by
    // their number come with every row, so nothing is read twice.
    const TWordConditions c = WordConditions(words);
    s.Columns = QStringLiteral("r.SERIAL, r.SDATE, r.DOCNUM, r.CHECKTYPE, r.BYNUMBER, r.BYTEXT, COUNT(*) OVER () AS "
                               "FOUND, SUM(r.BYNUMBER) OVER () AS NUMBERHITS, ") +
                lines;
    QStringList where = DateConditions(Filter, QString(), s.Values);
    where << QLatin1Char('(') + c.Any.join(QLatin1String(" OR ")) + QLatin1Char(')');
    QString having = c.All;
    if (!c.NumberValues.isEmpty())
        having += QStringLiteral(" OR ") + c.Number + QStringLiteral(" = 1");
    // The marks in the order they stand: the grouped columns, the conditions on the lines, the
    // conditions on the receipts.
    QVariantList values = c.NumberValues + c.AllValues;
    values += s.Values;
    values += c.AnyValues + c.AllValues + c.NumberValues;
    s.Values = values;
    s.From = QString(QStringLiteral("(SELECT SERIAL, SDATE, ") + FoundReceiptNumber +
                     QStringLiteral(", MAX(CHECKTYPE) AS CHECKTYPE, %1 AS BYNUMBER, IIF(%2, 1, 0) AS BYTEXT FROM "
                                    "JOURNALTEXT WHERE %3 GROUP BY SERIAL, SDATE, ") +
                     GroupedNumber + QStringLiteral(" HAVING %4) r"))
                 .arg(c.Number, c.All, where.join(QLatin1String(" AND ")), having);
    QStringList order = OrderColumns(Order, QStringLiteral("r"));
    order.removeLast(); // the lines' number: one row per receipt here
    order.prepend(QStringLiteral("r.BYNUMBER DESC"));
    s.Order = order;
    return s;
}

TPagedSelect ReceiptNumberSelect(const TReceiptFilter& Filter, TReceiptOrder Order) {
    const qint64 number = Filter.Number();
    if (number < 0)
        throw TAppError(QStringLiteral("Номер чека не задан"));
    TPagedSelect s;
    s.Columns = QStringLiteral("r.SERIAL, r.SDATE, r.DOCNUM, r.CHECKTYPE, 1 AS BYNUMBER, 0 AS BYTEXT, COUNT(*) OVER () "
                               "AS FOUND, COUNT(*) OVER () AS NUMBERHITS, ") +
                LineOfReceipt(QStringLiteral("r"), false) + QStringLiteral(", ") +
                LineOfReceipt(QStringLiteral("r"), true);
    s.From = QStringLiteral("JOURNALTEXT r");
    s.Values << number;
    QStringList where = {QStringLiteral("r.DOCNUM = ?"), QStringLiteral("r.STRNUM = 0")};
    where += DateConditions(Filter, QStringLiteral("r."), s.Values);
    s.Where = where.join(QLatin1String(" AND "));
    s.Order = OrderColumns(Order, QStringLiteral("r"));
    s.Order.last() = QStringLiteral("r.STRNUM");
    return s;
}

QString ReceiptTimeOf(const QString& Line) {
    static const QRegularExpression time(QStringLiteral("(?<!\\d)([01]\\d|2[0-3]):[0-5]\\d(:[0-5]\\d)?(?!\\d)"));
    const QRegularExpressionMatch m = time.match(Line);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString ReceiptTotalOf(const QString& Line) {
    static const QRegularExpression total(
        QStringLiteral("^\\s*(СУМА|СУММА|ИТОГО?|ВСЬОГО|РАЗОМ)\\b\\D*?(-?\\d+[.,]\\d{2})\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = total.match(Line);
    return m.hasMatch() ? m.captured(2).replace(u',', u'.') : QString();
}

QStringList ReceiptText(TMyDB& DB, const QString& Serial, const QDate& Date, int DocNum) {
    QSqlDatabase db = DB.DBObject();
    const bool own = db.transaction();
    QStringList lines;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok =
        q.prepare(QStringLiteral("SELECT TRANSSTRING FROM JOURNALTEXT WHERE SERIAL = ? AND SDATE = ? AND DOCNUM = ?"
                                 " AND STRNUM > 0 ORDER BY STRNUM"));
    if (ok) {
        q.addBindValue(Serial);
        q.addBindValue(Date);
        q.addBindValue(DocNum);
        ok = q.exec();
    }
    if (!ok) {
        const QString detail = EngineMessage(q.lastError());
        q.finish();
        if (own)
            db.rollback();
        throw EDatabaseError(QStringLiteral("Ошибка чтения строк чека (база данных %1)").arg(DB.Location()), detail);
    }
    while (q.next())
        lines << q.value(0).toString();
    q.finish();
    if (own)
        db.commit();
    return lines;
}

QString SelectText(const TPagedSelect& Select) {
    QString text = QStringLiteral("SELECT %1 FROM %2").arg(Select.Columns, Select.From);
    if (!Select.Where.trimmed().isEmpty())
        text += QStringLiteral(" WHERE ") + Select.Where;
    if (!Select.Order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + Select.Order.join(QLatin1String(", "));
    return text;
}

QString EnsureReceiptIndexes(TMyDB& DB) {
    static const QList<QPair<QString, QString>> indexes = {
        {QStringLiteral("IX_JOURNALTEXT_ORDER"),
         QStringLiteral("INDEX %1 ON JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM)")},
        {QStringLiteral("IX_JOURNALTEXT_DATE"),
         QStringLiteral("INDEX %1 ON JOURNALTEXT (SDATE, SERIAL, DOCNUM, STRNUM)")},
        {QStringLiteral("IX_JOURNALTEXT_DOCNUM"), QStringLiteral("INDEX %1 ON JOURNALTEXT (DOCNUM, STRNUM)")},
        {QStringLiteral("IX_JOURNAL_ID_DESC"), QStringLiteral("DESCENDING INDEX %1 ON JOURNAL (ID)")},
    };
    QSqlDatabase db = DB.DBObject();
    for (const auto& [name, on] : indexes) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            return EngineMessage(q.lastError());
        const bool present = q.value(0).toInt() > 0;
        q.finish();
        if (present)
            continue;
        db.transaction();
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE ") + on.arg(name))) {
            QString error = EngineMessage(create.lastError());
            create.finish();
            db.rollback();
            return error;
        }
        create.finish();
        if (!db.commit())
            return EngineMessage(db.lastError());
    }
    return QString();
}
