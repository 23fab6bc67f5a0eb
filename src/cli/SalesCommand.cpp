#include "SalesCommand.h"

#include "AppError.h"
#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "FormatSettings.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "SalesReport.h"
#include "SalesService.h"
#include "SalesTables.h"
#include "SaveFile.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <limits>

namespace {

bool ParseDate(const QString& Text, QDate& Date) {
    Date = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    return Date.isValid();
}

QString Cell(const QString& Text, int Width) {
    return Width < 0 ? Text.leftJustified(-Width) : Text.rightJustified(Width);
}

void PrintTable(TCliContext& C, const TSalesTables& T) {
    auto line = [&](const QStringList& f) {
        C.Print(Cell(f[0], -10) + u' ' + Cell(f[1], 6) + u' ' + Cell(f[2], 8) + u' ' + Cell(f[3], -30) + u' ' +
                Cell(f[4], 12) + u' ' + Cell(f[5], 10) + u' ' + Cell(f[6], 12) + u' ' + Cell(f[7], 12) + u' ' +
                Cell(f[8], 12));
    };
    line({QStringLiteral("Зав. номер"), QStringLiteral("Смена"), QStringLiteral("Код"), QStringLiteral("Наименование"),
          QStringLiteral("Продано"), QStringLiteral("Ср. цена"), QStringLiteral("Сумма"), QStringLiteral("Возвраты"),
          QStringLiteral("Сумма возвр.")});
    for (const TSalesRow& r : T.Rows())
        line({r.Serial, QString::number(r.ZetNum), QString::number(r.Code), r.Name, r.Count.ToFixed(3),
              r.Price.ToFixed(2), r.Sum.ToFixed(2), r.RetCount.ToFixed(3), r.RetSum.ToFixed(2)});
    line({QStringLiteral("Итого:"),
          {},
          {},
          {},
          T.TotalCount().ToFixed(3),
          {},
          T.TotalSum().ToFixed(2),
          T.TotalRetCount().ToFixed(3),
          T.TotalRetSum().ToFixed(2)});
}

bool WriteCsv(TCliContext& C, const QString& Path, const TSalesTables& T) {
    TSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(win1251::Encode(SalesCsvText(T.Rows()))) < 0 || !file.commit()) {
        C.Notifier.ShowMessage(QStringLiteral("Не удалось записать файл %1: %2").arg(Path, file.errorString()));
        return false;
    }
    C.Print(Path);
    return true;
}

} // namespace

int SalesCommand(TCliContext& C) {
    const TCliOptions& o = C.Options;
    QDate first, last;
    if (!ParseDate(o.Date, first)) {
        C.Notifier.ShowMessage(QStringLiteral("sales: укажите --date ГГГГ-ММ-ДД"));
        return ceUsage;
    }
    last = first;
    if (!o.To.isEmpty() && !ParseDate(o.To, last)) {
        C.Notifier.ShowMessage(QStringLiteral("sales: --to ГГГГ-ММ-ДД"));
        return ceUsage;
    }
    if (last < first) {
        C.Notifier.ShowMessage(QStringLiteral("sales: дата --to раньше даты --date"));
        return ceUsage;
    }

    QString serial;
    if (o.Autonomous) {
        serial = C.Service.GetLastDBCashSerial();
    } else {
        // As "Прочитать продажи": the journal of the range is downloaded, replacing what was stored.
        const int result = C.WithRegister([&] {
            if (!C.Service.ReadJournalToDB(first, last, true))
                return int(ceFailed);
            serial = C.Service.CashSerialText();
            return int(ceOK);
        });
        if (result != ceOK)
            return result;
    }
    // Every receipt that disagrees is named: a script reads the whole list.
    const TSalesResult sales = ComputeSales(C.Service, {first, last, {serial}});
    if (sales.Code == TSalesCode::scRefused)
        return ceFailed;
    const TSalesTables& tables = sales.Tables;
    if (!sales.Mismatches.empty())
        C.Notifier.ShowMessage(salesmessages::SumMismatchText(sales.Mismatches, std::numeric_limits<int>::max()));
    if (tables.IsEmpty())
        C.Notifier.ShowMessage(salesmessages::NoSales);

    int result = ceOK;
    if (!o.CsvFile.isEmpty() && !WriteCsv(C, o.CsvFile, tables))
        result = ceFailed;
    if (!o.PdfFile.isEmpty() || !o.XlsxFile.isEmpty()) {
        if (tables.IsEmpty()) {
            C.Notifier.ShowMessage(QStringLiteral("Нет данных для формирования отчета!"));
        } else {
            const TReportLayout layout(
                TSalesReport::Build(tables, *sales.List, salesmessages::PeriodText(first, last)));
            const struct {
                const QString& Path;
                bool (*Write)(const TReportLayout&, const QString&, QString*);
            } outputs[] = {{o.PdfFile, TReportExport::ToPdf}, {o.XlsxFile, TReportExport::ToXlsx}};
            for (const auto& out : outputs) {
                if (out.Path.isEmpty())
                    continue;
                QString error;
                if (out.Write(layout, out.Path, &error)) {
                    C.Print(out.Path);
                } else {
                    C.Notifier.ShowMessage(error);
                    result = ceFailed;
                }
            }
        }
    }
    if (o.CsvFile.isEmpty() && o.PdfFile.isEmpty() && o.XlsxFile.isEmpty() && !tables.IsEmpty())
        PrintTable(C, tables);
    return result;
}
