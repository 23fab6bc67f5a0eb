// The same statements run for many rows in one round trip to the engine: an EXECUTE BLOCK whose
// input holds the values of up to MaxRows rows and whose body runs the statements once per row.
// A long run of small rows then costs the engine's work and a call per block, not per row.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class TTransactionContext;

class TBlockStatement {
public:
    static constexpr int MaxRows = 32;

    // Shared: the declarations of the values every row shares ("S TYPE OF COLUMN ARTICLES.SERIAL");
    // Row: the declarations of one row's values, in the order Execute is given them; Body: the
    // statements run for each row (each ended by ';'), naming the values by their names with a
    // colon (":S", ":CODE"). Where, when given, ends the error's text (which database it was).
    TBlockStatement(TTransactionContext& Transaction, QStringList Shared, QStringList Row, QString Body,
                    QString Where = QString());

    // Runs the body for every row, in order, the rows in blocks. A block the engine refuses is
    // undone and run again row by row, so that the rows before the refused one are stored as if
    // each had been run on its own; then EDatabaseError is raised and the rows after it are not run.
    void Execute(const QVariantList& Shared, const std::vector<QVariantList>& Rows);

    // "INSERT INTO T (A, B) VALUES (?, ?)" with its placeholders named in turn: "(:X, :Y)".
    static QString Named(const QString& Statement, const QStringList& Names);
    // The declarations of values of the types of Table's Columns, named V_ and the column:
    // "V_CODE TYPE OF COLUMN ARTICLES.CODE".
    static QStringList Declarations(const QString& Table, const QStringList& Columns);
    // Their names: "V_CODE".
    static QStringList Names(const QStringList& Columns);

private:
    // The block sizes prepared: a run of rows is cut into the largest that fit.
    static constexpr std::array<int, 4> Sizes{MaxRows, 8, 2, 1};

    struct TPrepared {
        std::optional<QSqlQuery> Query;
        unsigned Epoch = 0;
    };

    QString Text(int Rows) const;
    QSqlQuery& Prepared(std::size_t Size);
    // Runs Count rows from First in a block of that size; false with Detail set when refused.
    bool Run(std::size_t Size, const QVariantList& Shared, const std::vector<QVariantList>& Rows, std::size_t First,
             QString& Detail);

    TTransactionContext& FTransaction;
    QStringList FShared;
    QStringList FRow;
    QString FBody;
    QString FWhere;
    std::array<TPrepared, Sizes.size()> FPrepared;
};
