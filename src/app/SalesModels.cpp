#include "SalesModels.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QHorizontalBarSeries>
#include <QMap>
#include <QValueAxis>
#include <QHBoxLayout>
#include <algorithm>

namespace {

QString Formatted(Currency value, const QString& format) {
    if (format.isEmpty())
        return value.ToString();
    const qsizetype point = format.indexOf(u'.');
    int decimals = 0;
    if (point >= 0)
        while (point + 1 + decimals < format.size() && format[point + 1 + decimals] == u'0')
            ++decimals;
    // Text after the digits (a trailing blank) is kept.
    return value.ToFixed(decimals) + format.mid(point < 0 ? format.size() : point + 1 + decimals);
}

Currency FieldValue(const TSalesRow& r, TSalesField f) {
    switch (f) {
    case TSalesField::Count: return r.Count;
    case TSalesField::Sum: return r.Sum;
    case TSalesField::Price: return r.Price;
    case TSalesField::RetSum: return r.RetSum;
    case TSalesField::RetCount: return r.RetCount;
    case TSalesField::RetPrice: return r.RetPrice;
    default: return {};
    }
}

bool IsMoney(TSalesField f) {
    return f == TSalesField::Count || f == TSalesField::Sum || f == TSalesField::Price || f == TSalesField::RetSum ||
           f == TSalesField::RetCount || f == TSalesField::RetPrice;
}

} // namespace

TSalesTableModel::TSalesTableModel(const TSalesTables& Tables, QList<TGridColumn> Columns, QObject* parent)
    : TTableModel(parent), FTables(Tables), FColumns(std::move(Columns)) {}

void TSalesTableModel::Reset() {
    beginResetModel();
    endResetModel();
}

bool TSalesTableModel::Refresh() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return true;
}

QString TSalesTableModel::FieldOf(int column) const {
    return column >= 0 && column < FColumns.size() ? FColumns[column].Field : QString();
}

int TSalesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTables.Rows().size());
}

int TSalesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QString TSalesTableModel::Text(int row, int column) const {
    const TSalesRow& r = FTables.Rows().at(static_cast<size_t>(row));
    const TSalesField f = SalesFieldByName(FColumns[column].Field);
    if (IsMoney(f))
        return Formatted(FieldValue(r, f), FFormats.value(column));
    return SalesFieldText(r, f);
}

int32_t TSalesTableModel::ZetNumOf(int row) const {
    return FTables.Rows().at(static_cast<size_t>(row)).ZetNum;
}

QVariant TSalesTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const TSalesField f = SalesFieldByName(FColumns[index.column()].Field);
        return QVariant::fromValue(IsMoney(f) || f == TSalesField::Code || f == TSalesField::ZetNum
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant TSalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FColumns.size())
        return FColumns[section].Title;
    return TTableModel::headerData(section, orientation, role);
}

TZSumModel::TZSumModel(const TSalesTables& Tables, QObject* parent) : QAbstractTableModel(parent), FTables(Tables) {}

void TZSumModel::Reset() {
    beginResetModel();
    endResetModel();
}

int TZSumModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTables.ZetRows().size());
}

int TZSumModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TZSumModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TZSumRow& r = FTables.ZetRows().at(static_cast<size_t>(index.row()));
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return QString::number(r.ZetNum);
        case 1: return r.Sum.ToFixed(2);
        default: return r.RetSum.ToFixed(2);
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TZSumModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        static const char* titles[] = {"Номер смены", "Сумма", "Сумма возвратов"};
        return QString::fromUtf8(titles[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TSalesFooterModel::SetTexts(const QStringList& Texts) {
    beginResetModel();
    FTexts = Texts;
    endResetModel();
}

int TSalesFooterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

int TSalesFooterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTexts.size());
}

QVariant TSalesFooterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return FTexts.value(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role == Qt::FontRole) {
        QFont f(QStringLiteral("Tahoma"), 9);
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant TSalesFooterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

TSalesChart::TSalesChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ShiftView = new QChartView(this);
    ArticleView = new QChartView(this);
    for (QChartView* v : {ShiftView, ArticleView}) {
        v->setRenderHint(QPainter::Antialiasing);
        v->chart()->legend()->setAlignment(Qt::AlignBottom);
        v->chart()->setMargins(QMargins(2, 2, 2, 2));
        layout->addWidget(v, 1);
    }
}

