/*
 * Builds the sample reports that the report tests lay out, print and export, and reads back what
 * the exports wrote by running the command-line tools pdftotext, pdfinfo and unzip. Both builders
 * fill a TReport band by band, and the row and header styles they share are defined once at file
 * scope. All three readers go through Run. When a tool fails or times out, Run returns a marked
 * text in place of the tool's output, so a check on that output fails and the tool's error shows
 * in the message.
 */
#include "ReportSamples.h"

#include <QColor>
#include <QProcess>
#include <QRegularExpression>

namespace samples {

namespace {
// Waits at most 60 seconds. On a timeout or a nonzero exit it returns "<program failed: stderr>"
// instead of standard output.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Header: bold size 10, centred, framed on all sides, light grey fill. Row cells are framed on the
// left, right and bottom only.
const TCellStyle Header =
    TCellStyle().WithFont(10, true).WithAlign(Qt::AlignCenter).WithFrames(fsAll).WithFill(QColor(228, 228, 228));
const TCellStyle Row = TCellStyle().WithFrames(fsLeft | fsRight | fsBottom);
} // namespace

TReport ArticleList(int rows, const QString& longBarcodes) {
    TReport r;
    r.Title = QStringLiteral("Список товаров");
    r.SetColumns({71.8, 302.4, 117.2, 226.8});
    r.AddBand(TBandKind::bkTitle)
        .AddText(QStringLiteral("Список товаров"), TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter), 0);
    r.AddBand(TBandKind::bkColumnHeader)
        .AddText(QStringLiteral("Код"), Header)
        .AddText(QStringLiteral("Наименование"), Header)
        .AddText(QStringLiteral("Цена"), Header)
        .AddText(QStringLiteral("Штрихкод"), Header);
    // The default barcode is "48200000" plus i+1 padded to five digits, so row 0 gets
    // "4820000000001".
    for (int i = 0; i < rows; ++i) {
        const QString barcodes =
            longBarcodes.isEmpty() ? QStringLiteral("48200000%1").arg(i + 1, 5, 10, QChar('0')) : longBarcodes;
        r.AddBand(TBandKind::bkData)
            .AddText(QString::number(i + 1), Row.WithAlign(Qt::AlignHCenter))
            .AddText(QStringLiteral("Товар %1").arg(i + 1), Row)
            .AddNumber(Currency::FromRaw((i + 1) * 12500), Row.WithAlign(Qt::AlignRight).WithFormat("%2.2f"))
            .AddText(barcodes, Row.WithAlign(Qt::AlignHCenter));
    }
    // An empty footer band closes the list.
    r.AddBand(TBandKind::bkFooter);
    return r;
}

TReport ShiftSections(int shifts, int rowsPerShift) {
    TReport r;
    r.Title = QStringLiteral("Отчет по продажам");
    r.SetColumns({71.8, 253.2, 83.1, 64.3, 86.9, 71.8, 86.9});
    r.AddBand(TBandKind::bkTitle)
        .AddText(QStringLiteral("Отчет по продажам за 12/12/2026"),
                 TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter), 0);
    const TCellStyle number = Row.WithAlign(Qt::AlignRight);
    const TCellStyle total = TCellStyle().WithFont(12, true).WithAlign(Qt::AlignRight);
    // Each shift adds a group header, a column header, the rows, a totals footer and a group
    // footer, in that order.
    for (int z = 1; z <= shifts; ++z) {
        r.AddBand(TBandKind::bkGroupHeader)
            .AddText(QStringLiteral("Номер смены: %1").arg(z),
                     TCellStyle()
                         .WithFont(10, true)
                         .WithAlign(Qt::AlignHCenter)
                         .WithFill(QColor(192, 192, 192))
                         .WithFrames(fsLeft | fsTop | fsRight),
                     0);
        TReportBand& header = r.AddBand(TBandKind::bkColumnHeader);
        for (const char* t : {"Код", "Наименование", "Продано", "Цена", "Сумма", "Возвраты", "Сумма возвратов"})
            header.AddText(QString::fromUtf8(t), Header);
        for (int i = 0; i < rowsPerShift; ++i) {
            r.AddBand(TBandKind::bkData)
                .AddText(QString::number(z * 1000 + i), Row.WithAlign(Qt::AlignHCenter))
                .AddText(QStringLiteral("Смена %1 товар %2").arg(z).arg(i), Row)
                .AddNumber(1.5, number.WithFormat("%2.3f"))
                .AddText(QStringLiteral("2"), number.WithFormat("%2.2f"))
                .AddNumber(3.0, number.WithFormat("%2.2f"))
                .AddNumber(0.0, number.WithFormat("%2.3f"))
                .AddNumber(0.0, number.WithFormat("%2.2f"));
        }
        // The total is 3.0 for each row of the Sum column, so 45 rows give 135.00.
        r.AddBand(TBandKind::bkFooter)
            .AddText(QStringLiteral("Итого:"), TCellStyle().WithFont(12, true), 4)
            .AddNumber(3.0 * rowsPerShift, total.WithFormat("%2.2f"))
            .AddEmpty(total)
            .AddNumber(0.0, total.WithFormat("%2.2f"));
        r.AddBand(TBandKind::bkGroupFooter, 18.9);
    }
    return r;
}

QString PdfText(const QString& path, int first, int last) {
    // -layout keeps the page's columns. -f/-l are passed only when first is positive, and "-"
    // sends the text to standard output.
    QStringList args{QStringLiteral("-layout")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    args << path << QStringLiteral("-");
    return Run(QStringLiteral("pdftotext"), args);
}

int PdfPageCount(const QString& path) {
    const QString info = Run(QStringLiteral("pdfinfo"), {path});
    // Reads the "Pages: N" line. It returns -1 when there is none, which includes Run's failure
    // text.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString ZipMember(const QString& path, const QString& member) {
    // unzip -p prints the member's bytes to standard output.
    return Run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
}

} // namespace samples
