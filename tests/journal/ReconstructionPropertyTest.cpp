// Journals written from random receipts, each seed under generator options of its own (receipts,
// shifts, days, articles, first numbers), stored side by side under one serial per seed, rebuilt
// whole and over random windows of days, and compared with what the writer's description sold.
#include "ExpectedSales.h"
#include "JournalGenerator.h"
#include "JournalStore.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Seeds = 50;

// One journal: the generator's options, the operation number of its first record, and how far
// the register's clock runs ahead of the generator's working hours (shifts then run past midnight).
struct TJournalCase {
    jw::TGeneratorOptions Options;
    uint16_t FirstOperation = 1;
    int ClockAheadSecs = 0;

    std::string Describe() const {
        const jw::TGeneratorOptions& o = Options;
        return QStringLiteral("seed %1: receipts %2, per shift %3, shifts per day %4, articles %5, first day %6, "
                              "first document %7, first Z %8, first operation %9, clock ahead %10 s")
            .arg(o.Seed)
            .arg(o.Receipts)
            .arg(o.ReceiptsPerShift)
            .arg(o.ShiftsPerDay)
            .arg(o.Articles)
            .arg(o.FirstDay.toString(Qt::ISODate))
            .arg(o.FirstDocNumber)
            .arg(o.FirstZNum)
            .arg(FirstOperation)
            .arg(ClockAheadSecs)
            .toStdString();
    }
};

// The options follow from the seed alone, so the seed a failure names is enough to repeat it.
TJournalCase CaseOf(uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    TJournalCase c;
    jw::TGeneratorOptions& o = c.Options;
    o.Seed = seed;
    // Now and then an empty journal or a single receipt; mostly a few shifts' worth.
    const int size = uniform(0, 9);
    o.Receipts = size == 0 ? 0 : size == 1 ? 1 : uniform(2, 90);
    o.ReceiptsPerShift = uniform(1, 25);
    o.ShiftsPerDay = uniform(1, 4);
    o.Articles = uniform(1, 40);
    // Journals overlap in time, across a year's end and the end of February of a leap year.
    o.FirstDay = QDate(2023, 12, 20).addDays(uniform(0, 75));
    // Document numbers from 0 (a number the register never closes) to near the top of the table's range.
    const int numbering = uniform(0, 9);
    o.FirstDocNumber = numbering == 0   ? 0
                       : numbering == 1 ? static_cast<uint32_t>(2147483647 - 2 * o.Receipts - uniform(0, 1000))
                                        : static_cast<uint32_t>(uniform(1, 1000000));
    o.FirstZNum = static_cast<uint32_t>(uniform(1, 9999));
    // Operation numbers run past 32767 and wrap at 65535.
    c.FirstOperation = static_cast<uint16_t>(uniform(0, 1) != 0 ? uniform(1, 100) : uniform(65000, 65535));
    // The generator's shifts start on the hour from 8:00, a receipt every 20 seconds. Ahead by some
    // hours, late shifts fall on the next day; ahead by just enough, the last shift of each day
    // starts before midnight and ends after it.
    const int clock = uniform(0, 2);
    const int lastShiftStart = (8 + o.ShiftsPerDay - 1) * 3600;
    c.ClockAheadSecs = clock == 0   ? 0
                       : clock == 1 ? uniform(1, 16 * 3600)
                                    : 24 * 3600 - lastShiftStart - uniform(1, o.ReceiptsPerShift * 20);
    return c;
}

QString SerialOf(uint32_t seed) {
    return QStringLiteral("ПР%1").arg(seed, 8, 10, QLatin1Char('0'));
}

// A journal as written: its documents with their descriptions, and its first and last day.
struct TWrittenJournal {
    std::vector<std::pair<jw::TDocumentDescription, jw::TJournalDocument>> Documents;
    QList<jw::TJournalRow> Rows;
    QDate First, Last;
};

TWrittenJournal Write(const TJournalCase& c, const QString& serial) {
    TWrittenJournal j;
    jw::TJournalGenerator generator(c.Options);
    uint16_t operation = c.FirstOperation;
    while (std::optional<jw::TDocumentDescription> d = generator.Next()) {
        d->When = d->When.addSecs(c.ClockAheadSecs);
        jw::TJournalDocument doc = jw::WriteDocument(*d, operation);
        operation = static_cast<uint16_t>(operation + doc.Records().size());
        j.Rows += doc.Rows(serial);
        const QDate day = d->When.date();
        j.First = j.First.isValid() ? std::min(j.First, day) : day;
        j.Last = j.Last.isValid() ? std::max(j.Last, day) : day;
        j.Documents.emplace_back(std::move(*d), std::move(doc));
    }
    return j;
}

