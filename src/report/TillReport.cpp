/*
 * Builds the till reports as bands of a TReport: payments by form, exceptions row by row, and the
 * exception totals of a view. The first two get the registers named in the rows from RowRegisters
 * and go through them in serial order. For each register they print its shifts, each shift's
 * total, then the register's total, and a final period total. Each printed row is added to three
 * accumulators at once: its shift, its register and the period. The view report takes its rows and
 * the period's per-kind totals ready-made from TExceptionSums.
 */
#include "TillReport.h"

#include "ReportStyles.h"
#include "SalesReport.h"

#include <map>

namespace rs = reportstyle;

namespace {

const QString Note = QStringLiteral("без служебного внесения и изъятия");
const TCellStyle NoteStyle = TCellStyle().WithFont(10, false).WithAlign(Qt::AlignHCenter | Qt::AlignTop);
// Row-style cells aligned top-left for text and top-centre for numbers, codes and dates; the
// footer styles are their bold 10-point variants.
const TCellStyle TextCell = rs::Row.WithAlign(Qt::AlignLeft | Qt::AlignTop);
const TCellStyle CentreCell = rs::Row.WithAlign(Qt::AlignHCenter | Qt::AlignTop);
const TCellStyle FooterText = rs::Footer.WithFont(10, true);
const TCellStyle FooterAmount = rs::FooterNumber.WithFont(10, true);

void RegisterHeader(TReport& Report, const TSalesRegister& Register) {
    Report.AddBand(TBandKind::bkGroupHeader).AddText(TSalesReport::RegisterCaption(Register), rs::RegisterSection, 0);
}

void ShiftHeader(TReport& Report, int32_t ZetNum) {
    Report.AddBand(TBandKind::bkGroupHeader).AddText(QStringLiteral("Номер смены: %1").arg(ZetNum), rs::Section, 0);
}

// Used in the register total captions: a register without a name is shown by its serial number.
QString RegisterName(const TSalesRegister& Register) {
    return Register.Name.isEmpty() ? Register.Serial : Register.Name;
}

// --- Payments ---

struct TPaid {
    int Documents = 0;
    Currency Received;
    Currency Change;
    // Adds one payment row's document count, received money and change; the shift, register and
    // period totals are all built with it.
    void Add(const TPaymentRow& R) {
        Documents += R.Documents;
        Received += R.Received;
        Change += R.Change;
    }
};

void PaymentHeader(TReport& Report) {
    TReportBand& header = Report.AddBand(TBandKind::bkColumnHeader);
    for (const char* title : {"Форма оплаты", "Документов", "Получено", "Сдача", "Итого"})
        header.AddText(QString::fromUtf8(title), rs::Header);
}

// One line of the payment table in the band kind given, so data rows and footers share one layout;
// the last column is Received minus Change, e.g. 1000.00 received and 150.00 change give 850.00.
void PaymentLine(TReport& Report, TBandKind Kind, const QString& Name, const TPaid& P, const TCellStyle& Text,
                 const TCellStyle& Number) {
    Report.AddBand(Kind)
        .AddText(Name, Text)
        .AddText(QString::number(P.Documents), Number)
        .AddNumber(P.Received, Number.WithFormat(rs::Money))
        .AddNumber(P.Change, Number.WithFormat(rs::Money))
        .AddNumber(P.Received - P.Change, Number.WithFormat(rs::Money));
}

// The totals of each form, then of all of them, under a caption.
void FormTotals(TReport& Report, const QString& Caption, const std::map<QString, TPaid>& ByForm) {
    Report.AddBand(TBandKind::bkFooter).AddText(Caption, FooterText, 0);
    TPaid all;
    // Forms come out in the map's key order, sorted by payment form name, not in the order they
    // first appeared; with an empty map only the caption and a line of zeros follow.
    for (const auto& [form, paid] : ByForm) {
        PaymentLine(Report, TBandKind::bkFooter, form, paid, TextCell, rs::Number);
        // Summed field by field, as TPaid::Add does for a row.
        all.Documents += paid.Documents;
        all.Received += paid.Received;
        all.Change += paid.Change;
    }
    PaymentLine(Report, TBandKind::bkFooter, QStringLiteral("Все формы оплаты"), all, FooterText, FooterAmount);
}

// --- Exceptions ---

struct TKindSum {
    // Rows counts exception rows; Count and Sum add up their quantities and amounts.
    qint64 Rows = 0;
    Currency Count;
    Currency Sum;
};
using TKindSums = std::map<int, TKindSum>;

void AddTo(TKindSums& Sums, const TTillException& E) {
    // operator[] makes a zeroed entry for a kind seen for the first time; keying by the kind's
    // integer lists kinds in ascending enum value order.
    TKindSum& s = Sums[static_cast<int>(E.Kind)];
    ++s.Rows;
    s.Count += E.Count;
    s.Sum += E.Sum;
}

void ExceptionHeader(TReport& Report) {
    TReportBand& header = Report.AddBand(TBandKind::bkColumnHeader);
    for (const char* title : {"Документ", "Дата и время", "Вид", "Код", "Наименование", "Кол-во", "Сумма"})
        header.AddText(QString::fromUtf8(title), rs::Header);
}

void ExceptionLine(TReport& Report, const TTillException& E) {
    // QString::arg fills the lowest marker %1 with the kind's decimals and leaves %2 as it is, so
    // 3 decimals give the pattern "%2.3f".
    const int decimals = ExceptionSumDecimals(E.Kind);
    Report.AddBand(TBandKind::bkData)
        .AddText(QString::number(E.Document.DocNum), CentreCell)
        .AddText(TillDateTimeText(E.Document), CentreCell)
        .AddText(ExceptionKindName(E.Kind), TextCell)
        .AddText(QString::number(E.Code), CentreCell)
        .AddText(E.Name, TextCell)
        .AddNumber(E.Count, rs::Number.WithFormat(rs::Quantity))
        .AddNumber(E.Sum, rs::Number.WithFormat(QStringLiteral("%2.%1f").arg(decimals)));
}

// The rows and sums of each kind under a caption.
void KindTotals(TReport& Report, const QString& Caption, const TKindSums& Sums) {
    Report.AddBand(TBandKind::bkFooter).AddText(Caption, FooterText, 0);
    for (const auto& [kind, s] : Sums) {
        const int decimals = ExceptionSumDecimals(static_cast<TExceptionKind>(kind));
        // The label spans five columns, so the count and sum fall under the last two of the seven
        // exception columns.
        Report.AddBand(TBandKind::bkFooter)
            .AddText(
                QStringLiteral("%1: строк %2").arg(ExceptionKindName(static_cast<TExceptionKind>(kind))).arg(s.Rows),
                TextCell, 5)
            .AddNumber(s.Count, rs::Number.WithFormat(rs::Quantity))
            .AddNumber(s.Sum, rs::Number.WithFormat(QStringLiteral("%2.%1f").arg(decimals)));
    }
    // With no exceptions in the scope the caption is followed by a single "нет" line.
    if (Sums.empty())
        Report.AddBand(TBandKind::bkFooter).AddText(QStringLiteral("нет"), TextCell, 0);
}

// The registers of the rows in the order of their serial numbers: those named with their names.
QList<TSalesRegister> RowRegisters(const QStringList& Serials, const QList<TSalesRegister>& Registers) {
    // Each serial of the rows is checked against the registers found so far, so a register is
    // looked up with RegisterOf only once, however many rows share its serial.
    QList<TSalesRegister> found;
    for (const QString& serial : Serials)
        if (std::none_of(found.begin(), found.end(), [&](const TSalesRegister& r) { return r.Serial == serial; }))
            found.append(RegisterOf(Registers, serial));
    // Sorted by serial as strings: serials B, A, B give registers A, B, and "10" sorts before "9".
    std::sort(found.begin(), found.end(),
              [](const TSalesRegister& a, const TSalesRegister& b) { return a.Serial < b.Serial; });
    return found;
}

} // namespace

