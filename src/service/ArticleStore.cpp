#include "ArticleStore.h"

#include "ArticleChanges.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "Currency.h"
#include "EDatabaseError.h"
#include "ScopeGuard.h"
#include "TBlockStatement.h"
#include "TMyQuery.h"
#include "TTransactionContext.h"

#include <QVariantList>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Articles read are committed every few seconds and whenever the reading ends (TCommitGroups,
// ArticleCommitMs): a group of a few hundred articles cost more in commits than in reading.
constexpr int ReadCommitGroup = 1000000;
constexpr qint64 ReadCommitMs = ArticleCommitMs;

// A block of articles and its commit each wait for another program's rows at most LockWaitSeconds:
// a Put held back longer than a few such waits means the database keeps the storing from going on.
constexpr int StalledPutMs = 4 * LockWaitSeconds * 1000;

// Prices and stock are kept with two decimals, as the register's values were always stored.
double TwoDecimals(Currency Value) {
    return Value.Rounded(2).ToDouble();
}

// The values stored for an article, from the code on, as the table and the register copy take them.
QVariantList StoredValues(const TArticlesRec& A) {
    QString name = A.Name;
    name.replace(QLatin1Char('\''), QLatin1Char('"'));
    const auto stored = [](const QString& S) { return S.isNull() ? QStringLiteral("") : S; };
    // The register's code is unsigned 32-bit: stored as it was sent, never turned negative.
    return {static_cast<qint64>(A.Code), stored(name),
            TwoDecimals(A.Price),        TwoDecimals(A.StockQty),
            static_cast<int>(A.Dep),     static_cast<int>(A.Group),
            static_cast<int>(A.Tax),     static_cast<int>(A.PriceType),
            stored(A.Barcodes[0]),       stored(A.Barcodes[1]),
            stored(A.Barcodes[2]),       stored(A.Barcodes[3])};
}

// The statements that store a block of articles read, each into the table (by its code, or by the
// register's serial number and its code) and into the register copy, in one call to the engine.
TBlockStatement StoreStatement(TTransactionContext& Transaction, bool BySerial, const QString& Where) {
    const QStringList& columns = TRegisterCopy::Columns();
    QStringList shared{QStringLiteral("V_REGISTER TYPE OF COLUMN ARTICLES_REGISTER.SERIAL")};
    QStringList tableNames = TBlockStatement::Names(columns);
    if (BySerial) {
        shared << QStringLiteral("V_SERIAL TYPE OF COLUMN ARTICLES.SERIAL");
        tableNames.prepend(QStringLiteral("V_SERIAL"));
    }
    const QString body =
        TBlockStatement::Named(ArticleUpsertStatement(BySerial), tableNames) + QStringLiteral(";\n") +
        TBlockStatement::Named(TRegisterCopy::StoreStatement(),
                               QStringList{QStringLiteral("V_REGISTER")} + TBlockStatement::Names(columns)) +
        QLatin1Char(';');
    return TBlockStatement(Transaction, shared, TBlockStatement::Declarations(QStringLiteral("ARTICLES"), columns),
                           body, Where);
}

} // namespace

TArticleStore::TArticleStore(const TDatabaseAddress& Database, std::optional<QString> Serial, bool BySerial,
                             const QString& CopySerial, TKind Kind, std::function<void()> WhileWaiting,
                             std::function<bool()> Stopped)
    : FDatabase(Database), FSerial(std::move(Serial)), FBySerial(BySerial), FCopySerial(CopySerial), FKind(Kind),
      // A block is stored once it is full; a slow register's articles do not wait longer than
      // 50 ms for the rest of theirs. At most a few hundred wait.
      FQueue({256, static_cast<std::size_t>(TBlockStatement::MaxRows), 50,
              [] { throw EDatabaseError(QStringLiteral("Запись артикулов в базу данных остановлена после ошибки")); },
              std::move(WhileWaiting), StalledPutMs,
              [] { throw EDatabaseError(EDatabaseError::TKind::Busy, EDatabaseError::BusyText(), QString()); },
              std::move(Stopped),
              [this] {
                  const std::lock_guard<std::mutex> lock(FConnectionLock);
                  if (FConnection)
                      FConnection->CancelRunningStatements();
              }}) {}

TArticleStore::~TArticleStore() = default;

void TArticleStore::Start() {
    FQueue.Start([this] { Run(); });
}

void TArticleStore::Put(const TArticlesRec& Article) {
    Put(StoredValues(Article));
}

void TArticleStore::Put(const TArticleValues& Article) {
    Put(TRegisterCopy::Values(Article));
}

void TArticleStore::Put(QVariantList Values) {
    FQueue.Put(std::move(Values));
}

void TArticleStore::Finish(bool WholeTable) {
    FQueue.Finish(WholeTable);
}

void TArticleStore::Run() {
    const std::unique_ptr<TMyDB> connection = OpenConnection(FDatabase);
    {
        const std::lock_guard<std::mutex> lock(FConnectionLock);
        FConnection = connection.get();
    }
    const TScopeGuard forget([this] {
        const std::lock_guard<std::mutex> lock(FConnectionLock);
        FConnection = nullptr;
    });
    TMyQuery q(connection.get());
    TCommitGroups commits(q, ReadCommitGroup, ReadCommitMs);
    // A read stores into the table and the copy in one statement; a write's accepted articles go
    // into the copy alone.
    std::optional<TBlockStatement> store;
    if (FKind == TKind::Read)
        store.emplace(StoreStatement(*q.Transaction(), FBySerial,
                                     QStringLiteral(" (база данных %1)").arg(connection->Location())));
    // What the register holds is kept beside the table, to tell the changes made since.
    TRegisterCopy copy(*q.Transaction(), FCopySerial);
    QVariantList shared{TRegisterCopy::KeyOf(FCopySerial)};
    if (FBySerial)
        shared << FSerial.value_or(QString());
    FQueue.Ready();
    std::deque<QVariantList> taken;
    std::vector<QVariantList> rows;
    commits.Run([&] {
        while (FQueue.Take(taken)) {
            if (taken.empty())
                continue;
            rows.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
            taken.clear();
            commits.Begin();
            if (store) {
                store->Execute(shared, rows);
                for (const QVariantList& r : rows)
                    copy.Stored(r.value(0).toLongLong());
            } else {
                for (const QVariantList& r : rows)
                    copy.Store(r);
                copy.Flush();
            }
            commits.Stored();
        }
        // Kept without a serial number, the rows are this register's rows from now on.
        if (!FBySerial && !FCopySerial.isEmpty()) {
            commits.Begin();
            copy.MarkUnkeyed();
        }
        if (FQueue.Whole()) {
            commits.Begin();
            copy.KeepOnlyStored();
            // The table holds the register's every article again: deletions noted before are
            // overtaken by the read.
            copy.MarkKnown();
            TRegisterCopy::ForgetDeletions(*q.Transaction(), FBySerial ? FSerial : std::nullopt);
        }
        return true;
    });
}
