/*
 * Gathers per-register sums by day, hour and department as the rebuild hands over receipts, and
 * rolls them up into the rows of one view. AddReceipt files each line under a packed
 * day-hour-department key and counts each receipt once per day and hour. Rows maps those keys to
 * the view's buckets and adds empty rows for the range's days, weeks or months and for the hours
 * between the first and last with sales. It then labels each row in bucket order. The other
 * functions name the views and write rows as CSV.
 */
#include "SalesSums.h"

#include "CheckHeaderRec.h"
#include "CsvParser.h"
#include "FormatSettings.h"
#include "SalesList.h"

#include <algorithm>
#include <map>

namespace {

// A receipt whose header holds no calendar date is counted on this day, shown as "-".
constexpr int64_t NoDay = 0;

// Day sits above bit 16, the hour in bits 8 to 15 and the department in the low 8 bits; hour and
// department are masked to 8 bits. Example: day 2460000, hour 14, department 3 gives (2460000 <<
// 16) | 3587.
uint64_t CellKey(int64_t Day, int Hour, int Dep) {
    return (static_cast<uint64_t>(Day) << 16) | (static_cast<uint64_t>(Hour & 0xFF) << 8) |
           static_cast<uint64_t>(Dep & 0xFF);
}
int64_t DayOf(uint64_t Key) {
    return static_cast<int64_t>(Key >> 16);
}
int HourOf(uint64_t Key) {
    return static_cast<int>((Key >> 8) & 0xFF);
}
int DepOf(uint64_t Key) {
    return static_cast<int>(Key & 0xFF);
}

// Months numbered one after another across years: March 2024 is 2024 * 12 + 2 = 24290, so KeyText
// can recover the month and year.
int64_t MonthOrder(const QDate& D) {
    return int64_t(D.year()) * 12 + D.month() - 1;
}

// The row a day, hour and department fall into, by its order number.
int64_t Bucket(TSalesBy By, int64_t Day, int Hour, int Dep) {
    const QDate d = QDate::fromJulianDay(Day);
    switch (By) {
    case TSalesBy::sbDay:
        return Day;
    case TSalesBy::sbWeek:
        // Qt numbers Monday 1, so a week's bucket is its Monday's day number: a Wednesday maps to
        // Day - 2.
        return Day == NoDay ? NoDay : Day - (d.dayOfWeek() - 1);
    case TSalesBy::sbMonth:
        // The month bucket of an undated receipt is -1, below every real month, so its row sorts
        // first.
        return Day == NoDay ? -1 : MonthOrder(d);
    case TSalesBy::sbHour:
        return Hour;
    case TSalesBy::sbDepartment:
    case TSalesBy::sbArticles:
        break;
    }
    // The department view and the article view both bucket by department.
    return Dep;
}

QString MonthName(int Month) {
    static const char* names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return QString::fromUtf8(names[(Month - 1) % 12]);
}

QString DayText(int64_t Day) {
    return Day == NoDay ? QStringLiteral("-") : FormatShortDate(QDate::fromJulianDay(Day));
}

// The text of a row: a week is shown as its days within the range.
QString KeyText(TSalesBy By, int64_t Order, const QDate& First, const QDate& Last) {
    switch (By) {
    case TSalesBy::sbDay:
        return DayText(Order);
    case TSalesBy::sbWeek: {
        if (Order == NoDay)
            return DayText(NoDay);
        // A week reaching past the range is clipped to it: when First is a Wednesday, its first
        // week shows Wednesday to Sunday.
        int64_t from = Order, to = Order + 6;
        if (First.isValid())
            from = std::max<int64_t>(from, First.toJulianDay());
        if (Last.isValid())
            to = std::min<int64_t>(to, Last.toJulianDay());
        return from == to ? DayText(from) : DayText(from) + QStringLiteral(" - ") + DayText(to);
    }
    case TSalesBy::sbMonth:
        // Order 24290 gives month 24290 % 12 + 1 = 3 and year 24290 / 12 = 2024, shown as "Март
        // 2024".
        return Order < 0 ? DayText(NoDay) : QStringLiteral("%1 %2").arg(MonthName(int(Order % 12) + 1)).arg(Order / 12);
    case TSalesBy::sbHour:
        // Hour 9 shows as "09:00 - 10:00".
        return QStringLiteral("%1:00 - %2:00")
            .arg(Order, 2, 10, QLatin1Char('0'))
            .arg(Order + 1, 2, 10, QLatin1Char('0'));
    case TSalesBy::sbDepartment:
    case TSalesBy::sbArticles:
        break;
    }
    return QStringLiteral("Отдел %1").arg(Order);
}

// The rows every view lists even without sales: the days, weeks or months of the range.
std::vector<int64_t> RangeBuckets(TSalesBy By, const QDate& First, const QDate& Last) {
    std::vector<int64_t> buckets;
    // An invalid or reversed range, and the hour and department views, get no fixed rows.
    if (!First.isValid() || !Last.isValid() || Last < First)
        return buckets;
    if (By != TSalesBy::sbDay && By != TSalesBy::sbWeek && By != TSalesBy::sbMonth)
        return buckets;
    // Days run in order and buckets never go down, so checking only the last bucket is enough to
    // keep each week or month once.
    for (int64_t day = First.toJulianDay(); day <= Last.toJulianDay(); ++day) {
        const int64_t b = Bucket(By, day, 0, 0);
        if (buckets.empty() || buckets.back() != b)
            buckets.push_back(b);
    }
    return buckets;
}

} // namespace

