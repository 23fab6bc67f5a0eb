// A stop requested while an operation runs takes effect at its next step: the operation ends with
// ECancelled naming the step it showed last, and what it had done is kept.
#include "ArticleTestSupport.h"
#include "Notifier.h"
#include "TvRROInit.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr int Lines = 3000;

TEST(StopFlag, AnImportStopsAtTheNextLineAndKeepsTheLinesBefore) {
    arttest::TArticleDb db;
    // 60 x 50 rows in one statement.
    db.Execute(QStringLiteral(
        "insert into articles (code, name, tax) "
        "with recursive a(n) as (select 0 from rdb$database union all select n + 1 from a where n < 59), "
        "b(m) as (select 1 from rdb$database union all select m + 1 from b where m < 50) "
        "select a.n * 50 + b.m, 'Товар ' || (a.n * 50 + b.m), 1 from a cross join b"));
    ASSERT_EQ(db.Count(), Lines);
    TSilentNotifier notes;
    TTvRROInit service(notes);
    service.SetDBName(db.Path());
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    ASSERT_TRUE(service.WriteArticlesToCSV(csv));
    db.Execute(QStringLiteral("delete from articles"));

    // The stop comes from outside while line 1000 is read (a button, Ctrl+C).
    int statuses = 0;
    service.SetStatusProc([&](const QString& text, int) {
        if (!text.isEmpty() && ++statuses == 1000)
            service.StopFlag().Request();
    });
    try {
        service.ReadArticlesFromCSV(csv);
        FAIL() << "the import ran to its end";
    } catch (const ECancelled& e) {
        EXPECT_FALSE(e.Step().isEmpty());
        EXPECT_GE(e.Percent(), 0);
    }
    const int kept = db.Count();
    EXPECT_GE(kept, 999) << "the lines before the stop are stored";
    EXPECT_LT(kept, Lines) << "the import stopped";

    // The flag is the caller's to clear; the next run goes to the end.
    service.StopFlag().Reset();
    ASSERT_TRUE(service.ReadArticlesFromCSV(csv));
    EXPECT_EQ(db.Count(), Lines);
}

TEST(StopFlag, AnOperationThatShowsNoStepIsNotStopped) {
    arttest::TArticleDb db;
    db.Insert({{"CODE", 1}, {"NAME", QStringLiteral("Товар")}, {"TAX", 1}});
    TSilentNotifier notes;
    TTvRROInit service(notes);
    service.SetDBName(db.Path());
    service.StopFlag().Request();
    // Clearing the status at the end of an operation is no step: nothing is raised while it ends.
    EXPECT_NO_THROW(service.ClearArticlesTable());
    EXPECT_EQ(db.Count(), 0);
}

} // namespace
