// The sums of a period's receipts by day, week, month, hour of the day and department, gathered
// from the receipts as the rebuild merges them, so that every view is a roll-up of one read.
#pragma once

#include "Currency.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct TCheckHeaderRec;
class TSalesList;

// How the sales of a period are put together: per article and shift (the sales table), or sums
// per day, week, month, hour of the day or department.
enum class TSalesBy { sbArticles, sbDay, sbWeek, sbMonth, sbHour, sbDepartment };

// "day", "week", "month", "hour", "department" (the command line's words); nullopt otherwise.
std::optional<TSalesBy> SalesByFromName(const QString& Name);
// The title of the view's first column: "День", "Неделя", "Месяц", "Час", "Отдел".
QString SalesByTitle(TSalesBy By);
// How the view is named in a list and after a report's title: "по дням", "по неделям" ...;
// "по товарам" for the sales table.
QString SalesByCaption(TSalesBy By);

struct TSalesSumRow {
    QString Key;       // the day, week, month, hour or department as shown
    int64_t Order = 0; // the rows' order: a day number, an hour, a department
    int Receipts = 0;  // receipts with lines in it
    Currency Count;
    Currency Sum;
    Currency RetCount;
    Currency RetSum;
    bool operator==(const TSalesSumRow&) const = default;
};

// The column totals of rows ("Итого"); its Key is empty.
TSalesSumRow SalesSumTotal(const std::vector<TSalesSumRow>& Rows);

class TSalesSums {
public:
    // Adds a receipt of register Serial: its day and hour from its header, each line in its
    // department; lines with a negative code are returns (their counts and sums are positive).
    // A receipt without lines adds nothing.
    void AddReceipt(const QString& Serial, const TCheckHeaderRec& Header, const TSalesList& Lines);
    void Clear() { FRegisters.clear(); }
    bool IsEmpty() const { return FRegisters.empty(); }

    // The rows of a view of the registers Serials (every register added when empty): each day,
    // week or month from First to Last, also those without sales (weeks and months shown within
    // the range); the hours from the first to the last with sales; the departments with sales.
    std::vector<TSalesSumRow> Rows(TSalesBy By, const QDate& First, const QDate& Last,
                                   const QStringList& Serials = QStringList()) const;

private:
    struct TCell {
        Currency Count, Sum, RetCount, RetSum;
        int Receipts = 0;
    };
    // Per register: the sums per day, hour and department, and the receipts per day and hour.
    struct TRegister {
        std::unordered_map<uint64_t, TCell> Cells;
        std::unordered_map<uint64_t, int> Receipts;
    };
    QHash<QString, TRegister> FRegisters;
};

// The rows as CSV text: a header-less line per row, fields Key;Receipts;Count;Sum;RetCount;RetSum,
// counts with three decimals and money with two, "." as the decimal separator, lines ended with
// CR LF.
QString SalesSumsCsvText(const std::vector<TSalesSumRow>& Rows);
