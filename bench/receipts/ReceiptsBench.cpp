// Opening the journal and receipts pages' tables, going to the journal's last row and finding
// receipts by a word and by a number, on a database holding a shop's year (a million JOURNAL rows,
// 500,000 JOURNALTEXT rows). Each figure is printed as a ratio to a baseline measured in the same
// run: a bare select of the first screen, the page's own first screen, or a bare pass over every
// line for the word. Usage: bench_receipts [journal rows] [text rows] [block size] [database file];
// a database file named is filled once and used as it is by the runs after (delete it to refill).
#include "BareUpsert.h"
#include "DatabaseFile.h"
#include "PagedTableModel.h"
#include "ReceiptSearch.h"
#include "TMyDB.h"
#include "TPagedTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <time.h>

namespace {

// Rows a grid shows at once.
constexpr int Screen = 40;
constexpr int LinesPerReceipt = 10;
const QString SearchWord = QStringLiteral("Товар-077");

void Fail(const char* what, const QSqlError& e) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(e.text()));
    std::exit(1);
}

// Stores Rows rows through one prepared statement in one transaction.
void Fill(QSqlDatabase& db, const QString& Sql, int Rows, const std::function<QVariantList(int)>& Row) {
    db.transaction();
    QSqlQuery q(db);
    if (!q.prepare(Sql))
        Fail("prepare", q.lastError());
    for (int i = 0; i < Rows; ++i) {
        const QVariantList v = Row(i);
        for (int k = 0; k < v.size(); ++k)
            q.bindValue(k, v[k]);
        if (!q.exec())
            Fail("insert", q.lastError());
    }
    q.finish();
    if (!db.commit())
        Fail("commit", db.lastError());
}

QVariantList JournalRow(int i) {
    return {QStringLiteral("ТЗ0000000%1").arg(i % 3),
            QDate(2024, 1, 1).addDays(i / 3000),
            i / 12,
            i % 12,
            QStringLiteral("%1").arg(i, 60, 16, QLatin1Char('0')),
            i % 30000,
            i % 30000 + 1};
}

// Receipts of ten lines: a header row without text, then printed lines naming articles.
QVariantList TextRow(int i) {
    const int doc = i / LinesPerReceipt, line = i % LinesPerReceipt;
    QVariant text = QVariant(QMetaType::fromType<QString>());
    if (line > 0)
        text = QStringLiteral("%1 1.000 x 12.50 = 12.50 А")
                   .arg(QStringLiteral("Товар-%1").arg((doc * 7 + line * 13) % 500, 3, 10, QLatin1Char('0')));
    return {QStringLiteral("ТЗ0000000%1").arg(doc % 2), QDate(2024, 1, 1).addDays(doc / 140), doc, line, text};
}

double Seconds(const std::function<void()>& Step) {
    QElapsedTimer t;
    t.start();
    Step();
    return t.nsecsElapsed() / 1e9;
}

// Processor time of the whole process (the embedded engine's threads too): on a busy machine it
// varies far less than the time on the clock.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Best of three runs, the baseline and the measured step taking turns; on the clock and in
// processor time.
struct TPair {
    double base = 1e9, measured = 1e9;
    double baseCpu = 1e9, measuredCpu = 1e9;
};
// Before, when given, runs ahead of each Step off the clock.
TPair Measure(const std::function<void()>& Base, const std::function<void()>& Step,
              const std::function<void()>& Before = {}) {
    TPair p;
    const auto run = [&Step, &Before](const std::function<void()>& What, double& Best, double& BestCpu) {
        if (&What == &Step && Before)
            Before();
        const double cpu = CpuSeconds();
        Best = std::min(Best, Seconds(What));
        BestCpu = std::min(BestCpu, CpuSeconds() - cpu);
    };
    for (int round = 0; round < 3; ++round) {
        if (round % 2 == 0) {
            run(Base, p.base, p.baseCpu);
            run(Step, p.measured, p.measuredCpu);
        } else {
            run(Step, p.measured, p.measuredCpu);
            run(Base, p.base, p.baseCpu);
        }
    }
    return p;
}

// The bare select of the first screen of rows in the view's order.
void BareFirstScreen(QSqlDatabase& db, const QString& Sql) {
    db.transaction();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(Sql))
        Fail("select", q.lastError());
    while (q.next())
        for (int c = 0; c < q.record().count(); ++c)
            q.value(c);
    q.finish();
    db.commit();
}

