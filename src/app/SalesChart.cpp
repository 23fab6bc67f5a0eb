// The chart of the sales page.
#include "SalesChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHash>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The base 8-point font for axis labels and legends; the constructor raises it to 9-point bold for
// chart titles.
QFont AxisFont() {
    QFont f;
    f.setPointSize(8);
    return f;
}

// A value axis from 0 with round steps and as many decimals as its step needs, so that no two
// ticks read alike.
QValueAxis* ValueAxis(double Highest) {
    auto* axis = new QValueAxis;
    // The extra 10% leaves room above the tallest bar. A zero or negative highest value gives a
    // range of 0 to 1, so the axis never has a zero span. For example, 450 gives 0 to 495 before
    // the nice numbers round it.
    axis->setRange(0, Highest > 0 ? Highest * 1.1 : 1);
    axis->setTickCount(4);
    axis->applyNiceNumbers();
    // The step is taken after applyNiceNumbers, which can change both the range and the tick
    // count. max(1, …) avoids dividing by zero with a single tick. For example, a range of 0 to
    // 0.6 with 4 ticks gives a step of 0.2, so labels use "%.1f".
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    axis->setLabelFormat(step >= 1     ? QStringLiteral("%.0f")
                         : step >= 0.1 ? QStringLiteral("%.1f")
                                       : QStringLiteral("%.2f"));
    axis->setLabelsFont(AxisFont());
    return axis;
}

void ClearChart(QChart* Chart) {
    // Removing every series also deletes its bar sets, so pointers kept to them are stale after
    // this call.
    Chart->removeAllSeries();
    for (QAbstractAxis* a : Chart->axes()) {
        Chart->removeAxis(a);
        delete a; // the chart lets go of a removed axis
    }
}

} // namespace

// The two chart views each get a stretch of 1 side by side, and the empty label shares the row.
// Fill shows either both views or the label.
TSalesChart::TSalesChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ShiftView = new QChartView(this);
    ArticleView = new QChartView(this);
    for (QChartView* v : {ShiftView, ArticleView}) {
        v->setRenderHint(QPainter::Antialiasing);
        v->chart()->legend()->setAlignment(Qt::AlignBottom);
        v->chart()->legend()->setFont(AxisFont());
        v->chart()->setMargins(QMargins(2, 2, 2, 2));
        QFont title = AxisFont();
        title.setPointSize(9);
        title.setBold(true);
        v->chart()->setTitleFont(title);
        layout->addWidget(v, 1);
    }
    EmptyLabel = new QLabel(QStringLiteral("Нет данных для диаграммы."), this);
    EmptyLabel->setAlignment(Qt::AlignCenter);
    EmptyLabel->setStyleSheet(QStringLiteral("color: gray;"));
    EmptyLabel->setWordWrap(true);
    layout->addWidget(EmptyLabel, 1);
}

// Trimming before measuring means padded names are judged by their text. Cutting to LabelLength -
// 1 characters and trimming again keeps a blank from landing before the ellipsis. For example, a
// 25-character name with code 30 becomes its first 17 characters followed by "… 30". An
// 18-character name stays whole, and a blank name gives "30".
QString TSalesChart::ArticleLabel(const QString& Name, int32_t Code) {
    QString name = Name.trimmed();
    if (name.isEmpty())
        return QString::number(Code);
    if (name.size() <= LabelLength)
        return name;
    return name.left(LabelLength - 1).trimmed() + QStringLiteral("… ") + QString::number(Code);
}

bool TSalesChart::ShowsNothing() const {
    // isVisibleTo answers correctly even while this widget itself is not shown yet.
    return EmptyLabel->isVisibleTo(this);
}

void TSalesChart::HighlightShift(std::optional<int32_t> ZetNum) {
    // indexOf gives -1 when the shift has no bar, including when the bars are per register or come
    // from FillSums (FShiftLabels is empty then), so nothing is selected.
    FHighlightedBar = ZetNum ? static_cast<int>(FShiftLabels.indexOf(QString::number(*ZetNum))) : -1;
    for (QBarSet* set : {FShiftSales, FShiftReturns}) {
        if (!set)
            continue;
        set->deselectAllBars();
        if (FHighlightedBar >= 0)
            set->selectBar(FHighlightedBar);
    }
}

void TSalesChart::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A new width changes how many axis labels fit, so the labels are thinned again.
    Settle();
}

namespace {

// Lays a chart out now instead of at the event loop's next turn.
void LayOut(QChart* Chart) {
    // A second pass takes up any layout requests that the first pass's activation posts again, for
    // example a legend whose size changes the plot area.
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::sendPostedEvents(Chart, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(Chart->legend(), QEvent::LayoutRequest);
        if (QGraphicsLayout* l = Chart->layout())
            l->activate();
    }
}

} // namespace

