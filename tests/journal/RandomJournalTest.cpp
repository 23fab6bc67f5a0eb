// A seeded journal of a few thousand mixed documents, rebuilt and checked line by line and shift by
// shift against totals worked out from the description the journal was written from.
#include "ExpectedSales.h"
#include "JournalGenerator.h"
#include "JournalStore.h"

#include <gtest/gtest.h>

namespace {

const QString Serial = QStringLiteral("ТВ00000042");

} // namespace

TEST(RandomJournal, RebuiltSalesMatchWhatWasSold) {
    jw::TGeneratorOptions options;
    options.Seed = 20240305;
    options.Receipts = 3000;
    options.ReceiptsPerShift = 150;
    options.ShiftsPerDay = 2;
    options.Articles = 60;
    jw::TJournalGenerator generator(options);

    const QDate from = options.FirstDay.addDays(3), to = options.FirstDay.addDays(5);
    TJournalStore store;
    QList<jw::TJournalRow> rows;
    TExpectedSales whole, part;
    uint16_t operation = 1;
    while (auto d = generator.Next()) {
        const jw::TJournalDocument doc = jw::WriteDocument(*d, operation);
        operation += static_cast<uint16_t>(doc.Records().size());
        rows += doc.Rows(Serial);
        whole.AddDocument(*d, doc);
        if (d->When.date() >= from && d->When.date() <= to)
            part.AddDocument(*d, doc);
    }
    store.Add(rows);
    // The journal holds every kind of step, and rebuilt totals that disagree with the register's.
    for (const char* kind :
         {"return receipt", "whole void", "void", "void with its adjustment", "void without a match",
          "percent discount on line", "percent markup on line", "amount discount on line", "amount markup on line",
          "percent discount on subtotal", "percent markup on subtotal", "amount discount on subtotal",
          "amount markup on subtotal", "raising percent markup on line", "raising amount markup on subtotal"})
        EXPECT_GT(whole.Counts[kind], 0) << kind;
    EXPECT_GT(whole.SumErrors, 0);

    TChecksCreate checks;
    int messages = 0;
    checks.AddConsoleProc = [&](const QString&) { ++messages; };
    auto all = store.Rebuild(checks, Serial, options.FirstDay, options.FirstDay.addDays(365));
    ExpectSales(*all, whole, "whole journal");
    EXPECT_EQ(checks.SumErrors(), whole.SumErrors);
    EXPECT_EQ(messages, whole.SumErrors);

    auto some = store.Rebuild(checks, Serial, from, to);
    ExpectSales(*some, part, "three days");
    EXPECT_EQ(checks.SumErrors(), part.SumErrors);
}
