// The rows of the printed article list: code, name, price and barcodes of each article of the
// table in code order, read one at a time from the engine and none of them kept, so that a list
// of any length is printed in the same small memory.
#pragma once

#include "OperationResult.h"
#include "TMyDB.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TTransactionContext;

struct TArticleListRow {
    QString Code;
    QString Name;
    QString Price;
    // BARCODE to BARCODE4 as they are stored.
    QStringList Barcodes;
};

class TArticleListRows {
public:
    // Reads over a connection and in a transaction of its own; with Serial, only the rows of that
    // register (SERIAL = Serial). Raises EDatabaseError when the table cannot be read.
    TArticleListRows(const TDatabaseAddress& Database, const std::optional<QString>& Serial);
    ~TArticleListRows();
    TArticleListRows(const TArticleListRows&) = delete;
    TArticleListRows& operator=(const TArticleListRows&) = delete;

    // No row to come.
    bool AtEnd() const { return !FHasRow; }
    // The next row into Row; false after the last. Raises EDatabaseError when the read breaks off.
    bool Next(TArticleListRow& Row);

private:
    // Moves the statement to the row Next gives next.
    void Fetch();

    // The statement goes before its transaction, and the transaction before its connection.
    std::unique_ptr<TMyDB> FDB;
    std::unique_ptr<TTransactionContext> FTransaction;
    QSqlQuery FQuery;
    bool FHasRow = false;
};

// The printed article list of the table the article operations work on.
struct TArticleListResult : TOperationResult {
    // The rows, when Ok.
    std::unique_ptr<TArticleListRows> Rows;
};
