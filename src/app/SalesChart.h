// The chart of the sales page: sums and returns per shift (or a view's sums), and the articles
// with the highest sums.
#pragma once

#include "SalesSums.h"
#include "SalesTables.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QBarSet;
class QChartView;
class QLabel;

// The picture of the shown result: sums and returns per shift, and the ten articles with the
// highest sums.
class TSalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int TopArticles = 10;
    // Longer names are cut and followed by the article's code.
    static constexpr int LabelLength = 18;

    explicit TSalesChart(QWidget* parent = nullptr);
    // Sums per shift, or per register when the tables put several together, and the best articles.
    void Fill(const TSalesTables& Tables);
    // The left chart shows a view's sums instead: a bar per row of the view, in parts per register
    // when there are several.
    void FillSums(const TSalesSums& Sums, const QList<TSalesRegister>& Registers, TSalesBy By, const QDate& First,
                  const QDate& Last);
    // The bars of one shift stand out; none for nullopt.
    void HighlightShift(std::optional<int32_t> ZetNum);

    // An article's label on the chart: its name, or when that is long its beginning and its code
    // ("Молоко пастеризова… 30"); the code alone for an article without a name.
    static QString ArticleLabel(const QString& Name, int32_t Code);

    // What the charts show now, for tests: shift numbers and article labels in their order, the
    // highlighted shift's bar, and whether there is nothing to show.
    QStringList ShiftLabels() const { return FShiftLabels; }
    QStringList ArticleLabels() const { return FArticleLabels; }
    // The tooltips of the article bars, in the same order: the sum and each register's share.
    QStringList ArticleTips() const { return FArticleTips; }
    int HighlightedBar() const { return FHighlightedBar; }
    bool ShowsNothing() const;

    QChartView* ShiftView;
    QChartView* ArticleView;
    // Said instead of empty charts.
    QLabel* EmptyLabel;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // The charts let go of what a fill replaced and are laid out for their present size at once,
    // so that a message box opened right after a fill shows them as they stay (the chart frees
    // replaced axes only once the window's event loop runs, which a box's own loop does not).
    void Settle();
    // The labels of the left chart's axis are thinned out when side by side they would overlap.
    void FitLabels();
    // The left chart: a bar per label, one value of each set; the sets side by side or stacked.
    void ShowBars(const QString& Title, const QStringList& Labels, const QList<QBarSet*>& Sets, bool Stacked);

    QStringList FShiftLabels;
    QStringList FArticleLabels;
    QStringList FArticleTips;
    // The labels of the left chart's bars, all of them.
    QStringList FAxisLabels;
    QBarSet* FShiftSales = nullptr;
    QBarSet* FShiftReturns = nullptr;
    int FHighlightedBar = -1;
};