QString ExceptionsByCaption(TExceptionsBy By) {
    switch (By) {
    case TExceptionsBy::ebKind:
        return QStringLiteral("по видам");
    case TExceptionsBy::ebShift:
        return QStringLiteral("по сменам");
    case TExceptionsBy::ebHour:
        return QStringLiteral("по часам");
    case TExceptionsBy::ebArticle:
        return QStringLiteral("по товарам");
    }
    // Any value outside the four cases gives an empty caption.
    return QString();
}

TReport TTillReport::BuildPayments(const std::vector<TPaymentRow>& Rows, const QList<TSalesRegister>& Registers,
                                   const QString& DateText) {
    TReport report = rs::NewReport(QStringLiteral("Оплаты по формам за ") + DateText, PaymentColumnWidths);
    // The note about cash put in and taken out goes under the title, before any register.
    report.AddBand(TBandKind::bkTitle, 16).AddText(Note, NoteStyle, 0);
    // Serials come from the rows, so only registers with payments get a section.
    QStringList serials;
    for (const TPaymentRow& r : Rows)
        serials << r.Serial;
    std::map<QString, TPaid> period;
    // The rows are scanned once per register, and only that register's rows are taken.
    for (const TSalesRegister& reg : RowRegisters(serials, Registers)) {
        RegisterHeader(report, reg);
        std::map<QString, TPaid> ofRegister;
        // The shift whose section is open; it stays empty until the register's first row, and an
        // empty optional differs from any number, so that first row always opens a section.
        std::optional<int32_t> shift;
        TPaid ofShift;
        // Ends the open section with its total and a group footer, then zeros the shift sum;
        // returning while no shift is open keeps a register from getting a shift footer before its
        // first shift.
        const auto closeShift = [&] {
            if (!shift)
                return;
            PaymentLine(report, TBandKind::bkFooter, QStringLiteral("Итого за смену:"), ofShift, FooterText,
                        FooterAmount);
            report.AddBand(TBandKind::bkGroupFooter, 8);
            ofShift = TPaid();
        };
        for (const TPaymentRow& r : Rows) {
            if (r.Serial != reg.Serial)
                continue;
            // A section starts whenever the shift number differs from the previous row of this
            // register, so rows must arrive grouped by shift: numbers 1, 2, 1 would give shift 1
            // two sections and two totals.
            if (shift != r.ZetNum) {
                closeShift();
                shift = r.ZetNum;
                ShiftHeader(report, r.ZetNum);
                PaymentHeader(report);
            }
            // Each row is printed through its own TPaid, so its Итого is Received minus Change, as
            // in the totals.
            TPaid one;
            one.Add(r);
            PaymentLine(report, TBandKind::bkData, r.PayName, one, TextCell, rs::Number);
            ofShift.Add(r);
            // The register and period totals are kept per payment form; the shift total is across
            // all forms.
            ofRegister[r.PayName].Add(r);
            period[r.PayName].Add(r);
        }
        // Closes the register's last shift, which no later change of shift number would close.
        closeShift();
        FormTotals(report, QStringLiteral("Итого по ЭККА %1:").arg(RegisterName(reg)), ofRegister);
        report.AddBand(TBandKind::bkGroupFooter, 12);
    }
    // The period's totals by form cover every register printed above.
    FormTotals(report, QStringLiteral("Итого за период:"), period);
    return report;
}

