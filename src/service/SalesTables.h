// The sales of a day or a range as the sales page and the sales report show them: one row per
// article and shift with the quantities, average prices and sums of sales and returns, and one
// row per shift number with its totals. Filled from the merged sales list of the receipt rebuild.
#pragma once

#include "Currency.h"
#include "RegisterList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TSalesList;

struct TSalesRow {
    static constexpr int SerialSize = 10;
    static constexpr int NameSize = 30;

    QString Serial;
    QString Register; // the register's name; empty when the tables know none
    int32_t Code = 0; // the article's code, also for returns
    QString Name;
    Currency Count;
    Currency Sum;
    Currency Price; // Sum / Count in hundredths
    int32_t ZetNum = 0;
    Currency RetSum;
    Currency RetCount;
    Currency RetPrice; // RetSum / RetCount in hundredths

    bool operator==(const TSalesRow&) const = default;
};

struct TZSumRow {
    QString Serial;   // left empty, unless the tables put several registers together
    QString Register; // likewise, the register's name
    Currency Sum;
    Currency RetSum;
    int32_t ZetNum = 0;

    bool operator==(const TZSumRow&) const = default;
};

// Sum / Count rounded to hundredths, ties to even (10.00 / 3 gives 3.33, 0.05 / 2 gives 0.02);
// 0 for a count of 0.
Currency AveragePrice(Currency Sum, Currency Count);

// The fields of a sales row by name, for sorting and the report's variables.
enum class TSalesField { Serial, Register, Code, Name, Count, Sum, Price, ZetNum, RetSum, RetCount, RetPrice, Unknown };
TSalesField SalesFieldByName(const QString& Name);
// A field's value as text: numbers with "." and no trailing zeros ("12.5"), as the report reads them.
QString SalesFieldText(const TSalesRow& Row, TSalesField Field);

// Shift numbers far apart are not listed one by one: when the highest and lowest shift lie this
// many numbers apart or more, only the shifts that have lines are listed.
constexpr int64_t MaxListedShiftSpan = 100;
// The shifts the shift table and the report list, in ascending order: every number from the
// lowest to the highest shift of the lines not removed, also numbers no line carries, while they
// lie less than MaxListedShiftSpan apart; otherwise the numbers the lines carry. With a Serial,
// of that register's lines alone (each register counts its own shifts).
std::vector<int32_t> ListedShifts(const TSalesList& List, const QString& Serial = QString());

class TSalesTables {
public:
    // The registers put together, in the order their sections are shown; their names go beside
    // the serial numbers of the rows filled after this. With more than one, the shift table has a
    // row per register and shift.
    void SetRegisters(const QList<TSalesRegister>& Registers);
    const QList<TSalesRegister>& Registers() const { return FRegisters; }
    bool SeveralRegisters() const { return FRegisters.size() > 1; }
    QString RegisterName(const QString& Serial) const { return FNames.value(Serial); }

    // Rows of the list: sales of every line with a count and a code of 0 or above, then each
    // return put on the row of its register, article and shift (returns of one article in one
    // shift add up), or on a row of its own with nothing sold; sorted by shift and code. The shift
    // table gets a row for every shift of ListedShifts. Removed lines give no row. The totals of
    // all sales and all returns go into LastTotalSum and LastRetTotalSum.
    void FillMemDSFFromSalesList(const TSalesList& List);
    void FillZetDetTableFromSalesList(const TSalesList& List);
    // Removes the shift's rows from both tables and marks its lines in the list removed (count,
    // sum and price cleared), so that its totals and shift range no longer count it. With a
    // Serial, the shift of that register alone.
    void DeleteZetNumFromSalesDS(int32_t ZetNum, TSalesList& List, const QString& Serial = QString());

    // Sorts the rows in memory by fields: "ZetNum, Code", "Sum DESC". Stable; unknown fields are
    // left out of the order.
    void Sort(const QString& Order);
    // Sorts the shift rows likewise, by "ZetNum", "Sum" or "RetSum".
    void SortShifts(const QString& Order);
    void Clear();

    const std::vector<TSalesRow>& Rows() const { return FRows; }
    const std::vector<TZSumRow>& ZetRows() const { return FZetRows; }
    bool IsEmpty() const { return FRows.empty(); }

    // Column totals of the rows held now.
    Currency TotalCount() const;
    Currency TotalSum() const;
    Currency TotalRetCount() const;
    Currency TotalRetSum() const;

    Currency LastTotalSum;
    Currency LastRetTotalSum;

private:
    std::vector<TSalesRow> FRows;
    std::vector<TZSumRow> FZetRows;
    QList<TSalesRegister> FRegisters;
    QHash<QString, QString> FNames; // serial -> name
};

// The rows as CSV text: a header-less line per row, fields Serial;ZetNum;Code;Name;Count;Price;Sum;
// RetCount;RetSum, counts with three decimals and money with two, "." as the decimal separator,
// text fields quoted as the article CSV quotes them, lines ended with CR LF. WithRegister adds the
// register's name as a tenth field (the rows of several registers).
QString SalesCsvText(const std::vector<TSalesRow>& Rows, bool WithRegister = false);
