// Column-wide changes of the ARTICLES table and the article codes it may take.
#pragma once

#include <QString>

class QVariant;
class TServiceContext;

class TArticleColumns {
public:
    explicit TArticleColumns(TServiceContext& Context) : C(Context) {}

    // Sets Field of every row of ARTICLES (with FilterDataBySerial, of the register's rows) to
    // Value; Caption names the column to the user. The name is checked against the table and the
    // value bound. An empty value is refused with a message and changes nothing (false). Database
    // errors are raised (EDatabaseError).
    bool SetArticlesColumnValue(const QString& Field, const QVariant& Value, const QString& Caption);
    // The highest article code + 1 (with FilterDataBySerial, among the register's rows); 1 for an empty table.
    qint64 GetNextFreeCode();
    // Why an article of this code cannot be stored under Serial (null: none) in the row Id (null:
    // a new row): another row of that register holds the code. Empty when it can.
    QString ArticleCodeRefusal(qint64 Code, const QVariant& Serial, const QVariant& Id);

private:
    TServiceContext& C;
};
