#include "SalesReport.h"

#include "SalesList.h"

#include <QColor>

namespace {

const TCellStyle TitleStyle = TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter | Qt::AlignTop);
const TCellStyle ZetHeaderStyle = TCellStyle()
                                      .WithFont(10, true)
                                      .WithAlign(Qt::AlignCenter)
                                      .WithFrames(fsLeft | fsTop | fsRight)
                                      .WithFill(QColor(192, 192, 192));
const TCellStyle HeaderStyle =
    TCellStyle().WithFont(10, true).WithAlign(Qt::AlignCenter).WithFrames(fsAll).WithFill(QColor(228, 228, 228));
const TCellStyle RowStyle = TCellStyle().WithFont(10, false).WithFrames(fsLeft | fsRight | fsBottom);
const TCellStyle NumberStyle = RowStyle.WithAlign(Qt::AlignRight | Qt::AlignTop);
const TCellStyle FooterStyle = TCellStyle().WithFont(12, true).WithAlign(Qt::AlignLeft | Qt::AlignTop);
const TCellStyle FooterNumberStyle =
    FooterStyle.WithAlign(Qt::AlignRight | Qt::AlignTop).WithFormat(QStringLiteral("%2.2f"));

const QString Money = QStringLiteral("%2.2f");
const QString Quantity = QStringLiteral("%2.3f");

using TTotals = TSalesReport::TTotals;

QString Value(const TTotals& Totals, const TSalesRow* Row, const QString& DateText, const char* Name) {
    QString value;
    TSalesReport::GetValue(Totals, Row, DateText, QString::fromLatin1(Name), value);
    return value;
}

TTotals TotalsOf(const TSalesList& List, int32_t ZetNum) {
    return {List.GetTotalSum(ZetNum, false), List.GetTotalSum(ZetNum, true)};
}

void AddHeader(TReport& Report) {
    TReportBand& header = Report.AddBand(TBandKind::bkColumnHeader);
    for (const char* title : {"Код", "Наименование", "Продано", "Цена", "Сумма", "Возвраты", "Сумма возвратов"})
        header.AddText(QString::fromUtf8(title), HeaderStyle);
}

void AddRow(TReport& Report, const TSalesRow& Row, const QString& DateText) {
    auto v = [&](const char* name) { return Value(TTotals(), &Row, DateText, name); };
    Report.AddBand(TBandKind::bkData)
        .AddText(v("Code"), RowStyle.WithAlign(Qt::AlignHCenter | Qt::AlignTop))
        .AddText(v("Name"), RowStyle.WithAlign(Qt::AlignLeft | Qt::AlignTop))
        .AddText(v("Count"), NumberStyle.WithFormat(Quantity))
        .AddText(v("Price"), NumberStyle.WithFormat(Money))
        .AddText(v("Sum"), NumberStyle.WithFormat(Money))
        .AddText(v("RetCount"), NumberStyle.WithFormat(Quantity))
        .AddText(v("RetSum"), NumberStyle.WithFormat(Money));
}

void AddFooter(TReport& Report, const TTotals& Totals, const QString& DateText,
               const QString& Caption = QStringLiteral("Итого:")) {
    Report.AddBand(TBandKind::bkFooter)
        .AddText(Caption, FooterStyle, 4)
        .AddText(Value(Totals, nullptr, DateText, "TotalSum"), FooterNumberStyle)
        .AddEmpty(FooterStyle)
        .AddText(Value(Totals, nullptr, DateText, "RetTotalSum"), FooterNumberStyle);
}

} // namespace

QString TSalesReport::TitleText(const QString& DateText) {
    return QStringLiteral("Отчет по продажам за ") + DateText;
}

void TSalesReport::GetValue(const TTotals& Totals, const TSalesRow* Row, const QString& DateText,
                            const QString& VarName, QString& Value) {
    if (VarName == QStringLiteral("Date")) {
        Value = DateText;
    } else if (VarName == QStringLiteral("TotalSum")) {
        Value = Totals.Sum.ToString();
    } else if (VarName == QStringLiteral("RetTotalSum")) {
        Value = Totals.RetSum.ToString();
    } else if (Row) {
        static const QStringList rowFields = {
            QStringLiteral("Code"),  QStringLiteral("Name"),   QStringLiteral("Count"),    QStringLiteral("Sum"),
            QStringLiteral("Price"), QStringLiteral("ZetNum"), QStringLiteral("RetCount"), QStringLiteral("RetSum")};
        if (rowFields.contains(VarName))
            Value = SalesFieldText(*Row, SalesFieldByName(VarName));
    }
}

TReport TSalesReport::Build(const TSalesTables& Tables, const TSalesList& List, const QString& DateText) {
    TReport report;
    const QString title = TitleText(DateText);
    report.Title = title;
    report.SetColumns(ColumnWidths);
    report.AddBand(TBandKind::bkTitle, 26).AddText(title, TitleStyle, 0);
    if (Tables.ZetRows().size() > 1) {
        for (const int32_t zet : ListedShifts(List)) {
            report.AddBand(TBandKind::bkGroupHeader)
                .AddText(QStringLiteral("Номер смены: %1").arg(zet), ZetHeaderStyle, 0);
            AddHeader(report);
            for (const TSalesRow& row : Tables.Rows())
                if (row.ZetNum == zet)
                    AddRow(report, row, DateText);
            AddFooter(report, TotalsOf(List, zet), DateText);
            report.AddBand(TBandKind::bkGroupFooter, 12);
        }
        AddFooter(report, TotalsOf(List, -1), DateText, QStringLiteral("Итого за период:"));
    } else {
        AddHeader(report);
        for (const TSalesRow& row : Tables.Rows())
            AddRow(report, row, DateText);
        AddFooter(report, TotalsOf(List, -1), DateText);
    }
    return report;
}
