// The printed sales report "Отчет по продажам": the rows of the sales table in its present order
// with their totals, one section per shift number when the period has more than one shift, and
// the period's total at the end. Built without a window, so the command line exports it too.
#pragma once

#include "Report.h"
#include "SalesSums.h"
#include "SalesTables.h"

#include <QString>

class TSalesList;

class TSalesReport {
public:
    static inline const QList<double> ColumnWidths = {71.8, 253.2, 83.1, 64.3, 86.9, 71.8, 86.9};
    // The sums of a view: its row names, "Чеков", "Продано", "Сумма", "Возвраты", "Сумма возвратов".
    static inline const QList<double> SumColumnWidths = {218.1, 70.0, 105.0, 110.0, 105.0, 110.0};

    // The sums a footer shows: of a shift, or of the whole period.
    struct TTotals {
        Currency Sum;
        Currency RetSum;
    };

    // "Отчет по продажам за 05.03.2024", or with two dates "... за 01.03.2024 - 05.03.2024".
    static QString TitleText(const QString& DateText);

    // The value of a report variable: a field of Row ("Code", "Name", "Count", "Sum", "Price",
    // "ZetNum", "RetCount", "RetSum"), "Date", or the totals "TotalSum" and "RetTotalSum" of the
    // section being output. Other names leave Value as it is.
    static void GetValue(const TTotals& Totals, const TSalesRow* Row, const QString& DateText, const QString& VarName,
                         QString& Value);

    // The title, then with several shifts a section per shift number from the lowest to the
    // highest (a number without rows gets an empty one) followed by the period's total "Итого за
    // период:", otherwise one table whose footer is the period's total. With several registers,
    // a section per register (its shifts as above) closed by its subtotal "Итого по ЭККА ...:",
    // then the period's total of all of them. Reads the tables and the list only.
    static TReport Build(const TSalesTables& Tables, const TSalesList& List, const QString& DateText);
    // "Отчет по продажам за ... по дням": the rows of a view (By) and the period's total; with
    // several registers, first a section per register with its subtotal, then "Все ЭККА" with
    // the rows of all of them.
    static TReport BuildSums(const TSalesSums& Sums, const QList<TSalesRegister>& Registers, TSalesBy By,
                             const QDate& First, const QDate& Last, const QString& DateText);
    // "ЭККА Касса 1 (зав. номер ТЗ00000001)", or the serial number alone for a register without a name.
    static QString RegisterCaption(const TSalesRegister& Register);
};