std::optional<TSalesBy> SalesByFromName(const QString& Name) {
    // sbArticles has no name here; names match regardless of case.
    static const std::pair<const char*, TSalesBy> names[] = {{"day", TSalesBy::sbDay},
                                                             {"week", TSalesBy::sbWeek},
                                                             {"month", TSalesBy::sbMonth},
                                                             {"hour", TSalesBy::sbHour},
                                                             {"department", TSalesBy::sbDepartment}};
    for (const auto& [name, by] : names)
        if (Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return by;
    return std::nullopt;
}

QString SalesByTitle(TSalesBy By) {
    switch (By) {
    case TSalesBy::sbDay:
        return QStringLiteral("День");
    case TSalesBy::sbWeek:
        return QStringLiteral("Неделя");
    case TSalesBy::sbMonth:
        return QStringLiteral("Месяц");
    case TSalesBy::sbHour:
        return QStringLiteral("Час");
    case TSalesBy::sbDepartment:
        return QStringLiteral("Отдел");
    case TSalesBy::sbArticles:
        break;
    }
    return QStringLiteral("Товар");
}

QString SalesByCaption(TSalesBy By) {
    switch (By) {
    case TSalesBy::sbDay:
        return QStringLiteral("по дням");
    case TSalesBy::sbWeek:
        return QStringLiteral("по неделям");
    case TSalesBy::sbMonth:
        return QStringLiteral("по месяцам");
    case TSalesBy::sbHour:
        return QStringLiteral("по часам");
    case TSalesBy::sbDepartment:
        return QStringLiteral("по отделам");
    case TSalesBy::sbArticles:
        break;
    }
    return QStringLiteral("по товарам");
}

TSalesSumRow SalesSumTotal(const std::vector<TSalesSumRow>& Rows) {
    // The total's Key stays empty and its Order 0.
    TSalesSumRow t;
    for (const TSalesSumRow& r : Rows) {
        t.Receipts += r.Receipts;
        t.Count += r.Count;
        t.Sum += r.Sum;
        t.RetCount += r.RetCount;
        t.RetSum += r.RetSum;
    }
    return t;
}

void TSalesSums::AddReceipt(const QString& Serial, const TCheckHeaderRec& Header, const TSalesList& Lines) {
    if (Lines.GetCount() == 0)
        return;
    // The header's year is taken as an offset from 2000; an impossible date becomes NoDay.
    const QDate date(2000 + Header.Date.Year, Header.Date.Month, Header.Date.Day);
    const int64_t day = date.isValid() ? date.toJulianDay() : NoDay;
    // An hour of 24 or more is counted as hour 0.
    const int hour = Header.Date.Hour < 24 ? Header.Date.Hour : 0;
    TRegister& r = FRegisters[Serial];
    // Receipts per day and hour are kept apart from the cells, under department 0, so a receipt
    // selling in several departments counts once here.
    ++r.Receipts[CellKey(day, hour, 0)];
    for (int i = 0; i < Lines.GetCount(); ++i) {
        const TSaleItemRec& line = Lines.Item(i);
        TCell& c = r.Cells[CellKey(day, hour, line.Dep)];
        // A negative code marks a return; its count and sum go to the return columns as they are.
        if (line.Code < 0) {
            c.RetCount += line.Count;
            c.RetSum += line.Sum;
        } else {
            c.Count += line.Count;
            c.Sum += line.Sum;
        }
        // A receipt counts once in each department it sold in; its lines are few.
        bool seen = false;
        // A later line in a department already seen on this receipt adds sums but not another
        // receipt.
        for (int j = 0; j < i && !seen; ++j)
            seen = Lines.Item(j).Dep == line.Dep;
        if (!seen)
            ++c.Receipts;
    }
}

std::vector<TSalesSumRow> TSalesSums::Rows(TSalesBy By, const QDate& First, const QDate& Last,
                                           const QStringList& Serials) const {
    std::map<int64_t, TSalesSumRow> rows;
    // Indexing creates the empty rows of the range, so days without sales still appear.
    for (const int64_t b : RangeBuckets(By, First, Last))
        rows[b];
    for (auto reg = FRegisters.cbegin(); reg != FRegisters.cend(); ++reg) {
        if (!Serials.isEmpty() && !Serials.contains(reg.key()))
            continue;
        for (const auto& [key, cell] : reg->Cells) {
            TSalesSumRow& row = rows[Bucket(By, DayOf(key), HourOf(key), DepOf(key))];
            row.Count += cell.Count;
            row.Sum += cell.Sum;
            row.RetCount += cell.RetCount;
            row.RetSum += cell.RetSum;
            // Only the department view takes receipts from the cells; the others take the per
            // day-and-hour counts, so a receipt is not counted once per department.
            if (By == TSalesBy::sbDepartment)
                row.Receipts += cell.Receipts;
        }
        if (By != TSalesBy::sbDepartment)
            for (const auto& [key, count] : reg->Receipts)
                rows[Bucket(By, DayOf(key), HourOf(key), 0)].Receipts += count;
    }
    // The hours of the shop's day: from the first to the last with sales.
    if (By == TSalesBy::sbHour && !rows.empty())
        for (int64_t h = rows.begin()->first; h < rows.rbegin()->first; ++h)
            rows[h];
    std::vector<TSalesSumRow> result;
    result.reserve(rows.size());
    // The map is ordered by bucket, so rows come out in ascending order; Order and Key are set
    // only here.
    for (auto& [order, row] : rows) {
        row.Order = order;
        row.Key = KeyText(By, order, First, Last);
        result.push_back(std::move(row));
    }
    return result;
}

QString SalesSumsCsvText(const std::vector<TSalesSumRow>& Rows) {
    const TCsvParser csv;
    QString text;
    for (const TSalesSumRow& r : Rows) {
        // Counts are written with three decimals and money with two.
        text += csv.JoinLine({r.Key, QString::number(r.Receipts), r.Count.ToFixed(3), r.Sum.ToFixed(2),
                              r.RetCount.ToFixed(3), r.RetSum.ToFixed(2)});
        text += QLatin1String("\r\n");
    }
    return text;
}
