/*
 * Builds and runs one EXECUTE BLOCK per group of rows: the per-row statements become a local
 * procedure, called once per row, and each row's values arrive as numbered inputs of the block.
 * Execute cuts the rows into the prepared sizes. Prepared keeps one statement per size and
 * prepares it again once the transaction's epoch has moved on. Run binds the shared values, then
 * each row's values, in the order Text declares them. A refused block is run again row by row to
 * find the row that was refused.
 */
#include "TBlockStatement.h"

#include "CancelOnStop.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TTransactionContext.h"

#include <QSqlError>
#include <utility>

namespace {

// The name a declaration gives ("CODE TYPE OF COLUMN ARTICLES.CODE" names CODE).
QString NameOf(const QString& Declaration) {
    return Declaration.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

// The rest of the declaration after its name, which is the type each row's numbered input is
// declared with.
QString TypeOf(const QString& Declaration) {
    return Declaration.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
}

} // namespace

TBlockStatement::TBlockStatement(TTransactionContext& Transaction, QStringList Shared, QStringList Row, QString Body,
                                 QString Where)
    : FTransaction(Transaction), FShared(std::move(Shared)), FRow(std::move(Row)), FBody(std::move(Body)),
      FWhere(std::move(Where)) {}

// Placeholders past the last name stay "?", and names left over go unused.
QString TBlockStatement::Named(const QString& Statement, const QStringList& Names) {
    QString out;
    out.reserve(Statement.size() + Names.size() * 8);
    qsizetype next = 0;
    for (const QChar c : Statement) {
        if (c == QLatin1Char('?') && next < Names.size())
            out += QLatin1Char(':') + Names[next++];
        else
            out += c;
    }
    return out;
}

QStringList TBlockStatement::Declarations(const QString& Table, const QStringList& Columns) {
    QStringList out;
    for (const QString& c : Columns)
        out << QStringLiteral("V_%1 TYPE OF COLUMN %2.%1").arg(c, Table);
    return out;
}

QStringList TBlockStatement::Names(const QStringList& Columns) {
    QStringList out;
    for (const QString& c : Columns)
        out << QStringLiteral("V_") + c;
    return out;
}

// EXECUTE BLOCK (S <type> = ?, R0_0 <type> = ?, ..., R1_0 <type> = ?, ...) AS
//   DECLARE PROCEDURE ROW_ (S <type>, CODE <type>, ...) AS BEGIN <body> END
// BEGIN EXECUTE PROCEDURE ROW_(:S, :R0_0, ...); EXECUTE PROCEDURE ROW_(:S, :R1_0, ...); END
// The routine sees only its own parameters, so the shared values are handed to it too.
QString TBlockStatement::Text(int Rows) const {
    // With one shared declaration S, two row declarations and Rows = 2, the inputs are S, R0_0,
    // R0_1, R1_0, R1_1: the shared values first, then row by row, which is the order Run binds
    // them in.
    QStringList input;
    QStringList routine;
    QStringList sharedNames;
    for (const QString& d : FShared) {
        input << d + QStringLiteral(" = ?");
        routine << d;
        sharedNames << QLatin1Char(':') + NameOf(d);
    }
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < FRow.size(); ++c)
            input << QStringLiteral("R%1_%2 %3 = ?").arg(r).arg(c).arg(TypeOf(FRow[c]));
    // The routine takes the row declarations whole, so the body names a row's values by their own
    // names.
    routine << FRow;
    QString text = QStringLiteral("EXECUTE BLOCK (") + input.join(QStringLiteral(", ")) +
                   QStringLiteral(") AS\nDECLARE PROCEDURE ROW_ (") + routine.join(QStringLiteral(", ")) +
                   QStringLiteral(") AS\nBEGIN\n") + FBody + QStringLiteral("\nEND\nBEGIN\n");
    for (int r = 0; r < Rows; ++r) {
        QStringList args = sharedNames;
        for (int c = 0; c < FRow.size(); ++c)
            args << QStringLiteral(":R%1_%2").arg(r).arg(c);
        text += QStringLiteral("EXECUTE PROCEDURE ROW_(") + args.join(QStringLiteral(", ")) + QStringLiteral(");\n");
    }
    return text + QStringLiteral("END");
}

QSqlQuery& TBlockStatement::Prepared(std::size_t Size) {
    TPrepared& p = FPrepared[Size];
    // A statement belongs to the transaction it was prepared in: after a commit it is made anew.
    if (!p.Query || p.Epoch != FTransaction.Epoch()) {
        p.Query.emplace(FTransaction.Connection());
        // Size is an index into Sizes, so each of the four block sizes has a text and a statement
        // of its own.
        if (!p.Query->prepare(Text(Sizes[Size]))) {
            const QString detail = EngineMessage(p.Query->lastError());
            // The failed statement is dropped, so the next call prepares it again instead of
            // reusing it.
            p.Query.reset();
            throw EDatabaseError(QStringLiteral("Ошибка в запросе") + FWhere, detail);
        }
        p.Epoch = FTransaction.Epoch();
    }
    return *p.Query;
}

// Binds positions from 0 in Text's order; a row shorter than FRow gets null for its missing
// values, since QList::value yields a default QVariant.
bool TBlockStatement::Run(std::size_t Size, const QVariantList& Shared, const std::vector<QVariantList>& Rows,
                          std::size_t First, QString& Detail) {
    QSqlQuery& q = Prepared(Size);
    int i = 0;
    for (const QVariant& v : Shared)
        q.bindValue(i++, v);
    for (int r = 0; r < Sizes[Size]; ++r) {
        const QVariantList& row = Rows[First + static_cast<std::size_t>(r)];
        for (int c = 0; c < FRow.size(); ++c)
            q.bindValue(i++, row.value(c));
    }
    bool ok = false;
    {
        const TRunningStatement running;
        ok = q.exec();
    }
    if (ok)
        return true;
    Detail = EngineMessage(q.lastError());
    // A refused statement is discarded, so the next run of this size prepares it anew.
    FPrepared[Size].Query.reset();
    return false;
}

// The transaction is started when needed but never committed here; ending it is left to its owner.
void TBlockStatement::Execute(const QVariantList& Shared, const std::vector<QVariantList>& Rows) {
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    std::size_t done = 0;
    while (done < Rows.size()) {
        const std::size_t left = Rows.size() - done;
        std::size_t size = 0;
        // Picks the largest size not above the rows left, and one is always found because the last
        // size is 1: 45 rows run as blocks of 32, 8, 2, 2 and 1.
        while (static_cast<std::size_t>(Sizes[size]) > left)
            ++size;
        QString detail;
        if (Run(size, Shared, Rows, done, detail)) {
            done += static_cast<std::size_t>(Sizes[size]);
            continue;
        }
        // The refused block left nothing behind: its rows one by one find the row refused.
        const std::size_t one = Sizes.size() - 1;
        // A refused one-row block already names its row; a larger one is replayed one row at a
        // time from its first row until a row is refused.
        bool refused = size == one;
        for (const std::size_t end = done + static_cast<std::size_t>(Sizes[size]); !refused && done < end; ++done)
            refused = !Run(one, Shared, Rows, done, detail);
        // Every row passed on its own, so all of the block's rows are done and the loop goes on
        // with the next rows.
        if (!refused)
            continue;
        throw EDatabaseError(QStringLiteral("Ошибка выполнения запроса") + FWhere, detail);
    }
}
