// The rows of ARTICLES read one at a time from the engine and none of them kept, so that an
// export of any size runs in the same small memory. Reads in a transaction of its own, started
// here and ended with the object, so that the count and the rows agree.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

class TTransactionContext;

class TArticleRowStream {
public:
    // Every column in table order; with Serial, only the rows of that register (SERIAL = Serial).
    // Raises EDatabaseError.
    TArticleRowStream(TTransactionContext& Transaction, const std::optional<QString>& Serial);
    ~TArticleRowStream();
    TArticleRowStream(const TArticleRowStream&) = delete;
    TArticleRowStream& operator=(const TArticleRowStream&) = delete;

    // How many rows Next will bring.
    int64_t Count() const { return FCount; }
    int ColumnCount() const;
    QString ColumnName(int Index) const;
    // -1 for a name that is no column.
    int IndexOf(const QString& Name) const;
    // Moves to the next row; false after the last one.
    bool Next();
    QVariant Value(int Index) const { return FQuery.value(Index); }

private:
    TTransactionContext& FTransaction;
    QSqlQuery FQuery;
    int64_t FCount = 0;
};
