// How long writing articles takes to give up when the register falls silent (at a command or at
// the close of its set), answers noise or drops the line part-way, as a ratio to one answer timeout of the register
// class measured in the same run (a single command to a silent register). A write that ends at the first silent answer
// stays near 1 whatever the table's size; one that waited for every remaining article would grow
// with it. Usage: bench_silentregister [articles] [answered] [timeout ms].
#include "BareUpsert.h"
#include "EcrErrors.h"
#include "Notifier.h"
#include "RegisterSimulator.h"
#include "ServiceInsides.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Fills ARTICLES with codes 1..Count.
void FillArticles(const QString& Path, int Count) {
    BareUpsertSeconds(Path, QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, PRICE, TAX) VALUES (?, ?, 1.5, 1)"),
                      Count, [](int i) {
                          return QVariantList{i, QStringLiteral("Товар %1").arg(i)};
                      });
}

double Seconds(const std::function<void()>& Body) {
    QElapsedTimer t;
    t.start();
    Body();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int articles = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int answered = argc > 2 ? std::atoi(argv[2]) : 100;
    const uint32_t timeout = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 5000;
    QTemporaryDir dir;
    const QString path = FreshDatabaseFile(dir, QStringLiteral("silent.fdb"));
    FillArticles(path, articles);

    regsim::TRegisterSimulator sim;
    if (!sim.Start())
        return 1;
    TSilentNotifier notes;
    TTvRROInit service(notes);
    service.SetIPAdress(QStringLiteral("127.0.0.1"));
    service.SetPort(QString::number(sim.Port()));
    service.SetDBName(path);
    TServiceInsides::Ecr(service).SetWaitTimeout(timeout);

    // The baseline: one command the register leaves unanswered.
    if (!service.Connect())
        return 1;
    sim.AddFault(regsim::TSimFault::Silence().ForCommand(80));
    const double one = Seconds([&] { TServiceInsides::Ecr(service).Sound(100, 100); });
    service.Disconnect();

    struct TCase {
        const char* Name;
        QList<regsim::TSimFault> Faults;
    };
    const QList<TCase> cases = {
        {"silent",
         {regsim::TSimFault().ForCommand(107, "P\t").Times(answered),
          regsim::TSimFault::Silence().ForCommand(107, "P\t").Times(-1)}},
        {"close silent",
         {regsim::TSimFault().ForCop(regsim::SimCloseSet).Times(answered),
          regsim::TSimFault::Silence().ForCop(regsim::SimCloseSet).Times(-1)}},
        {"noise",
         {regsim::TSimFault().ForCommand(107, "P\t").Times(answered),
          regsim::TSimFault::WithAnswer({0, QByteArray::fromHex("FD5D6EA4A4F8B7B72109A0")})
              .ForCommand(107, "P\t")
              .Times(-1)}},
        {"line dropped",
         {regsim::TSimFault().ForCommand(107, "P\t").Times(answered),
          regsim::TSimFault::CutAndClose(3).ForCommand(107, "P\t")}},
    };
    std::printf("articles: %d, answered before the fault: %d, answer timeout: %u ms\n", articles, answered, timeout);
    std::printf("baseline, one unanswered command: %.3f s\n", one);
    for (const TCase& c : cases) {
        sim.ClearFaults();
        if (!service.Connect())
            return 1;
        for (const regsim::TSimFault& f : c.Faults)
            sim.AddFault(f);
        TArticleWriteResult written;
        const double all = Seconds([&] { written = service.WriteArticles(false); });
        const bool ok = written.Ok;
        // The articles answered before the fault take their own share; the rest is the giving up.
        const TArticleWriteSummary& w = written.Summary;
        service.Disconnect();
        std::printf("%-13s write of %d gave up after %lld written in %.3f s, ratio to one timeout %.2f%s\n", c.Name,
                    articles, static_cast<long long>(w.Written), all, all / one,
                    ok || !w.Stopped ? " (did not stop!)" : "");
    }
    return 0;
}
