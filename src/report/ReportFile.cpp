/*
 * Keeps a TReport as compact JSON and reads it back. ToBytes writes a kind tag and version, the
 * title, page size id, orientation, margins in millimetres, column widths and each band with its
 * kind, minimum height and cells. FromBytes checks the tag and version and rebuilds the report,
 * using defaults for fields that are missing. Save writes through QSaveFile, and Open reads the
 * whole file and hands it to FromBytes.
 */
#include "ReportFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMarginsF>
#include <QPageSize>
#include <QSaveFile>

namespace {

// The kind tag must match exactly. Files with a higher version are refused; lower or missing
// versions (read as 0) are accepted.
const QString Kind = QStringLiteral("talvora-zevo-report");
constexpr int Version = 1;

// Alignment is stored as its int flags. An empty fill string stands for an invalid colour, meaning
// no fill.
QJsonObject StyleToJson(const TCellStyle& S) {
    return {
        {"align", static_cast<int>(S.Align)},
        {"family", S.Font.Family},
        {"size", S.Font.PointSize},
        {"bold", S.Font.Bold},
        {"frames", S.Frames},
        {"fill", S.Fill.isValid() ? S.Fill.name() : QString()},
        {"format", S.Format},
    };
}

// Missing keys fall back to TCellStyle's defaults for alignment, family and size, and to false, 0
// and empty for bold, frames and format. A fill name that QColor cannot read gives an invalid
// colour, so the cell has no fill.
TCellStyle StyleFromJson(const QJsonObject& O) {
    TCellStyle s;
    s.Align = Qt::Alignment(O.value("align").toInt(static_cast<int>(s.Align)));
    s.Font.Family = O.value("family").toString(s.Font.Family);
    s.Font.PointSize = O.value("size").toDouble(s.Font.PointSize);
    s.Font.Bold = O.value("bold").toBool();
    s.Frames = O.value("frames").toInt();
    const QString fill = O.value("fill").toString();
    if (!fill.isEmpty())
        s.Fill = QColor(fill);
    s.Format = O.value("format").toString();
    return s;
}

// The text is always kept. An exact amount is stored as its string and takes precedence over the
// number, so its decimals do not go through a double.
QJsonObject CellToJson(const TReportCell& C) {
    QJsonObject o{{"style", StyleToJson(C.Style)}, {"span", C.Span}, {"text", C.SourceText()}};
    if (const auto amount = C.SourceAmount())
        o.insert("amount", amount->ToString());
    else if (const auto number = C.SourceNumber())
        o.insert("number", *number);
    return o;
}

// An amount that cannot be parsed falls through to the number or the text. A missing span means 1.
TReportCell CellFromJson(const QJsonObject& O) {
    const TCellStyle style = StyleFromJson(O.value("style").toObject());
    const int span = O.value("span").toInt(1);
    if (O.contains("amount"))
        if (const auto amount = Currency::FromString(O.value("amount").toString()))
            return TReportCell::Number(*amount, style, span);
    if (O.contains("number"))
        return TReportCell::Number(O.value("number").toDouble(), style, span);
    return TReportCell::Text(O.value("text").toString(), style, span);
}

} // namespace

namespace reportfile {

QByteArray ToBytes(const TReport& Report) {
    QJsonArray columns;
    for (const double w : Report.Columns())
        columns.append(w);
    QJsonArray bands;
    for (const TReportBand& b : Report.Bands()) {
        QJsonArray cells;
        for (const TReportCell& c : b.Cells)
            cells.append(CellToJson(c));
        // The band kind is stored as the enum's int value and checked against its range when read.
        bands.append(QJsonObject{{"kind", static_cast<int>(b.Kind)}, {"minHeight", b.MinHeight}, {"cells", cells}});
    }
    const QPageLayout& page = Report.PageLayout();
    const QMarginsF margins = page.margins(QPageLayout::Millimeter);
    const QJsonObject o{
        {"kind", Kind},
        {"version", Version},
        {"title", Report.Title},
        {"pageSize", static_cast<int>(page.pageSize().id())},
        {"landscape", page.orientation() == QPageLayout::Landscape},
        {"margins", QJsonArray{margins.left(), margins.top(), margins.right(), margins.bottom()}},
        {"columns", columns},
        {"bands", bands},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// When parsing fails, doc.object() is an empty object, so one condition catches both bad JSON and
// a wrong kind.
std::optional<TReport> FromBytes(const QByteArray& Bytes, QString* Error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(Bytes, &parse);
    const QJsonObject o = doc.object();
    if (parse.error != QJsonParseError::NoError || o.value("kind").toString() != Kind ||
        o.value("version").toInt() > Version) {
        if (Error)
            *Error = QStringLiteral("Файл не является сохраненным отчетом.");
        return std::nullopt;
    }
    TReport report;
    report.Title = o.value("title").toString();
    const QJsonArray m = o.value("margins").toArray();
    // An unknown page size id gives an invalid QPageSize, which is replaced by A4. Any missing
    // margin is 10 mm.
    const QPageSize size(static_cast<QPageSize::PageSizeId>(o.value("pageSize").toInt(QPageSize::A4)));
    report.SetPageLayout(
        QPageLayout(size.isValid() ? size : QPageSize(QPageSize::A4),
                    o.value("landscape").toBool() ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(m.at(0).toDouble(10), m.at(1).toDouble(10), m.at(2).toDouble(10), m.at(3).toDouble(10)),
                    QPageLayout::Millimeter));
    QList<double> columns;
    // A width that is not a number is read as 0.
    for (const QJsonValue w : o.value("columns").toArray())
        columns << w.toDouble();
    report.SetColumns(columns);
    for (const QJsonValue bv : o.value("bands").toArray()) {
        const QJsonObject b = bv.toObject();
        const int kind = b.value("kind").toInt();
        // Bands whose kind lies outside bkTitle to bkGroupFooter are skipped; the check relies on
        // those two being the ends of the enum's range.
        if (kind < static_cast<int>(TBandKind::bkTitle) || kind > static_cast<int>(TBandKind::bkGroupFooter))
            continue;
        TReportBand& band = report.AddBand(static_cast<TBandKind>(kind), b.value("minHeight").toDouble());
        for (const QJsonValue c : b.value("cells").toArray())
            band.Add(CellFromJson(c.toObject()));
    }
    return report;
}

bool Save(const TReport& Report, const QString& Path, QString* Error) {
    QSaveFile file(Path);
    // QSaveFile replaces the file only on commit, so a failure at any of the three steps leaves an
    // existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(ToBytes(Report)) < 0 || !file.commit()) {
        if (Error)
            *Error = QStringLiteral("Не удалось записать файл %1: %2").arg(Path, file.errorString());
        return false;
    }
    return true;
}

// Read errors are reported here. Everything about the content is left to FromBytes.
std::optional<TReport> Open(const QString& Path, QString* Error) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("Не удалось открыть файл %1: %2").arg(Path, file.errorString());
        return std::nullopt;
    }
    return FromBytes(file.readAll(), Error);
}

} // namespace reportfile
