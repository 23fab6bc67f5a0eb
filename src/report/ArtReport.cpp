#include "ArtReport.h"

#include "TMyTable.h"

#include <QColor>

namespace {
const TCellStyle TitleStyle = TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter | Qt::AlignTop);
const TCellStyle HeaderStyle =
    TCellStyle().WithFont(10, true).WithAlign(Qt::AlignCenter).WithFrames(fsAll).WithFill(QColor(228, 228, 228));
const TCellStyle RowStyle = TCellStyle().WithFont(10, false).WithFrames(fsLeft | fsRight | fsBottom);

QString Variable(TMyTable& Table, const char* Name) {
    QString value;
    TArtReport::GetValue(Table, QString::fromLatin1(Name), value);
    return value;
}
} // namespace

bool TArtReport::BarcodeExists(const QString& B) {
    const QString trimmed = B.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("0"))
        return false;
    return B.size() >= 6;
}

QString TArtReport::Barcodes(const QStringList& B) {
    QStringList kept;
    for (const QString& b : B)
        if (BarcodeExists(b))
            kept << b;
    return kept.join(QStringLiteral(", "));
}

void TArtReport::GetValue(TMyTable& Table, const QString& VarName, QString& Value) {
    if (VarName == QStringLiteral("Code"))
        Value = Table.FieldByName(QStringLiteral("CODE")).AsString();
    else if (VarName == QStringLiteral("Name"))
        Value = Table.FieldByName(QStringLiteral("NAME")).AsString();
    else if (VarName == QStringLiteral("Price"))
        Value = Table.FieldByName(QStringLiteral("PRICE")).AsString();
    else if (VarName == QStringLiteral("Barcodes"))
        Value = Barcodes({Table.FieldByName(QStringLiteral("BARCODE")).AsString(),
                          Table.FieldByName(QStringLiteral("BARCODE2")).AsString(),
                          Table.FieldByName(QStringLiteral("BARCODE3")).AsString(),
                          Table.FieldByName(QStringLiteral("BARCODE4")).AsString()});
}

TReport TArtReport::Build(TMyTable& Table) {
    TReport report;
    report.Title = QStringLiteral("Список товаров");
    report.SetColumns(ColumnWidths);
    report.AddBand(TBandKind::bkTitle, 26).AddText(QStringLiteral("Список товаров"), TitleStyle, 0);
    TReportBand& header = report.AddBand(TBandKind::bkColumnHeader);
    for (const char* title : {"Код", "Наименование", "Цена", "Штрихкод"})
        header.AddText(QString::fromUtf8(title), HeaderStyle);
    for (Table.First(); !Table.Eof(); Table.Next()) {
        // The price goes in as text; the cell's format shows it with two decimals.
        report.AddBand(TBandKind::bkData)
            .AddText(Variable(Table, "Code"), RowStyle.WithAlign(Qt::AlignHCenter | Qt::AlignTop))
            .AddText(Variable(Table, "Name"), RowStyle.WithAlign(Qt::AlignLeft | Qt::AlignTop))
            .AddText(Variable(Table, "Price"),
                     RowStyle.WithAlign(Qt::AlignRight | Qt::AlignTop).WithFormat(QStringLiteral("%2.2f")))
            .AddText(Variable(Table, "Barcodes"), RowStyle.WithAlign(Qt::AlignHCenter | Qt::AlignTop));
    }
    report.AddBand(TBandKind::bkFooter);
    return report;
}