void TSalesChart::Fill(const TSalesTables& Tables) {
    // Sums per shift of the rows shown.
    QMap<int32_t, std::pair<double, double>> shifts;
    for (const TSalesRow& r : Tables.Rows()) {
        auto& s = shifts[r.ZetNum];
        s.first += r.Sum.ToDouble();
        s.second += r.RetSum.ToDouble();
    }
    FShiftLabels.clear();
    auto* sales = new QBarSet(QStringLiteral("Сумма"));
    auto* returns = new QBarSet(QStringLiteral("Сумма возвратов"));
    double highest = 0;
    for (auto it = shifts.cbegin(); it != shifts.cend(); ++it) {
        FShiftLabels << QString::number(it.key());
        *sales << it->first;
        *returns << it->second;
        highest = std::max({highest, it->first, it->second});
    }
    QChart* shiftChart = ShiftView->chart();
    shiftChart->removeAllSeries();
    for (QAbstractAxis* a : shiftChart->axes()) {
        shiftChart->removeAxis(a);
        delete a; // the chart lets go of a removed axis
    }
    auto* byShift = new QBarSeries;
    byShift->append(sales);
    byShift->append(returns);
    shiftChart->addSeries(byShift);
    shiftChart->setTitle(QStringLiteral("Продажи по сменам"));
    auto* shiftAxis = new QBarCategoryAxis;
    shiftAxis->append(FShiftLabels);
    shiftChart->addAxis(shiftAxis, Qt::AlignBottom);
    byShift->attachAxis(shiftAxis);
    auto* shiftValues = new QValueAxis;
    shiftValues->setRange(0, highest > 0 ? highest * 1.1 : 1);
    shiftValues->setLabelFormat(QStringLiteral("%.0f"));
    shiftValues->setTickCount(3);
    shiftChart->addAxis(shiftValues, Qt::AlignLeft);
    byShift->attachAxis(shiftValues);

    // The ten articles with the highest sums over all shown shifts.
    struct TArticle {
        QString Name;
        double Sum = 0;
    };
    QMap<std::pair<QString, int32_t>, TArticle> articles;
    for (const TSalesRow& r : Tables.Rows()) {
        TArticle& a = articles[{r.Serial, r.Code}];
        a.Name = r.Name.isEmpty() ? QString::number(r.Code) : r.Name;
        a.Sum += r.Sum.ToDouble();
    }
    std::vector<TArticle> top(articles.cbegin(), articles.cend());
    std::stable_sort(top.begin(), top.end(), [](const TArticle& a, const TArticle& b) { return a.Sum > b.Sum; });
    std::erase_if(top, [](const TArticle& a) { return a.Sum <= 0; });
    if (top.size() > TopArticles)
        top.resize(TopArticles);
    FArticleLabels.clear();
    auto* articleSums = new QBarSet(QStringLiteral("Сумма"));
    // The best seller at the top: horizontal bars are drawn from the bottom up.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        *articleSums << it->Sum;
        FArticleLabels.prepend(it->Name);
    }
    QStringList bottomUp = FArticleLabels;
    std::reverse(bottomUp.begin(), bottomUp.end());
    QChart* articleChart = ArticleView->chart();
    articleChart->removeAllSeries();
    for (QAbstractAxis* a : articleChart->axes()) {
        articleChart->removeAxis(a);
        delete a; // the chart lets go of a removed axis
    }
    auto* byArticle = new QHorizontalBarSeries;
    byArticle->append(articleSums);
    articleChart->addSeries(byArticle);
    articleChart->setTitle(QStringLiteral("Десять лучших товаров по сумме"));
    articleChart->legend()->hide();
    auto* names = new QBarCategoryAxis;
    names->append(bottomUp);
    articleChart->addAxis(names, Qt::AlignLeft);
    byArticle->attachAxis(names);
    auto* articleValues = new QValueAxis;
    articleValues->setRange(0, top.empty() ? 1 : top.front().Sum * 1.1);
    articleValues->setLabelFormat(QStringLiteral("%.0f"));
    articleValues->setTickCount(3);
    articleChart->addAxis(articleValues, Qt::AlignBottom);
    byArticle->attachAxis(articleValues);
}
