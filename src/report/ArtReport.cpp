/*
 * Builds the article list report in two ways: Build reads every fetched row of a TMyTable through
 * GetValue and keeps all bands in one TReport, while Stream hands out the same bands one at a time
 * from a TArticleListRows reader. Both use the same band builders and cell styles, so the title,
 * column header, row layout and empty footer match. Barcode columns pass through BarcodeExists and
 * are joined before they reach a row.
 */
#include "ArtReport.h"

#include "ArticleList.h"
#include "TMyField.h"
#include "TMyTable.h"

#include <QColor>

namespace {
const TCellStyle TitleStyle = TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter | Qt::AlignTop);
const TCellStyle HeaderStyle =
    TCellStyle().WithFont(10, true).WithAlign(Qt::AlignCenter).WithFrames(fsAll).WithFill(QColor(228, 228, 228));
// Row styles leave out the top frame, so each row is closed above by the header's full frame or
// the previous row's bottom line; the styles below all derive from this one.
const TCellStyle RowStyle = TCellStyle().WithFont(10, false).WithFrames(fsLeft | fsRight | fsBottom);
const TCellStyle CodeStyle = RowStyle.WithAlign(Qt::AlignHCenter | Qt::AlignTop);
const TCellStyle NameStyle = RowStyle.WithAlign(Qt::AlignLeft | Qt::AlignTop);
// The price goes in as text; the cell's format shows it with two decimals.
const TCellStyle PriceStyle = RowStyle.WithAlign(Qt::AlignRight | Qt::AlignTop).WithFormat(QStringLiteral("%2.2f"));
const TCellStyle BarcodesStyle = RowStyle.WithAlign(Qt::AlignHCenter | Qt::AlignTop);

// Value starts empty, so a name GetValue does not know gives an empty string.
QString Variable(const TMyTable& Table, int Row, const char* Name) {
    QString value;
    TArtReport::GetValue(Table, Row, QString::fromLatin1(Name), value);
    return value;
}

TReportBand TitleBand() {
    TReportBand title(TBandKind::bkTitle);
    title.MinHeight = 26;
    title.AddText(QStringLiteral("Список товаров"), TitleStyle, 0);
    return title;
}

TReportBand HeaderBand() {
    TReportBand header(TBandKind::bkColumnHeader);
    for (const char* title : {"Код", "Наименование", "Цена", "Штрихкод"})
        header.AddText(QString::fromUtf8(title), HeaderStyle);
    return header;
}

TReportBand RowBand(const QString& Code, const QString& Name, const QString& Price, const QString& Barcodes) {
    TReportBand row(TBandKind::bkData);
    // Cells are chained in column order, one per column width.
    row.AddText(Code, CodeStyle).AddText(Name, NameStyle).AddText(Price, PriceStyle).AddText(Barcodes, BarcodesStyle);
    return row;
}

// The bands of the list around the rows as the service reads them; no row is kept.
class TArticleBands : public TBandSource {
public:
    explicit TArticleBands(TArticleListRows& Rows) : FRows(Rows) {}
    bool Next(TReportBand& band) override {
        // FStage 0 gives the title, 1 the header, 2 every row and then the footer, and any later
        // call ends the stream by returning false.
        switch (FStage) {
        case 0:
            band = TitleBand();
            break;
        case 1:
            band = HeaderBand();
            break;
        case 2:
            if (TArticleListRow row; FRows.Next(row)) {
                band = RowBand(row.Code, row.Name, row.Price, TArtReport::Barcodes(row.Barcodes));
                // Returning before ++FStage keeps the source on stage 2 until the rows run out.
                return true;
            }
            // The footer is an empty band with no cells and MinHeight 0.
            band = TReportBand(TBandKind::bkFooter);
            break;
        default:
            return false;
        }
        ++FStage;
        return true;
    }

private:
    TArticleListRows& FRows;
    int FStage = 0;
};

} // namespace

bool TArtReport::BarcodeExists(const QString& B) {
    const QString trimmed = B.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("0"))
        return false;
    // The blank and "0" tests use the trimmed text, while the length test counts B as given,
    // spaces included.
    return B.size() >= 6;
}

QString TArtReport::Barcodes(const QStringList& B) {
    QStringList kept;
    for (const QString& b : B)
        if (BarcodeExists(b))
            kept << b;
    // For example {"4600000000011", "0", "", "123"} gives "4600000000011".
    return kept.join(QStringLiteral(", "));
}

void TArtReport::GetValue(const TMyTable& Table, int Row, const QString& VarName, QString& Value) {
    const TDataSetBase& rows = *Table.TableObject();
    // The field index is looked up by name on every call, then the value at Row is turned into
    // text.
    auto field = [&](const char* name) {
        return TMyField::TextOf(rows.RowValue(Row, rows.FieldIndex(QString::fromLatin1(name))));
    };
    if (VarName == QStringLiteral("Code"))
        Value = field("CODE");
    else if (VarName == QStringLiteral("Name"))
        Value = field("NAME");
    else if (VarName == QStringLiteral("Price"))
        Value = field("PRICE");
    else if (VarName == QStringLiteral("Barcodes"))
        Value = Barcodes({field("BARCODE"), field("BARCODE2"), field("BARCODE3"), field("BARCODE4")});
}

TReport TArtReport::Setup() {
    TReport report;
    report.Title = QStringLiteral("Список товаров");
    report.SetColumns(ColumnWidths);
    return report;
}

TReport TArtReport::Build(const TMyTable& Table) {
    TReport report = Setup();
    report.AddBand(TitleBand());
    report.AddBand(HeaderBand());
    // Each row calls GetValue four times, once per column.
    const int count = Table.TableObject()->RecordCount();
    for (int r = 0; r < count; ++r)
        report.AddBand(RowBand(Variable(Table, r, "Code"), Variable(Table, r, "Name"), Variable(Table, r, "Price"),
                               Variable(Table, r, "Barcodes")));
    // The kind overload is used, so the footer has no cells and height 0.
    report.AddBand(TBandKind::bkFooter);
    return report;
}

std::unique_ptr<TBandSource> TArtReport::Stream(TArticleListRows& Rows) {
    return std::make_unique<TArticleBands>(Rows);
}
