// A price change in a large table, the way a shop makes it: 100 of 10,000 articles changed after
// the register's table was read. The preview of the changes and their write against the register
// simulator on loopback, beside the full write of the same table: the changed write must send 100
// article commands, not 10,000 (checked here; the run fails otherwise), and the ratio of its time
// to the full write's is printed. Usage: bench_changes [articles] [changed]
#include "ArticleChanges.h"
#include "BareUpsert.h"
#include "Notifier.h"
#include "RegisterSimulator.h"
#include "SimPacket.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class TQuietNotifier : public INotifier {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool Confirm(const QString&) override { return true; }
    void Status(const QString&, int) override {}
};

void Require(bool Ok, const char* What) {
    if (!Ok) {
        std::fprintf(stderr, "failed: %s\n", What);
        std::exit(1);
    }
}

// Article commands (107) the simulator received since its log was cleared.
int ArticleCommands(const regsim::TRegisterSimulator& Sim) {
    int n = 0;
    for (const QByteArray& raw : Sim.Requests())
        n += raw.mid(regsim::SimHeaderSize).startsWith("107\t") ? 1 : 0;
    return n;
}

void Execute(const QString& Db, const QString& Sql) {
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        c.setDatabaseName(Db);
        c.setUserName(QStringLiteral("SYSDBA"));
        Require(c.open(), "open the database");
        QSqlQuery q(c);
        Require(q.exec(Sql), "change the table");
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

template <typename F> double Ms(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int articles = args.size() > 0 ? args[0].toInt() : 10000;
    const int changed = args.size() > 1 ? args[1].toInt() : 100;
    QTemporaryDir dir;
    regsim::TRegisterSimulator sim;
    Require(sim.Start(), "start the simulator");
    sim.WithState([&](regsim::TSimState& s) {
        for (int code = 1; code <= articles; ++code)
            s.Articles.Articles.insert(static_cast<uint32_t>(code),
                                       regsim::TSimArticle::Sample(static_cast<uint32_t>(code)));
    });
    TQuietNotifier notes;
    TTvRROInit service(notes);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(QString::number(sim.Port()));
    const QString db = FreshDatabaseFile(dir, QStringLiteral("changes.fdb"));
    service.SetDBName(db);
    Require(service.Connect() && service.ReadArticles(), "read the register's table");
    service.Disconnect();
    // Every (articles / changed)-th article gets a new price.
    Execute(db, QStringLiteral("UPDATE ARTICLES SET PRICE = PRICE + 1 WHERE MOD(CODE, %1) = 0")
                    .arg(std::max(1, articles / changed)));

    // The preview as the window makes it: the best of three, the first one opening the database.
    TArticleChanges changes;
    double previewMs = 0;
    for (int i = 0; i < 3; ++i) {
        const double ms = Ms([&] { changes = service.ArticleChanges(); });
        std::fprintf(stderr, "preview %d: %.1f ms\n", i + 1, ms);
        previewMs = i == 0 ? ms : std::min(previewMs, ms);
    }
    Require(changes.Changed == changed && changes.New == 0 && changes.Deleted == 0, "the preview's counts");
    const double linesMs = Ms([&] { Require(changes.Lines().size() > changed, "the preview's lines"); });

    Require(service.Connect(), "connect");
    sim.ClearLog();
    bool ok = false;
    const double changedMs = Ms([&] { ok = service.WriteChangedArticles(changes).Ok; });
    Require(ok, "the write of the changes");
    const int changedCommands = ArticleCommands(sim);
    Require(changedCommands == changed, "the write of the changes sends one command per changed article");
    Require(service.ArticleChanges().Empty(), "nothing left to send");

    sim.ClearLog();
    const double fullMs = Ms([&] { ok = service.WriteArticles(false).Ok; });
    Require(ok, "the full write");
    const int fullCommands = ArticleCommands(sim);
    Require(fullCommands == articles, "the full write sends every article");
    service.Disconnect();

    std::printf("%d of %d articles changed, written to the register simulator on loopback:\n", changed, articles);
    std::printf("  preview of the changes:   %8.1f ms (lines %.1f ms)\n", previewMs, linesMs);
    std::printf("  write of the changes:     %8.1f ms, %d article commands\n", changedMs, changedCommands);
    std::printf("  full write:               %8.1f ms, %d article commands\n", fullMs, fullCommands);
    std::printf("  changes / full write time ratio: %.3f; preview + changes / full: %.3f\n",
                changedMs / std::max(0.001, fullMs), (previewMs + changedMs) / std::max(0.001, fullMs));
    return 0;
}
