/*
 * Turns sales tables into TReport band lists: a title, optional register and shift sections with a
 * column header, data rows and a totals footer each, and a period footer at the end.
 * TSectionTotals sums the list's non-removed lines in one pass, keyed by serial and shift, so each
 * footer looks up its totals instead of summing rows again. Build makes the per-item report and
 * BuildSums the grouped-sums report. Both start from the shared title band and the report's column
 * widths.
 */
#include "SalesReport.h"

#include "ReportStyles.h"
#include "SalesList.h"

#include <QColor>

namespace {

const TCellStyle& TitleStyle = reportstyle::Title;
const TCellStyle& ZetHeaderStyle = reportstyle::Section;
const TCellStyle& HeaderStyle = reportstyle::Header;
const TCellStyle& RowStyle = reportstyle::Row;
const TCellStyle& NumberStyle = reportstyle::Number;
const TCellStyle& FooterStyle = reportstyle::Footer;
// Unlike the aliases around it, this is a copy, given the money format.
const TCellStyle FooterNumberStyle = reportstyle::FooterNumber.WithFormat(QStringLiteral("%2.2f"));

const QString& Money = reportstyle::Money;
const QString& Quantity = reportstyle::Quantity;

using TTotals = TSalesReport::TTotals;

// Fetches a row field or a total by name through GetValue; a name that GetValue does not handle
// leaves the result a default QString.
QString Value(const TTotals& Totals, const TSalesRow* Row, const QString& DateText, const char* Name) {
    QString value;
    TSalesReport::GetValue(Totals, Row, DateText, QString::fromLatin1(Name), value);
    return value;
}

// The totals of every register's shifts, and of every register, in one pass over the list; the
// key (serial, -1) holds a register's whole period, ("", -1) that of all. With one register the
// serial is left out.
class TSectionTotals {
public:
    // Each line adds to its shift's key, to its register's period (-1) and, by serial, to the
    // period of all registers. Lines with a negative code go to the return sum. Example: a line of
    // register A, shift 5, sum 10 raises (A, 5), (A, -1) and ("", -1) by 10 each. Without BySerial
    // the serial is empty, so the second add is already the period of all.
    TSectionTotals(const TSalesList& List, bool BySerial) : FBySerial(BySerial) {
        for (int i = 0; i < List.GetCount(); ++i) {
            const TSaleItemRec& line = List.Item(i);
            if (line.Removed)
                continue;
            const QString serial = BySerial ? line.Serial : QString();
            auto add = [&](const QString& Serial, int32_t ZetNum) {
                TTotals& t = FTotals[{Serial, ZetNum}];
                (line.Code < 0 ? t.RetSum : t.Sum) += line.Sum;
            };
            add(serial, line.ZetNum);
            add(serial, -1);
            // The period of all registers.
            if (BySerial)
                add(QString(), -1);
        }
    }
    // A key never added, such as a shift whose lines were all removed, gives default totals.
    TTotals Of(const QString& Serial, int32_t ZetNum) const {
        return FTotals.value({FBySerial ? Serial : QString(), ZetNum});
    }

private:
    bool FBySerial;
    QHash<std::pair<QString, int32_t>, TTotals> FTotals;
};

const TCellStyle& RegisterHeaderStyle = reportstyle::RegisterSection;

void AddHeader(TReport& Report) {
    TReportBand& header = Report.AddBand(TBandKind::bkColumnHeader);
    // Seven titles, in the order in which AddRow fills its cells.
    for (const char* title : {"Код", "Наименование", "Продано", "Цена", "Сумма", "Возвраты", "Сумма возвратов"})
        header.AddText(QString::fromUtf8(title), HeaderStyle);
}

void AddRow(TReport& Report, const TSalesRow& Row, const QString& DateText) {
    // Row values do not read totals, so an empty TTotals is passed.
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
    // The caption cell, then the sales total, an empty cell and the returns total.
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
    // Date and the two totals are answered without a row. Any other name needs a row and must be
    // one of the listed row fields; otherwise Value is left as it was.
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

QString TSalesReport::RegisterCaption(const TSalesRegister& Register) {
    // The register's name appears only when it is set; the serial appears in both forms.
    if (Register.Name.isEmpty())
        return QStringLiteral("ЭККА, зав. номер %1").arg(Register.Serial);
    return QStringLiteral("ЭККА %1 (зав. номер %2)").arg(Register.Name, Register.Serial);
}

namespace {

// The rows of one register (or of all, for an empty serial), in the tables' order, per shift.
QHash<std::pair<QString, int32_t>, std::vector<const TSalesRow*>> RowsByShift(const TSalesTables& Tables,
                                                                              bool BySerial) {
    QHash<std::pair<QString, int32_t>, std::vector<const TSalesRow*>> rows;
    for (const TSalesRow& row : Tables.Rows())
        rows[{BySerial ? row.Serial : QString(), row.ZetNum}].push_back(&row);
    return rows;
}

// One register's rows (all rows with one register): a section per shift when there are several,
// each closed by the shift's totals, otherwise one table. Returns whether shift sections were made.
bool AddShiftSections(TReport& Report, const TSalesTables& Tables, const TSalesList& List, const QString& Serial,
                      const QString& DateText, const TSectionTotals& Totals) {
    const bool several = Tables.SeveralRegisters();
    const QHash<std::pair<QString, int32_t>, std::vector<const TSalesRow*>> rows = RowsByShift(Tables, several);
    const std::vector<int32_t> shifts = ListedShifts(List, Serial);
    // One register alone: sections when the shift table lists several shifts (also after some
    // were removed from the list), as the grid's panel does.
    const bool sections = several ? shifts.size() > 1 : Tables.ZetRows().size() > 1;
    // With no sections there is one column header and this register's rows (every row when there
    // is one register) and no shift footer. The caller adds the period footer.
    if (!sections) {
        AddHeader(Report);
        for (const TSalesRow& row : Tables.Rows())
            if (!several || row.Serial == Serial)
                AddRow(Report, row, DateText);
        return false;
    }
    // For each shift: a heading band, the column header, its rows, its totals and a closing band
    // of height 12. A listed shift without rows gets the heading, the header and the footer alone,
    // since value returns an empty vector.
    for (const int32_t zet : shifts) {
        Report.AddBand(TBandKind::bkGroupHeader).AddText(QStringLiteral("Номер смены: %1").arg(zet), ZetHeaderStyle, 0);
        AddHeader(Report);
        for (const TSalesRow* row : rows.value({several ? Serial : QString(), zet}))
            AddRow(Report, *row, DateText);
        AddFooter(Report, Totals.Of(Serial, zet), DateText);
        Report.AddBand(TBandKind::bkGroupFooter, 12);
    }
    return true;
}

TReport NewReport(const QString& Title, const QList<double>& Columns) {
    return reportstyle::NewReport(Title, Columns);
}

} // namespace

TReport TSalesReport::Build(const TSalesTables& Tables, const TSalesList& List, const QString& DateText) {
    TReport report = NewReport(TitleText(DateText), ColumnWidths);
    const TSectionTotals totals(List, Tables.SeveralRegisters());
    // With one register, the period footer gets the period caption only when shift sections were
    // made.
    if (!Tables.SeveralRegisters()) {
        const bool sections = AddShiftSections(report, Tables, List, QString(), DateText, totals);
        AddFooter(report, totals.Of(QString(), -1), DateText,
                  sections ? QStringLiteral("Итого за период:") : QStringLiteral("Итого:"));
        return report;
    }
    // With several registers, each register is a group holding its own shift sections or table,
    // closed by its own totals. The report ends with the totals of all registers.
    for (const TSalesRegister& reg : Tables.Registers()) {
        report.AddBand(TBandKind::bkGroupHeader).AddText(RegisterCaption(reg), RegisterHeaderStyle, 0);
        AddShiftSections(report, Tables, List, reg.Serial, DateText, totals);
        AddFooter(report, totals.Of(reg.Serial, -1), DateText,
                  QStringLiteral("Итого по ЭККА %1:").arg(reg.Name.isEmpty() ? reg.Serial : reg.Name));
        report.AddBand(TBandKind::bkGroupFooter, 12);
    }
    AddFooter(report, totals.Of(QString(), -1), DateText, QStringLiteral("Итого за период:"));
    return report;
}

namespace {

void AddSumsHeader(TReport& Report, TSalesBy By) {
    TReportBand& header = Report.AddBand(TBandKind::bkColumnHeader);
    // The first column's title depends on how the sums are grouped; five number columns follow.
    header.AddText(SalesByTitle(By), HeaderStyle);
    for (const char* title : {"Чеков", "Продано", "Сумма", "Возвраты", "Сумма возвратов"})
        header.AddText(QString::fromUtf8(title), HeaderStyle);
}

void AddSumsRow(TReport& Report, const TSalesSumRow& Row, TBandKind Kind = TBandKind::bkData,
                const TCellStyle& Text = RowStyle.WithAlign(Qt::AlignLeft | Qt::AlignTop),
                const TCellStyle& Number = NumberStyle) {
    // The cell order matches AddSumsHeader: key, receipts, then sold and returned quantities and
    // sums.
    Report.AddBand(Kind)
        .AddText(Row.Key, Text)
        .AddText(QString::number(Row.Receipts), Number)
        .AddText(Row.Count.ToString(), Number.WithFormat(Quantity))
        .AddText(Row.Sum.ToString(), Number.WithFormat(Money))
        .AddText(Row.RetCount.ToString(), Number.WithFormat(Quantity))
        .AddText(Row.RetSum.ToString(), Number.WithFormat(Money));
}

void AddSumsSection(TReport& Report, TSalesBy By, const std::vector<TSalesSumRow>& Rows, const QString& Caption) {
    AddSumsHeader(Report, By);
    for (const TSalesSumRow& row : Rows)
        AddSumsRow(Report, row);
    // The total is taken over the same rows shown above it and printed as a footer under the given
    // caption.
    TSalesSumRow total = SalesSumTotal(Rows);
    total.Key = Caption;
    AddSumsRow(Report, total, TBandKind::bkFooter, FooterStyle, FooterStyle.WithAlign(Qt::AlignRight | Qt::AlignTop));
}

} // namespace

TReport TSalesReport::BuildSums(const TSalesSums& Sums, const QList<TSalesRegister>& Registers, TSalesBy By,
                                const QDate& First, const QDate& Last, const QString& DateText) {
    TReport report = NewReport(TitleText(DateText) + u' ' + SalesByCaption(By), SumColumnWidths);
    // Only with more than one register does the report get a section per register, filtered by its
    // serial, followed by a heading for the overall section. Otherwise it holds just the overall,
    // unfiltered section.
    if (Registers.size() > 1) {
        for (const TSalesRegister& reg : Registers) {
            report.AddBand(TBandKind::bkGroupHeader).AddText(RegisterCaption(reg), RegisterHeaderStyle, 0);
            AddSumsSection(report, By, Sums.Rows(By, First, Last, {reg.Serial}),
                           QStringLiteral("Итого по ЭККА %1:").arg(reg.Name.isEmpty() ? reg.Serial : reg.Name));
            report.AddBand(TBandKind::bkGroupFooter, 12);
        }
        report.AddBand(TBandKind::bkGroupHeader).AddText(QStringLiteral("Все ЭККА"), RegisterHeaderStyle, 0);
    }
    AddSumsSection(report, By, Sums.Rows(By, First, Last), QStringLiteral("Итого за период:"));
    return report;
}
