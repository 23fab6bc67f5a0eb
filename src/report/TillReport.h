// The printed reports of what happened at the till: the money by payment form ("Оплаты по формам")
// and the exceptions ("Исключения"), each with a section per register, a section per shift within
// it, and the totals of every shift, every register and the period. They carry what the files of
// the command line hold, field for field. Built without a window, so the command line exports them.
#pragma once

#include "Report.h"
#include "Till.h"

#include <QList>
#include <QString>
#include <vector>

class TTillReport {
public:
    // Форма оплаты, Документов, Получено, Сдача, Итого.
    static inline const QList<double> PaymentColumnWidths = {238.1, 100.0, 130.0, 120.0, 130.0};
    // Документ, Дата и время, Вид, Код, Наименование, Кол-во, Сумма.
    static inline const QList<double> ExceptionColumnWidths = {75.0, 150.0, 132.0, 48.0, 163.1, 65.0, 85.0};

    // "Оплаты по формам за 05.03.2024", with the note that cash put in or taken out is not counted.
    static TReport BuildPayments(const std::vector<TPaymentRow>& Rows, const QList<TSalesRegister>& Registers,
                                 const QString& DateText);
    // "Исключения за 05.03.2024": the rows in their order, and per shift, register and period the
    // rows and sums of each kind.
    static TReport BuildExceptions(const std::vector<TTillException>& Rows, const QList<TSalesRegister>& Registers,
                                   const QString& DateText);
    // "Исключения за 05.03.2024 по сменам": the totals of a view, as its file holds them.
    static TReport BuildExceptionSums(const TExceptionSums& Sums, TExceptionsBy By, const QString& DateText);
};

// The caption of a view of the exceptions: "по видам", "по сменам", "по часам", "по товарам".
QString ExceptionsByCaption(TExceptionsBy By);