// A page's table as the window opens it: the view, its grid model and the first screen's cells.
int BlockSize = TPagedTable::DefaultBlockSize;

// Opens a view in blocks of Block rows and reads the first screen's cells through a grid model;
// After, if given, looks at the view before it is closed.
void ShowFirstScreen(TMyDB& DB, const QString& Table, const TPagedSelect& Select, const QStringList& Key, int Block,
                     const std::function<void(TPagedTable&)>& After = {}) {
    TPagedTable view(&DB, Table, Key);
    view.SetBlockSize(Block);
    view.SetSelect(Select);
    view.Open();
    TPagedTableModel model;
    model.SetTable(&view);
    for (int r = 0; r < std::min(Screen, model.rowCount()); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.index(r, c).data();
    if (After)
        After(view);
}

void OpenView(TMyDB& DB, const QString& Table, const TPagedSelect& Select, const QStringList& Key, int* InMemory) {
    ShowFirstScreen(DB, Table, Select, Key, BlockSize, [InMemory](TPagedTable& view) {
        if (InMemory)
            *InMemory = view.RowsInMemory();
    });
}

// The receipts page as a search leaves it: the first screen of the list and the first receipt's
// printed lines.
void OpenList(TMyDB& DB, const TPagedSelect& Select, int Block) {
    ShowFirstScreen(DB, QStringLiteral("JOURNALTEXT"), Select, {}, Block, [&DB](TPagedTable& view) {
        if (view.KnownRows() > 0)
            ReceiptText(DB, view.Value(0, 0).toString(), view.Value(0, 1).toDate(), view.Value(0, 2).toInt());
    });
}

void Report(const char* What, const TPair& P, const char* Target) {
    std::printf("%-44s %8.2f ms   baseline %7.2f ms   ratio %6.2f x   (%s); processor time ratio %.2f x\n", What,
                P.measured * 1e3, P.base * 1e3, P.measured / P.base, Target, P.measuredCpu / std::max(1e-6, P.baseCpu));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int journalRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int textRows = argc > 2 ? std::atoi(argv[2]) : 500000;
    if (argc > 3)
        BlockSize = std::atoi(argv[3]);
    QTemporaryDir dir;
    try {
        const QString kept = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
        const bool filled = !kept.isEmpty() && QFileInfo::exists(kept);
        QString path = kept;
        if (kept.isEmpty())
            path = FreshDatabaseFile(dir, QStringLiteral("year.fdb"));
        else if (!filled)
            CreateDatabaseFile(kept);
        TMyDB db(QString(), path, QString(), QString());
        QSqlDatabase c = db.DBObject();
        if (filled) {
            // Made by an earlier run, perhaps before the pages' indexes of today.
            if (const QString why = EnsureReceiptIndexes(db); !why.isEmpty())
                std::fprintf(stderr, "indexes: %s\n", qPrintable(why));
        }
        const double fill = filled ? 0 : Seconds([&] {
            Fill(c,
                 QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, DOCNUM, RECNUM, TRANSSTRING, TRANSSQ, ID) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 journalRows, [](int i) {
                     QVariantList v = JournalRow(i);
                     v.last() = i + 1;
                     return v;
                 });
            Fill(c,
                 QStringLiteral("INSERT INTO JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM, TRANSSTRING, CHECKTYPE) "
                                "VALUES (?, ?, ?, ?, ?, 0)"),
                 textRows, TextRow);
        });
        if (filled)
            std::printf("database: %s as an earlier run filled it (%d JOURNAL rows, %d JOURNALTEXT rows asked)\n",
                        qPrintable(path), journalRows, textRows);
        else
            std::printf("database: %d JOURNAL rows, %d JOURNALTEXT rows, stored in %.1f s\n", journalRows, textRows,
                        fill);

        TPagedSelect journal;
        journal.From = QStringLiteral("JOURNAL");
        journal.Order = {QStringLiteral("ID")};
        const TPagedSelect receipts = ReceiptLinesSelect(TReceiptFilter());
        TReceiptFilter word;
        word.Text = SearchWord;
        const TPagedSelect found = ReceiptLinesSelect(word);

        int inMemory = 0;
        const TPair j = Measure(
            [&] { BareFirstScreen(c, QStringLiteral("SELECT FIRST %1 * FROM JOURNAL ORDER BY ID").arg(Screen)); },
            [&] { OpenView(db, QStringLiteral("JOURNAL"), journal, {QStringLiteral("ID")}, &inMemory); });
        Report("\"Журнал\" table, first screen", j, "target <= 2 x");
        std::printf("    rows held by the view: %d of %d\n", inMemory, journalRows);
        const QString bareText = QStringLiteral("SELECT FIRST %1 SERIAL, SDATE, DOCNUM, STRNUM, TRANSSTRING, CHECKTYPE "
                                                "FROM JOURNALTEXT ORDER BY SERIAL, SDATE, DOCNUM, STRNUM")
                                     .arg(Screen);
        const TPair t = Measure([&] { BareFirstScreen(c, bareText); },
                                [&] { OpenView(db, QStringLiteral("JOURNALTEXT"), receipts, {}, &inMemory); });
        Report("\"Чеки\" table, first screen", t, "target <= 2 x");
        std::printf("    rows held by the view: %d of %d\n", inMemory, textRows);
        // What a search cannot do without: one pass over every line looking for the word.
        const auto barePass = [&] {
            BareFirstScreen(
                c,
                QStringLiteral("SELECT COUNT(*) FROM JOURNALTEXT WHERE TRANSSTRING CONTAINING '%1'").arg(SearchWord));
        };
        const TPair s = Measure(barePass, [&] { OpenList(db, ReceiptListSelect(word), 2000); });
        Report("receipt search by a word, first screen", s, "target <= 1.2 x the bare pass");
        const TPair lines = Measure(barePass, [&] { OpenView(db, QStringLiteral("JOURNALTEXT"), found, {}, nullptr); });
        Report("  the found receipts' lines (developer's tab)", lines, "for comparison");
        // A receipt number: the receipts with it are shown before the text is searched, within the
        // time of the first screen of all receipts.
        TReceiptFilter number;
        number.Text = QString::number(textRows / LinesPerReceipt / 2);
        const TPagedSelect allReceipts = ReceiptListSelect(TReceiptFilter());
        const TPair n = Measure([&] { OpenList(db, allReceipts, TPagedTable::DefaultBlockSize); },
                                [&] { OpenList(db, ReceiptNumberSelect(number), 2000); });
        Report("receipt number found (shown before the text)", n, "target <= 1 x all receipts' first screen");
        const TPair nt = Measure(barePass, [&] { OpenList(db, ReceiptListSelect(number), 2000); });
        Report("  the number's text searched too", nt, "for comparison with the bare pass");

        // The navigator's last row of the "Журнал" table, clicked on the page as it stands (its
        // first screen shown, opened off the clock): the last block read by the order turned
        // round, against the page's first screen; the rows are counted afterwards.
        const auto firstScreen = [&] {
            OpenView(db, QStringLiteral("JOURNAL"), journal, {QStringLiteral("ID")}, nullptr);
        };
        std::unique_ptr<TPagedTableModel> shownModel;
        std::unique_ptr<TPagedTable> shown;
        const TPair last = Measure(
            firstScreen,
            [&] {
                TPagedTableModel& model = *shownModel;
                const int row = model.GoLast();
                for (int r = std::max(0, row - Screen + 1); r <= row; ++r)
                    for (int col = 0; col < model.columnCount(); ++col)
                        model.index(r, col).data();
            },
            [&] {
                shownModel.reset();
                shown =
                    std::make_unique<TPagedTable>(&db, QStringLiteral("JOURNAL"), QStringList{QStringLiteral("ID")});
                shown->SetBlockSize(BlockSize);
                shown->SetSelect(journal);
                shown->Open();
                shownModel = std::make_unique<TPagedTableModel>();
                shownModel->SetTable(shown.get());
                for (int r = 0; r < std::min(Screen, shownModel->rowCount()); ++r)
                    for (int col = 0; col < shownModel->columnCount(); ++col)
                        shownModel->index(r, col).data();
            });
        shownModel.reset();
        shown.reset();
        Report("\"Журнал\" last row (its screen)", last, "target <= 2 x the first screen");
        const TPair counted = Measure(firstScreen, [&] {
            TPagedTable view(&db, QStringLiteral("JOURNAL"), {QStringLiteral("ID")});
            view.SetBlockSize(BlockSize);
            view.SetSelect(journal);
            view.Open();
            view.Value(view.CountAll() - 1, 0);
        });
        Report("  counted first, as before (count + last block)", counted, "for comparison");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
