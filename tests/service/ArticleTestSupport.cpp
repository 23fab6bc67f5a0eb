/*
 * Gives the article tests a throw-away database file with the program's schema, plus small helpers
 * that write ARTICLES rows and read them back. The constructor creates the file inside a temporary
 * folder that lives as long as the object. Each helper opens its own connection on that path, runs
 * its statement and releases the connection when the call ends, so the helpers can be called in
 * any order once the object exists.
 */
#include "ArticleTestSupport.h"

#include "DatabaseFile.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <gtest/gtest.h>

namespace arttest {

// Rows returns each row's values in exactly this order, so index n of a row is the column
// Columns[n].
const QStringList Columns = {"SERIAL", "CODE",    "NAME",    "PRICE",    "AMOUNT",    "NUMDEP",
                             "AGROUP", "TAX",     "FLAG",    "AC0",      "OPERATION", "RESULT",
                             "LCODE",  "LAMOUNT", "BARCODE", "BARCODE2", "BARCODE3",  "BARCODE4"};

TArticleDb::TArticleDb() {
    EXPECT_TRUE(FDir.isValid());
    FPath = FDir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(FPath);
}

void TArticleDb::Insert(const QVariantMap& Values) const {
    TMyDB db(QString(), FPath, QString(), QString());
    TMyQuery q(&db);
    // QVariantMap returns keys() and values() in the same key order, so the n-th "?" is bound to
    // the value of the n-th column named.
    QStringList marks(Values.size(), QStringLiteral("?"));
    q.ExecuteSQL(QStringLiteral("insert into articles (%1) values (%2)")
                     .arg(Values.keys().join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                 Values.values());
}

void TArticleDb::Execute(const QString& Sql) const {
    TMyDB db(QString(), FPath, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(Sql);
}

QList<QVariantList> TArticleDb::Rows() const {
    TMyDB db(QString(), FPath, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(
        QStringLiteral("select %1 from articles order by serial, code").arg(Columns.join(QLatin1String(", "))));
    QList<QVariantList> rows;
    for (; !q.Eof(); q.Next()) {
        QVariantList row;
        for (const QString& c : Columns)
            row.append(q.FieldByName(c).Value());
        rows.append(row);
    }
    return rows;
}

QList<int64_t> TArticleDb::Codes(const QString& Table) const {
    TMyDB db(QString(), FPath, QString(), QString());
    TMyQuery q(&db);
    q.ExecuteSQL(QStringLiteral("select code from %1 order by code").arg(Table));
    QList<int64_t> codes;
    for (; !q.Eof(); q.Next())
        codes.append(q.FieldByName(QStringLiteral("CODE")).Value().toLongLong());
    return codes;
}

int TArticleDb::Count() const {
    // Counts by reading every row through Rows.
    return static_cast<int>(Rows().size());
}

QStringList HardNames() {
    return {QStringLiteral("Сок 'Садочок' яблочный"),
            QStringLiteral("Сыр \"Гауда\" 45%"),
            QStringLiteral("Чай; чёрный; 100 г"),
            QStringLiteral("  пробелы  по краям  "),
            QStringLiteral("Ёжик-печенье ЁЖИК ёжик, 10 кг."), // 30 characters
            QStringLiteral("Milk"),
            QStringLiteral("123")};
}

} // namespace arttest
