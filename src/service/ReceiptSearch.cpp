#include "ReceiptSearch.h"

#include "AppError.h"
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

} // namespace

QStringList TReceiptFilter::Words() const {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return Text.split(blanks, Qt::SkipEmptyParts);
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
    const qint64 number = ReceiptNumber(words);
    QStringList any, all;
    QVariantList anyValues, allValues;
    for (const QString& w : words) {
        any << QStringLiteral("TRANSSTRING CONTAINING ?");
        anyValues << w;
        all << QStringLiteral("MAX(IIF(TRANSSTRING CONTAINING ?, 1, 0)) = 1");
        allValues << w;
    }
    QString having = QLatin1Char('(') + all.join(QLatin1String(" AND ")) + QLatin1Char(')');
    if (number >= 0) {
        any << QStringLiteral("DOCNUM = ?");
        anyValues << number;
        having += QStringLiteral(" OR MAX(IIF(DOCNUM = ?, 1, 0)) = 1");
        allValues << number;
    }
    QStringList where = DateConditions(Filter, QString(), s.Values);
    where << QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
    s.Values += anyValues;
    s.Values += allValues;
    // The found receipts lead the join (a left join keeps the engine to that order), so their lines
    // are looked up by the receipt index instead of the whole table being read a second time; every
    // found receipt has lines, so nothing is added by the left join.
    s.From = QStringLiteral("(SELECT SERIAL, SDATE, DOCNUM FROM JOURNALTEXT WHERE %1"
                            " GROUP BY SERIAL, SDATE, DOCNUM HAVING %2) d LEFT JOIN JOURNALTEXT t"
                            " ON t.SERIAL = d.SERIAL AND t.SDATE = d.SDATE AND t.DOCNUM = d.DOCNUM")
                 .arg(where.join(QLatin1String(" AND ")), having);
    return s;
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
        {QStringLiteral("IX_JOURNALTEXT_ORDER"), QStringLiteral("JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM)")},
        {QStringLiteral("IX_JOURNALTEXT_DATE"), QStringLiteral("JOURNALTEXT (SDATE, SERIAL, DOCNUM, STRNUM)")},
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
        if (!create.exec(QStringLiteral("CREATE INDEX %1 ON %2").arg(name, on))) {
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
