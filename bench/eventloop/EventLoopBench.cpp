// How long the window's event loop is blocked at most while the window reads 10,000 articles and
// downloads a day of 2,000 documents (the receipts' printed lines, and the journal with the sales
// rebuilt from it) from the simulated register on loopback, measured by a 1 ms timer: the gap
// between two of its ticks is the time the loop could not run. Against two figures of the same
// run: the same timer on an idle window (the floor of the measurement), and the operation run
// on the window's thread, which blocks the loop for as long as it lasts. Target: under 100 ms.
#include "ArticleChanges.h"
#include "ArticlesPage.h"
#include "DataFolder.h"
#include "DataSetModel.h"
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

#include <QAbstractItemView>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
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
    auto* articlesPage = form.findChild<TArticlesPage*>(QStringLiteral("TabSheet1"));
    auto* salesPage = form.findChild<TSalesPage*>(QStringLiteral("TabSheet2"));
    auto* receiptsPage = form.findChild<TReceiptsPage*>(QStringLiteral("TabSheet5"));
    receiptsPage->findChild<QDateEdit*>(QStringLiteral("ChecksTimePicker"))->setDate(Day);
    salesPage->findChild<QDateEdit*>(QStringLiteral("SalesDatePicker"))->setDate(Day);
    form.resize(1366, 768);
    form.show();
    TTvRROInit& ecr = *form.Service();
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
        {"articles read", articlesPage->findChild<QPushButton*>(QStringLiteral("Button2")),
         onThread([&] { return ecr.ReadArticles().Ok; }), [&] { articlesPage->RefreshArtTable(); }},
        {"receipts download", receiptsPage->findChild<QPushButton*>(QStringLiteral("Button15")),
         onThread([&] { return ecr.ReadTextJournalToDB(Day, Day, true).Ok; }), [&] { receiptsPage->RefreshTable(); }},
        {"journal download and sales", salesPage->findChild<QPushButton*>(QStringLiteral("Button4")), onThread([&] {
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
    // A cell edited in the grid of 10,000 articles: the page compares that row with the register
    // copy. Against the whole table compared on the window's thread, as each edit did before.
    TArticlesPage& articles = *articlesPage;
    form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentWidget(&articles);
    articles.RefreshArtTable();
    const auto settle = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < SettleMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    settle();
    auto* model =
        dynamic_cast<TDataSetModel*>(articles.findChild<QAbstractItemView*>(QStringLiteral("ArticlesDBGrid"))->model());
    if (!model) {
        std::fprintf(stderr, "no articles grid\n");
        return 1;
    }
    const int price = model->ColumnOfField(QStringLiteral("PRICE"));
    const TFigure floor = Measure(watch, idle);
    TFigure whole;
    for (int i = 0; i < 3; ++i) {
        const TFigure f = Measure(watch, [&] { (void)ecr.ArticleChanges(); });
        whole.LongestMs = std::max(whole.LongestMs, f.LongestMs);
    }
    TFigure edit;
    const int rows = model->rowCount();
    for (int i = 0; i < 5; ++i) {
        const int row = (i * 1999) % std::max(1, rows);
        const TFigure f = Measure(watch, [&] {
            model->setData(model->index(row, price), QString::number(100 + i) + QStringLiteral(".25"));
            model->Post();
        });
        edit.LongestMs = std::max(edit.LongestMs, f.LongestMs);
    }
    // The comparison of one row alone, as the page makes it after an edit.
    TArticleChanges own = ecr.ArticleChanges();
    qint64 alone = 0;
    for (int i = 0; i < 5; ++i) {
        const int row = (i * 1999) % std::max(1, rows);
        QElapsedTimer t;
        t.start();
        ecr.ArticleChangesAfterEdit(own, model->FieldValue(row, QStringLiteral("ID")).toLongLong());
        alone = std::max(alone, t.elapsed());
    }
    std::printf("article edit: one row compared alone: %lld ms at most\n", static_cast<long long>(alone));
    std::printf("article edit: %d rows, %lld changed; event loop blocked at most %lld ms per edited cell (post "
                "and comparison); the whole table compared: %lld ms; idle floor %lld ms\n",
                rows, static_cast<long long>(articles.Changes().Changed), static_cast<long long>(edit.LongestMs),
                static_cast<long long>(whole.LongestMs), static_cast<long long>(floor.LongestMs));
    std::printf("article edit: longest block against the whole table compared: ratio %.3f; longest block %lld ms "
                "(target < 100 ms)\n",
                static_cast<double>(edit.LongestMs) / static_cast<double>(std::max<qint64>(1, whole.LongestMs)),
                static_cast<long long>(edit.LongestMs));
    return 0;
}
