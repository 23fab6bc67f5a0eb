// What the article tests share: a fresh embedded database with rows put in and read back, and
// articles of every kind of name the register, the database and the files must carry.
#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace arttest {

// The columns of ARTICLES after ID, in table order.
extern const QStringList Columns;

// A database file with the program's schema in a temporary folder.
class TArticleDb {
public:
    TArticleDb();
    const QString& Path() const { return FPath; }
    // Inserts a row; Values name columns of ARTICLES.
    void Insert(const QVariantMap& Values) const;
    // Runs one statement in a transaction of its own.
    void Execute(const QString& Sql) const;
    // Every row, all columns but ID in table order, ordered by SERIAL and CODE.
    QList<QVariantList> Rows() const;
    int Count() const;
    // The codes of Table ("ARTICLES_REGISTER"), in order.
    QList<int64_t> Codes(const QString& Table) const;

private:
    QTemporaryDir FDir;
    QString FPath;
};

// Names to carry unchanged (apart from the apostrophe rule): apostrophes, double quotes, ";",
// "|"-free blanks, Cyrillic letters, exactly 30 characters.
QStringList HardNames();

} // namespace arttest