TReport TTillReport::BuildExceptions(const std::vector<TTillException>& Rows, const QList<TSalesRegister>& Registers,
                                     const QString& DateText) {
    TReport report = rs::NewReport(QStringLiteral("Исключения за ") + DateText, ExceptionColumnWidths);
    QStringList serials;
    for (const TTillException& e : Rows)
        serials << e.Document.Serial;
    // The rows of each register and shift, in their order.
    std::map<std::pair<QString, int32_t>, std::vector<const TTillException*>> byShift;
    // The map sorts sections by serial, then by shift number, whatever the input order, while
    // push_back keeps the input order of the rows within a shift; so, unlike payments, rows of one
    // shift need not be adjacent. The pointers point into Rows, which is not changed while they
    // are used.
    for (const TTillException& e : Rows)
        byShift[{e.Document.Serial, e.Document.ZetNum}].push_back(&e);
    TKindSums period;
    for (const TSalesRegister& reg : RowRegisters(serials, Registers)) {
        RegisterHeader(report, reg);
        TKindSums ofRegister;
        // Every key is visited for every register and only those with its serial are used; within
        // a serial the keys run in ascending shift number.
        for (const auto& [key, rows] : byShift) {
            if (key.first != reg.Serial)
                continue;
            ShiftHeader(report, key.second);
            ExceptionHeader(report);
            TKindSums ofShift;
            // Each row adds to its shift, its register and the period at once.
            for (const TTillException* e : rows) {
                ExceptionLine(report, *e);
                AddTo(ofShift, *e);
                AddTo(ofRegister, *e);
                AddTo(period, *e);
            }
            KindTotals(report, QStringLiteral("Итого за смену %1:").arg(key.second), ofShift);
            report.AddBand(TBandKind::bkGroupFooter, 8);
        }
        KindTotals(report, QStringLiteral("Итого по ЭККА %1:").arg(RegisterName(reg)), ofRegister);
        report.AddBand(TBandKind::bkGroupFooter, 12);
    }
    KindTotals(report, QStringLiteral("Итого за период:"), period);
    return report;
}

