#include "ArticleStore.h"

#include "ArticleChanges.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "Currency.h"
#include "EDatabaseError.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"

#include <QVariantList>
#include <memory>
#include <utility>

namespace {

// Articles read are committed every few seconds and whenever the reading ends (TCommitGroups,
// ArticleCommitMs): a group of a few hundred articles cost more in commits than in reading.
constexpr int ReadCommitGroup = 1000000;
constexpr qint64 ReadCommitMs = ArticleCommitMs;

// Prices and stock are kept with two decimals, as the register's values were always stored.
double TwoDecimals(Currency Value) {
    return Value.Rounded(2).ToDouble();
}

// Stores the article the register answered last; Serial is the register's stored serial when the
// rows are kept by register.
// The values stored, from the code on, are returned for the register copy.
QVariantList StoreReadArticle(const TArticlesRec& A, const std::optional<QString>& Serial, TPreparedStatement& Upsert) {
    QString name = A.Name;
    name.replace(QLatin1Char('\''), QLatin1Char('"'));
    const auto stored = [](const QString& S) { return S.isNull() ? QStringLiteral("") : S; };
    QVariantList values;
    values.reserve(13);
    if (Serial)
        values << *Serial;
    // The register's code is unsigned 32-bit: stored as it was sent, never turned negative.
    values << static_cast<qint64>(A.Code) << stored(name) << TwoDecimals(A.Price) << TwoDecimals(A.StockQty)
           << static_cast<int>(A.Dep) << static_cast<int>(A.Group) << static_cast<int>(A.Tax)
           << static_cast<int>(A.PriceType) << stored(A.Barcodes[0]) << stored(A.Barcodes[1]) << stored(A.Barcodes[2])
           << stored(A.Barcodes[3]);
    Upsert.Execute(values);
    return Serial ? values.mid(1) : values;
}

} // namespace

TArticleStore::TArticleStore(const TDatabaseAddress& Database, std::optional<QString> Serial, bool BySerial,
                             const QString& CopySerial)
    : FDatabase(Database), FSerial(std::move(Serial)), FBySerial(BySerial), FCopySerial(CopySerial) {}

TArticleStore::~TArticleStore() {
    if (FThread.joinable()) {
        Stop();
        FThread.join();
    }
}

void TArticleStore::Start() {
    FThread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FReady || FError; });
    RethrowLocked();
}

void TArticleStore::Put(const TArticlesRec& Article) {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FQueue.size() < MaxWaiting || FError || FFailed; });
    RethrowLocked();
    FQueue.push_back(Article);
    if (FIdle)
        FChanged.notify_all();
}

void TArticleStore::Finish(bool WholeTable) {
    if (FThread.joinable()) {
        Stop(WholeTable);
        FThread.join();
    }
    std::lock_guard<std::mutex> guard(FLock);
    RethrowLocked();
}

void TArticleStore::Stop(bool WholeTable) {
    std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
    FWholeTable = WholeTable;
    FChanged.notify_all();
}

void TArticleStore::RethrowLocked() {
    if (FError) {
        std::exception_ptr e = FError;
        FError = nullptr; // reported once
        FFailed = true;
        std::rethrow_exception(e);
    }
    if (FFailed)
        throw EDatabaseError(QStringLiteral("Запись артикулов в базу данных остановлена после ошибки"));
}

void TArticleStore::Run() {
    try {
        const std::unique_ptr<TMyDB> connection = OpenConnection(FDatabase);
        TMyQuery q(connection.get());
        TCommitGroups commits(q, ReadCommitGroup, ReadCommitMs);
        // One prepared statement for every article of a commit group.
        TPreparedStatement upsert(*q.Transaction(), ArticleUpsertStatement(FBySerial),
                                  QStringLiteral(" (база данных %1)").arg(connection->Location()));
        // What the register holds is kept beside the table, to tell the changes made since.
        TRegisterCopy copy(*q.Transaction(), FCopySerial);
        {
            std::lock_guard<std::mutex> guard(FLock);
            FReady = true;
        }
        FChanged.notify_all();
        std::deque<TArticlesRec> taken;
        commits.Run([&] {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(FLock);
                    FIdle = true;
                    FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                    FIdle = false;
                    if (FQueue.empty() && !FWholeTable)
                        return true;
                    if (FQueue.empty())
                        break;
                    taken.swap(FQueue);
                }
                // Room again for the reading thread.
                FChanged.notify_all();
                for (; !taken.empty(); taken.pop_front()) {
                    commits.Begin();
                    copy.Store(StoreReadArticle(taken.front(), FSerial, upsert));
                    commits.Stored();
                }
            }
            commits.Begin();
            copy.KeepOnlyStored();
            return true;
        });
    } catch (...) {
        std::lock_guard<std::mutex> guard(FLock);
        FError = std::current_exception();
        FQueue.clear();
    }
    FChanged.notify_all();
}