// The windows of days to rebuild: the whole journal and beyond, random ones, one that starts and
// ends inside it, a single day, and days without documents after it, before it, and backwards.
std::vector<std::pair<QDate, QDate>> WindowsOf(const TJournalCase& c, const TWrittenJournal& j) {
    const QDate first = j.First.isValid() ? j.First : c.Options.FirstDay;
    const QDate last = j.Last.isValid() ? j.Last : first;
    const int days = static_cast<int>(first.daysTo(last));
    std::mt19937 random(c.Options.Seed ^ 0x5eedU);
    const auto day = [&](int lo, int hi) { return first.addDays(std::uniform_int_distribution<int>(lo, hi)(random)); };
    std::vector<std::pair<QDate, QDate>> windows{{first.addDays(-3), last.addDays(3)}};
    for (int i = 0; i < 2; ++i) {
        QDate a = day(-2, days + 2), b = day(-2, days + 2);
        windows.emplace_back(std::min(a, b), std::max(a, b));
    }
    if (days >= 2) {
        const QDate a = day(1, days - 1);
        windows.emplace_back(a, day(static_cast<int>(first.daysTo(a)), days - 1));
    }
    const QDate single = day(0, days);
    windows.emplace_back(single, single);
    windows.emplace_back(last.addDays(1), last.addDays(30));
    windows.emplace_back(first.addDays(-30), first.addDays(-1));
    windows.emplace_back(last, first.addDays(-1));
    return windows;
}

} // namespace

TEST(ReconstructionProperty, EveryWindowOfEveryJournalRebuildsToWhatWasSold) {
    std::vector<std::pair<TJournalCase, TWrittenJournal>> journals;
    QList<jw::TJournalRow> rows;
    for (uint32_t seed = 1; seed <= Seeds; ++seed) {
        const TJournalCase c = CaseOf(seed);
        TWrittenJournal j = Write(c, SerialOf(seed));
        rows += j.Rows;
        journals.emplace_back(c, std::move(j));
    }
    TJournalStore store;
    store.Add(rows);

    TChecksCreate checks;
    std::map<std::string, int> kinds;
    int shiftsOverMidnight = 0;
    for (const auto& [c, j] : journals) {
        SCOPED_TRACE(c.Describe());
        std::map<uint32_t, QDate> shiftStart;
        for (const auto& [description, written] : j.Documents) {
            const QDate& start = shiftStart.try_emplace(description.ZNum, description.When.date()).first->second;
            shiftsOverMidnight += start != description.When.date() && description.CheckType == 'Z' ? 1 : 0;
        }
        for (const auto& [from, to] : WindowsOf(c, j)) {
            const std::string window =
                (from.toString(Qt::ISODate) + QStringLiteral("..") + to.toString(Qt::ISODate)).toStdString();
            SCOPED_TRACE("days " + window);
            TExpectedSales expected;
            for (const auto& [description, written] : j.Documents) {
                const QDate day = description.When.date();
                if (day >= from && day <= to)
                    expected.AddDocument(description, written);
            }
            const std::unique_ptr<TSalesList> rebuilt = store.Rebuild(checks, SerialOf(c.Options.Seed), from, to);
            ASSERT_NE(rebuilt, nullptr);
            ExpectSales(*rebuilt, expected, window.c_str());
            EXPECT_EQ(checks.SumErrors(), expected.SumErrors);
            for (const auto& [kind, count] : expected.Counts)
                kinds[kind] += count;
        }
    }
    EXPECT_GT(shiftsOverMidnight, 0);
    // The seeds between them wrote every kind of step the reconstruction knows.
    for (const char* kind :
         {"sale", "return receipt", "whole void", "void", "void with its adjustment", "void without a match",
          "percent discount on line", "percent markup on line", "amount discount on line", "amount markup on line",
          "percent discount on subtotal", "percent markup on subtotal", "amount discount on subtotal",
          "amount markup on subtotal", "raising percent markup on line", "raising amount markup on subtotal"})
        EXPECT_GT(kinds[kind], 0) << kind;
}