TReport TTillReport::BuildExceptionSums(const TExceptionSums& Sums, TExceptionsBy By, const QString& DateText) {
    const QStringList columns = ExceptionSumCsvColumns(By);
    // The key columns share what the last four leave of the width.
    const double rest = 718.1 - 4 * 90.0;
    QList<double> widths;
    // keys is the number of key columns: two of them each get (718.1 − 360) / 2 = 179.05, and with
    // the fixed 120, 60, 90 and 90 the table stays 718.1 wide.
    const qsizetype keys = columns.size() - 4;
    for (qsizetype i = 0; i < keys; ++i)
        widths << rest / keys;
    widths << 120.0 << 60.0 << 90.0 << 90.0;
    // Without key columns the loop adds nothing, and the first fixed column also takes the free
    // width: 358.1 + 120 = 478.1.
    if (keys == 0)
        widths = {rest + 120.0, 60.0, 90.0, 90.0};
    TReport report =
        rs::NewReport(QStringLiteral("Исключения за %1 %2").arg(DateText, ExceptionsByCaption(By)), widths);
    // Header texts for the CSV column names; a name not listed gets an empty header from
    // QHash::value.
    static const QHash<QString, QString> titles{
        {QStringLiteral("Serial"), QStringLiteral("Зав. номер")}, {QStringLiteral("ZetNum"), QStringLiteral("Смена")},
        {QStringLiteral("Hour"), QStringLiteral("Час")},          {QStringLiteral("Code"), QStringLiteral("Код")},
        {QStringLiteral("Name"), QStringLiteral("Наименование")}, {QStringLiteral("Kind"), QStringLiteral("Вид")},
        {QStringLiteral("Rows"), QStringLiteral("Строк")},        {QStringLiteral("Count"), QStringLiteral("Кол-во")},
        {QStringLiteral("Sum"), QStringLiteral("Сумма")}};
    TReportBand& header = report.AddBand(TBandKind::bkColumnHeader);
    for (const QString& c : columns)
        header.AddText(titles.value(c), rs::Header);
    TKindSums all;
    for (const TExceptionSumRow& row : Sums.Rows(By)) {
        const QStringList fields = ExceptionSumFields(row, By);
        TReportBand& band = report.AddBand(TBandKind::bkData);
        // The key fields and the one after them, in the 120-wide column, are plain text; the last
        // three are preformatted strings set with number styles, the sum's decimals following the
        // row's kind.
        for (qsizetype i = 0; i < keys + 1; ++i)
            band.AddText(fields[i], TextCell);
        band.AddText(fields[keys + 1], rs::Number)
            .AddText(fields[keys + 2], rs::Number.WithFormat(rs::Quantity))
            .AddText(fields[keys + 3],
                     rs::Number.WithFormat(QStringLiteral("%2.%1f").arg(ExceptionSumDecimals(row.Kind))));
    }
    // The period totals come from the by-kind view whatever view is shown; each kind's row is
    // copied into all, not added.
    for (const TExceptionSumRow& row : Sums.Rows(TExceptionsBy::ebKind)) {
        TKindSum& s = all[static_cast<int>(row.Kind)];
        s.Rows = row.Rows;
        s.Count = row.Count;
        s.Sum = row.Sum;
    }
    // Totals of the period, under the view's last three columns.
    report.AddBand(TBandKind::bkFooter).AddText(QStringLiteral("Итого за период:"), FooterText, 0);
    // The kind name spans keys + 1 columns, so with two key columns it covers three.
    for (const auto& [kind, s] : all)
        report.AddBand(TBandKind::bkFooter)
            .AddText(ExceptionKindName(static_cast<TExceptionKind>(kind)), TextCell, static_cast<int>(keys + 1))
            .AddText(QString::number(s.Rows), rs::Number)
            .AddNumber(s.Count, rs::Number.WithFormat(rs::Quantity))
            .AddNumber(s.Sum, rs::Number.WithFormat(QStringLiteral("%2.%1f").arg(
                                  ExceptionSumDecimals(static_cast<TExceptionKind>(kind)))));
    return report;
}
