#include "ArticleList.h"

#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyField.h"
#include "TTransactionContext.h"

#include <QSqlError>

namespace {

// The columns of a row of the list, in the order they are selected.
const QString Fields = QStringLiteral("CODE, NAME, PRICE, BARCODE, BARCODE2, BARCODE3, BARCODE4");

EDatabaseError ReadFailed(const QSqlQuery& Q) {
    return EDatabaseError(QStringLiteral("Не удалось прочитать таблицу ARTICLES"), EngineMessage(Q.lastError()));
}

} // namespace

TArticleListRows::TArticleListRows(const TDatabaseAddress& Database, const std::optional<QString>& Serial)
    : FDB(OpenConnection(Database)), FTransaction(std::make_unique<TTransactionContext>(FDB.get(), false)) {
    FTransaction->StartTransaction();
    FQuery = QSqlQuery(FTransaction->Connection());
    FQuery.setForwardOnly(true);
    const QString select = QStringLiteral("SELECT %1 FROM ARTICLES").arg(Fields) +
                           (Serial ? QStringLiteral(" WHERE SERIAL = ?") : QString());
    const auto run = [&](const QString& Text) {
        if (!FQuery.prepare(Text))
            return false;
        if (Serial)
            FQuery.addBindValue(*Serial);
        return FQuery.exec();
    };
    // Walking the index on CODE keeps the engine from sorting the whole table in memory first;
    // a file without that index is read with the engine's own plan.
    if (!run(select + QStringLiteral(" PLAN (ARTICLES ORDER IX_ARTICLES_CODE) ORDER BY CODE")) &&
        !run(select + QStringLiteral(" ORDER BY CODE")))
        throw ReadFailed(FQuery);
    Fetch();
}

// Nothing was changed, so the read ends without a commit.
TArticleListRows::~TArticleListRows() = default;

void TArticleListRows::Fetch() {
    FHasRow = FQuery.next();
    if (!FHasRow && FQuery.lastError().isValid())
        throw ReadFailed(FQuery);
}

bool TArticleListRows::Next(TArticleListRow& Row) {
    if (!FHasRow)
        return false;
    const auto text = [&](int Index) { return TMyField::TextOf(FQuery.value(Index)); };
    Row.Code = text(0);
    Row.Name = text(1);
    Row.Price = text(2);
    Row.Barcodes = {text(3), text(4), text(5), text(6)};
    Fetch();
    return true;
}
