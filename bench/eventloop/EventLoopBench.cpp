// How long the window's event loop is blocked at most while the window reads 10,000 articles and
// downloads a day of 2,000 documents (the receipts' printed lines, and the journal with the sales
// rebuilt from it) from the simulated register on loopback, measured by a 1 ms timer: the gap
// between two of its ticks is the time the loop could not run. Against two figures of the same
// run: the same timer on an idle window (the floor of the measurement), and the operation run
// on the window's thread, which blocks the loop for as long as it lasts. Target: under 100 ms.
#include "ArticlesPage.h"
#include "DataFolder.h"
#include "Dialogs.h"
#include "MainDatabase.h"
#include "MainForm.h"
#include "ReceiptsPage.h"
#include "RegisterSimulator.h"
#include "SalesList.h"
#include "SalesPage.h"
#include "SimJournal.h"
#include "TPagedTable.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QDate Day(2024, 3, 5);
constexpr int Articles = 10000;
constexpr int Documents = 2000;

// The longest gap between two ticks of a 1 ms timer while it runs.
class TLoopWatch {
public:
    TLoopWatch() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongest = std::max(FLongest, FSince.restart());
            ++FTicks;
        });
    }
    void Start() {
        FLongest = 0;
        FTicks = 0;
        FSince.start();
        FTimer.start();
    }
    void Stop() {
        FTimer.stop();
        // The stretch after the last tick counts too.
        FLongest = std::max(FLongest, FSince.elapsed());
    }
    qint64 Longest() const { return FLongest; }
    qint64 Ticks() const { return FTicks; }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
    qint64 FTicks = 0;
};

struct TFigure {
    qint64 LongestMs = 0;
    qint64 TotalMs = 0;
    qint64 Ticks = 0;
};

// What the window does on its own once an operation has returned (work it put off to the loop's
// next turns) is watched this long after it.
constexpr int SettleMs = 1000;

// Step started from the event loop, as a click is, with the watch running until a while after it.
TFigure Measure(TLoopWatch& Watch, const std::function<void()>& Step) {
    TFigure f;
    QElapsedTimer total;
    Watch.Start();
    total.start();
    QTimer::singleShot(0, [&] {
        Step();
        QTimer::singleShot(SettleMs, [] { QCoreApplication::exit(0); });
    });
    QCoreApplication::exec();
    Watch.Stop();
    f.TotalMs = total.elapsed() - SettleMs;
    f.LongestMs = Watch.Longest();
    f.Ticks = Watch.Ticks();
    return f;
}

void Print(const char* Name, const TFigure& Window, const TFigure& OnThread, const TFigure& Idle) {
    std::printf("%s: %lld ms in all, event loop blocked at most %lld ms (%lld ticks); on the window's thread "
                "%lld ms in all, blocked %lld ms; idle floor %lld ms\n",
                Name, static_cast<long long>(Window.TotalMs), static_cast<long long>(Window.LongestMs),
                static_cast<long long>(Window.Ticks), static_cast<long long>(OnThread.TotalMs),
                static_cast<long long>(OnThread.LongestMs), static_cast<long long>(Idle.LongestMs));
    std::printf("%s: longest block against the operation on the window's thread: ratio %.3f; longest block "
                "%lld ms (target < 100 ms)\n",
                Name,
                static_cast<double>(Window.LongestMs) / static_cast<double>(std::max<qint64>(1, OnThread.LongestMs)),
                static_cast<long long>(Window.LongestMs));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir data;
    SetDataDirOverride(data.path());
    TDialogs::SetUnattended(true);

    auto journal = std::make_shared<regsim::TSimJournal>();
    jw::TGeneratorOptions options;
    options.Seed = 5;
    options.FirstDay = Day;
    options.Receipts = Documents;
    options.ReceiptsPerShift = Documents;
    journal->Generate(options);
    regsim::TRegisterSimulator sim;
    regsim::InstallJournal(sim, journal);
    sim.WithState([](regsim::TSimState& s) {
        for (uint32_t c = 1; c <= Articles; ++c)
            s.Articles.Articles.insert(c, regsim::TSimArticle::Sample(c));
    });
    if (!sim.Start(0)) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }

    TMainForm form(QStringList{QStringLiteral("talvora-zevo")});
    if (!form.Db().Connection()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(form.Db().Error()));
        return 1;
    }
    form.UseDemoRegister(sim.Port());
    form.TabSheet5->findChild<QDateEdit*>(QStringLiteral("ChecksTimePicker"))->setDate(Day);
    form.TabSheet2->findChild<QDateEdit*>(QStringLiteral("SalesDatePicker"))->setDate(Day);
    form.resize(1366, 768);
    form.show();
    TTvRROInit& ecr = *form.FEcr;
    std::printf("register: %d articles, %lld documents of %s\n", Articles,
                static_cast<long long>(journal->Documents().size()), qPrintable(Day.toString(Qt::ISODate)));

    TLoopWatch watch;
    const auto idle = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    const auto onThread = [&](const std::function<bool()>& Operation) {
        return [&ecr, Operation] {
            if (ecr.Connect())
                Operation();
            ecr.Disconnect();
        };
    };
    struct Case {
        const char* name;
        QPushButton* button;
        std::function<void()> direct;
        // What the window does on its own thread once the operation has ended: its grids read again.
        std::function<void()> refresh;
    };
    const Case cases[] = {
        {"articles read", form.TabSheet1->findChild<QPushButton*>(QStringLiteral("Button2")),
         onThread([&] { return ecr.ReadArticles().Ok; }), [&] { form.TabSheet1->RefreshArtTable(); }},
        {"receipts download", form.TabSheet5->findChild<QPushButton*>(QStringLiteral("Button15")),
         onThread([&] { return ecr.ReadTextJournalToDB(Day, Day, true).Ok; }), [&] { form.TabSheet5->RefreshTable(); }},
        {"journal download and sales", form.TabSheet2->findChild<QPushButton*>(QStringLiteral("Button4")),
         onThread([&] {
             return ecr.ReadJournalToDB(Day, Day, true) && ecr.GenerateSales(Day, Day, ecr.CashSerialText()).List;
         }),
         [&] {
             if (form.Db().Journal())
                 form.Db().Journal()->Refresh();
         }},
    };
    for (const Case& c : cases) {
        const TFigure floor = Measure(watch, idle);
        const TFigure direct = Measure(watch, c.direct);
        sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
        const TFigure window = Measure(watch, [&] { c.button->click(); });
        sim.WaitFor([&] { return !sim.ClientConnected(); }, 5000);
        Print(c.name, window, direct, floor);
        QElapsedTimer refresh;
        refresh.start();
        c.refresh();
        std::printf("%s: the grid read again on the window's thread alone: %lld ms\n", c.name,
                    static_cast<long long>(refresh.elapsed()));
        // Whatever that read put off runs now, outside the next figures.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < SettleMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QStringList shown = TDialogs::AnsweredTexts();
        TDialogs::ClearAnswered();
        std::printf("%s: messages: %s\n", c.name, qPrintable(shown.join(QStringLiteral(" | "))));
    }
    return 0;
}
