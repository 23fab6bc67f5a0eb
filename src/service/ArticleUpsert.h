// The statement that stores one article, updating the row of its code (or of its register's serial
// and code) or adding one; the reading from the register and the CSV import both store with it.
// Values in order: [SERIAL,] CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE to BARCODE4.
#pragma once

#include "CancelOnStop.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TTransactionContext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

// A long run of articles stored (an import, a reading from the register) commits once its
// transaction has been open this long, and at its end: a commit costs the engine a synchronous
// write of every page it touched, so fast rows share one, while a slow run still commits as it goes.
inline constexpr qint64 ArticleCommitMs = 2000;

inline const QString& ArticleUpsertStatement(bool BySerial) {
    static const QString byCode = QStringLiteral(
        "UPDATE OR INSERT INTO Articles (CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2,"
        "BARCODE3,BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (CODE)");
    static const QString bySerialAndCode = QStringLiteral(
        "UPDATE OR INSERT INTO Articles (SERIAL, CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, "
        "BARCODE2,BARCODE3,BARCODE4) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (SERIAL, CODE)");
    return BySerial ? bySerialAndCode : byCode;
}

// One statement prepared once for each transaction it runs in and executed row after row: a run
// of many rows then costs the engine's work and little besides. A statement the engine refuses
// raises EDatabaseError and is undone on its own; the transaction goes on. Where, when given, ends
// the error's text (which database it was).
class TPreparedStatement {
public:
    TPreparedStatement(TTransactionContext& Transaction, const QString& Text, const QString& Where = QString())
        : FTransaction(Transaction), FText(Text), FWhere(Where) {}

    void Execute(const QVariantList& Values) {
        // A statement belongs to the transaction it was prepared in: after a commit it is made anew.
        if (!FQuery || FEpoch != FTransaction.Epoch()) {
            FQuery.emplace(FTransaction.Connection());
            if (!FQuery->prepare(FText)) {
                const QString detail = EngineMessage(FQuery->lastError());
                FQuery.reset();
                throw EDatabaseError(QStringLiteral("Ошибка в запросе") + FWhere, detail);
            }
            FEpoch = FTransaction.Epoch();
        }
        for (qsizetype i = 0; i < Values.size(); ++i)
            FQuery->bindValue(static_cast<int>(i), Values[i]);
        bool ok = false;
        {
            const TRunningStatement running;
            ok = FQuery->exec();
        }
        if (!ok) {
            const QString detail = EngineMessage(FQuery->lastError());
            FQuery.reset();
            throw EDatabaseError(QStringLiteral("Ошибка выполнения запроса") + FWhere, detail);
        }
    }

private:
    TTransactionContext& FTransaction;
    QString FText;
    QString FWhere;
    std::optional<QSqlQuery> FQuery;
    unsigned FEpoch = 0;
};