// Nothing is done unless the left chart's bottom axis is a category axis with exactly one category
// per label in FAxisLabels.
void TSalesChart::FitLabels() {
    QChart* chart = ShiftView->chart();
    const QList<QAbstractAxis*> bottom = chart->axes(Qt::Horizontal);
    auto* axis = bottom.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(bottom.front());
    if (!axis || FAxisLabels.isEmpty() || axis->count() != FAxisLabels.size())
        return;
    const QFontMetrics metrics(axis->labelsFont());
    int widest = 0;
    for (const QString& label : FAxisLabels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // Labels side by side with a blank between them: when they do not fit, every second (third...)
    // one is shown, the others left blank (blanks of different lengths: the axis wants each
    // category once).
    const double plot = chart->plotArea().width() > 0 ? chart->plotArea().width() : ShiftView->width() - 80.0;
    const double slot = plot / static_cast<double>(FAxisLabels.size());
    // For example, a 400-pixel plot with 20 labels gives 20-pixel slots. A widest label of 30
    // pixels plus two 6-pixel characters needs 42 pixels, and ceil(42/20) = 3, so labels 0, 3, 6
    // and so on are shown.
    const int every = std::max(1, static_cast<int>(std::ceil((widest + 2 * metrics.averageCharWidth()) / slot)));
    QStringList shown;
    for (int i = 0; i < FAxisLabels.size(); ++i)
        shown << (i % every == 0 ? FAxisLabels[i] : QString(i + 1, QChar(0x200B)));
    // Replacing the categories only when they differ avoids a fresh axis layout on each resize
    // that changes nothing.
    if (shown != axis->categories())
        axis->setCategories(shown);
}

// The order matters: the widget layout sizes the views, deferred deletions drop stale items, and
// the charts are laid out so plotArea is current for FitLabels. The shift chart is then laid out
// again because the thinned labels can change its axis.
void TSalesChart::Settle() {
    // The views take their sizes now: they were hidden while the chart was empty.
    if (layout())
        layout()->activate();
    for (QChartView* view : {ShiftView, ArticleView}) {
        // The items of replaced axes and series wait in the scene for their deferred deletion.
        QList<QPointer<QGraphicsObject>> objects;
        for (QGraphicsItem* item : view->scene()->items())
            if (QGraphicsObject* object = item->toGraphicsObject())
                objects << object;
        for (const QPointer<QGraphicsObject>& object : objects)
            if (object)
                QCoreApplication::sendPostedEvents(object, QEvent::DeferredDelete);
        LayOut(view->chart());
    }
    FitLabels();
    LayOut(ShiftView->chart());
}

void TSalesChart::ShowBars(const QString& Title, const QStringList& Labels, const QList<QBarSet*>& Sets, bool Stacked) {
    // The bars are replaced, so no old bar index stays highlighted.
    FHighlightedBar = -1;
    QChart* chart = ShiftView->chart();
    ClearChart(chart);
    double highest = 0;
    // Each set is read at every label index. For the axis height, stacked bars add their values,
    // while side-by-side bars take the largest. For example, values 3 and 5 at one label give 8
    // when stacked and 5 side by side.
    for (int i = 0; i < Labels.size(); ++i) {
        double bar = 0;
        for (QBarSet* set : Sets)
            bar = Stacked ? bar + set->at(i) : std::max(bar, set->at(i));
        highest = std::max(highest, bar);
    }
    QAbstractBarSeries* series = Stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                         : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // The series takes ownership of the sets.
    series->append(Sets);
    chart->addSeries(series);
    chart->setTitle(Title);
    FAxisLabels = Labels;
    auto* axis = new QBarCategoryAxis;
    axis->append(Labels);
    axis->setLabelsFont(AxisFont());
    axis->setTruncateLabels(false);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    QValueAxis* values = ValueAxis(highest);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
}

// Each row's Order is mapped to its bar's column. With several registers, each register's rows are
// placed into those columns, missing ones stay 0, and rows whose Order the overall rows lack are
// dropped. The bars are then stacked.
void TSalesChart::FillSums(const TSalesSums& Sums, const QList<TSalesRegister>& Registers, TSalesBy By,
                           const QDate& First, const QDate& Last) {
    const std::vector<TSalesSumRow> rows = Sums.Rows(By, First, Last);
    QStringList labels;
    QHash<int64_t, int> column;
    for (const TSalesSumRow& r : rows) {
        column.insert(r.Order, static_cast<int>(labels.size()));
        labels << r.Key;
    }
    QList<QBarSet*> sets;
    if (Registers.size() > 1) {
        // A part of each bar per register.
        for (const TSalesRegister& reg : Registers) {
            auto* set = new QBarSet(reg.Name.isEmpty() ? reg.Serial : reg.Name);
            QList<double> values(labels.size(), 0.0);
            for (const TSalesSumRow& r : Sums.Rows(By, First, Last, {reg.Serial}))
                if (column.contains(r.Order))
                    values[column.value(r.Order)] = r.Sum.ToDouble();
            set->append(values);
            sets << set;
        }
    } else {
        auto* sales = new QBarSet(QStringLiteral("Сумма"));
        auto* returns = new QBarSet(QStringLiteral("Сумма возвратов"));
        for (const TSalesSumRow& r : rows) {
            *sales << r.Sum.ToDouble();
            *returns << r.RetSum.ToDouble();
        }
        sets << sales << returns;
    }
    // The shift sets are about to be deleted by ClearChart in ShowBars, so they are nulled and
    // HighlightShift has nothing to select.
    FShiftSales = FShiftReturns = nullptr;
    FShiftLabels.clear();
    ShowBars(QStringLiteral("Продажи ") + SalesByCaption(By), labels, sets, Registers.size() > 1);
    Settle();
}

void TSalesChart::Fill(const TSalesTables& Tables) {
    // An empty result hides both charts and shows the label, but the charts are still rebuilt
    // below, with no bars.
    const bool empty = Tables.IsEmpty();
    ShiftView->setVisible(!empty);
    ArticleView->setVisible(!empty);
    EmptyLabel->setVisible(empty);

    // Sums per shift of the rows shown; with several registers, per register.
    QMap<int32_t, std::pair<double, double>> shifts;
    QHash<QString, std::pair<double, double>> registers;
    for (const TSalesRow& r : Tables.Rows()) {
        // With several registers the sums go per serial number and the shifts map stays empty;
        // otherwise they go per shift.
        auto& s = Tables.SeveralRegisters() ? registers[r.Serial] : shifts[r.ZetNum];
        s.first += r.Sum.ToDouble();
        s.second += r.RetSum.ToDouble();
    }
    QStringList labels;
    QList<double> sales, returns;
    if (Tables.SeveralRegisters()) {
        // The register bars follow Tables.Registers() order, and a register without rows gets bars
        // of 0.
        for (const TSalesRegister& reg : Tables.Registers()) {
            labels << (reg.Name.isEmpty() ? reg.Serial : reg.Name);
            sales << registers.value(reg.Serial).first;
            returns << registers.value(reg.Serial).second;
        }
    } else {
        // The QMap yields the shifts in ascending number order.
        for (auto it = shifts.cbegin(); it != shifts.cend(); ++it) {
            labels << QString::number(it.key());
            sales << it->first;
            returns << it->second;
        }
    }
    FShiftSales = new QBarSet(QStringLiteral("Сумма"));
    FShiftReturns = new QBarSet(QStringLiteral("Сумма возвратов"));
    for (QBarSet* set : {FShiftSales, FShiftReturns})
        set->setSelectedColor(QColor(230, 126, 34));
    FShiftSales->append(sales);
    FShiftReturns->append(returns);
    ShowBars(Tables.SeveralRegisters() ? QStringLiteral("Продажи по ЭККА") : QStringLiteral("Продажи по сменам"),
             labels, {FShiftSales, FShiftReturns}, false);
    // Shift labels are kept only when the bars are shifts, so highlighting by shift number can
    // find them.
    FShiftLabels = Tables.SeveralRegisters() ? QStringList() : labels;

    // The ten articles with the highest sums over all shown shifts: an article (its code and name)
    // once, summed over the registers that sold it, its share of each in its tooltip.
    struct TArticle {
        QString Name;
        int32_t Code = 0;
        QString Label;
        double Sum = 0;
        QMap<QString, double> PerRegister; // by serial number
    };
    QMap<std::pair<int32_t, QString>, TArticle> articles;
    for (const TSalesRow& r : Tables.Rows()) {
        // The key is the code together with the trimmed name, so the same code under two names, or
        // the same name under two codes, stays two articles.
        TArticle& a = articles[{r.Code, r.Name.trimmed()}];
        a.Name = r.Name.trimmed();
        a.Code = r.Code;
        a.Label = ArticleLabel(r.Name, r.Code);
        a.Sum += r.Sum.ToDouble();
        a.PerRegister[r.Serial] += r.Sum.ToDouble();
    }
    // Articles of the same name are told apart by their codes; a label that shows the code
    // already (a cut name, a name that holds it, no name) does not repeat it.
    QHash<QString, int> named;
    // Each label is counted so that labels shared by more than one article can be found.
    for (const TArticle& a : articles)
        ++named[a.Label];
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (TArticle& a : articles) {
        const QString code = QString::number(a.Code);
        // The code already shows when the label is the code itself, when it ends in the ellipsis
        // and code, or when the name holds it as a whole run of digits. For example, a name
        // containing "2.5" with code 5 matches on "5", so nothing is appended. Two unnamed-code
        // "Bread" articles with codes 5 and 7 become "Bread 5" and "Bread 7".
        bool shown = a.Label == code || a.Label.endsWith(QStringLiteral("… ") + code);
        for (auto m = digits.globalMatch(a.Name); !shown && m.hasNext();)
            shown = m.next().captured() == code;
        if (named.value(a.Label) > 1 && !shown)
            a.Label += QLatin1Char(' ') + code;
    }
    QHash<QString, QString> registerNames;
    for (const TSalesRegister& reg : Tables.Registers())
        registerNames.insert(reg.Serial, reg.Name.isEmpty() ? reg.Serial : reg.Name);
    std::vector<TArticle> top(articles.cbegin(), articles.cend());
    // The stable sort keeps the map's order (code, then name) among equal sums. Articles with zero
    // or negative sums, such as those with only returns, are then dropped.
    std::stable_sort(top.begin(), top.end(), [](const TArticle& a, const TArticle& b) { return a.Sum > b.Sum; });
    std::erase_if(top, [](const TArticle& a) { return a.Sum <= 0; });
    if (top.size() > TopArticles)
        top.resize(TopArticles);
    FArticleLabels.clear();
    FArticleTips.clear();
    auto* articleSums = new QBarSet(QStringLiteral("Сумма"));
    // The best seller at the top: horizontal bars are drawn from the bottom up.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        *articleSums << it->Sum;
        FArticleLabels.prepend(it->Label);
        // The tooltip uses the article's name, or its label when it has no name, followed by the
        // code and the sum.
        QStringList tip{QStringLiteral("%1 (код %2): %3")
                            .arg(it->Name.isEmpty() ? it->Label : it->Name)
                            .arg(it->Code)
                            .arg(QString::number(it->Sum, 'f', 2))};
        // Register shares follow Tables.Registers() order and list only the registers that sold
        // the article.
        if (Tables.SeveralRegisters())
            for (const TSalesRegister& reg : Tables.Registers())
                if (it->PerRegister.contains(reg.Serial))
                    tip << QStringLiteral("%1: %2").arg(registerNames.value(reg.Serial),
                                                        QString::number(it->PerRegister.value(reg.Serial), 'f', 2));
        FArticleTips.prepend(tip.join(u'\n'));
    }
    QStringList bottomUp = FArticleLabels;
    std::reverse(bottomUp.begin(), bottomUp.end());
    QChart* articleChart = ArticleView->chart();
    ClearChart(articleChart);
    auto* byArticle = new QHorizontalBarSeries;
    byArticle->append(articleSums);
    // A bar's tooltip: the article's sum and, with several registers, each register's share.
    connect(byArticle, &QHorizontalBarSeries::hovered, this, [this](bool Status, int Index) {
        // Bar index 0 is the lowest bar, which is the last tip. For example, with three tips,
        // index 0 maps to tip 2.
        const qsizetype at = FArticleTips.size() - 1 - Index;
        if (Status && at >= 0 && at < FArticleTips.size())
            QToolTip::showText(QCursor::pos(), FArticleTips[at], ArticleView);
        else
            QToolTip::hideText();
    });
    articleChart->addSeries(byArticle);
    articleChart->setTitle(QStringLiteral("Десять лучших товаров по сумме"));
    articleChart->legend()->hide();
    auto* names = new QBarCategoryAxis;
    names->append(bottomUp);
    names->setLabelsFont(AxisFont());
    // The labels are short already; the chart gives them the room they need instead of "...".
    names->setTruncateLabels(false);
    articleChart->addAxis(names, Qt::AlignLeft);
    byArticle->attachAxis(names);
    // After sorting, the front article has the highest sum; with no articles, the axis gets 0 and
    // so the range 0 to 1.
    QValueAxis* articleValues = ValueAxis(top.empty() ? 0 : top.front().Sum);
    articleChart->addAxis(articleValues, Qt::AlignBottom);
    byArticle->attachAxis(articleValues);
    Settle();
}
