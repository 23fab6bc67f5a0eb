// A supplier's price list into ARTICLES: a preview of what it would change, checked as the
// article files are, and then storing the added and changed articles in one transaction.
#include "PriceListImport.h"

#include "ArticleRanges.h"
#include "PriceList.h"
#include "PriceListReader.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"
#include "UserText.h"

#include <QHash>
#include <cmath>
#include <vector>

namespace {

// The stored values of one article, in PriceListColumns order.
struct TStoredArticle {
    QVariant Id;
    QVariantList Values;
};

bool IsAmount(const QString& Column) {
    return Column == QLatin1String("PRICE") || Column == QLatin1String("AMOUNT");
}

bool IsBarcode(const QString& Column) {
    return Column.startsWith(QLatin1String("BARCODE"));
}

// A number as spreadsheets and people write it: blanks between thousands, either decimal
// separator; a whole number written with a fraction of zero or an exponent ("12.0", "4.82E+12")
// made plain for an integer column.
QString PlainNumber(const QString& Text, bool Integer) {
    QString t = Text.trimmed();
    t.remove(u' ');
    t.remove(QChar(0xA0));
    if (!t.contains(u'.'))
        t.replace(u',', u'.');
    if (Integer && (t.contains(u'.') || t.contains(u'e', Qt::CaseInsensitive))) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok && std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
            return QString::number(static_cast<qint64>(v));
    }
    return t;
}

// A barcode cell: text as it stands; a spreadsheet number in exponent form back to its digits.
QString PlainBarcode(const QString& Text) {
    QString t = Text.trimmed();
    if (t.contains(u'e', Qt::CaseInsensitive) || t.endsWith(QLatin1String(".0")))
        return PlainNumber(t, true);
    return t;
}

// The value of a cell for an ARTICLES column, or why it cannot be stored.
TArticleNumber CellValue(const QString& Column, const QString& Cell) {
    if (IsBarcode(Column) || Column == QLatin1String("NAME")) {
        const QString text = IsBarcode(Column) ? PlainBarcode(Cell) : Cell.trimmed();
        const QString why = ArticleTextRefusal(Column, text);
        return {why.isEmpty() ? QVariant(text) : QVariant(), why};
    }
    if (IsAmount(Column)) {
        TArticleNumber n = ArticleNumberWithin(PlainNumber(Cell, false), std::nullopt, true);
        if (n.Ok() && Column == QLatin1String("PRICE") && n.Value.toDouble() < 0)
            return {QVariant(), QStringLiteral("цена не может быть меньше 0")};
        // Prices and stock are kept with two decimals, as the register's values are.
        if (n.Ok())
            n.Value = std::round(n.Value.toDouble() * 100.0) / 100.0;
        return n;
    }
    const TIntegerRange range = Column == QLatin1String("CODE") ? ArticleCodeRange() : ArticleByteRange();
    return ArticleNumberWithin(PlainNumber(Cell, true), range, false);
}

bool SameValue(const QString& Column, const QVariant& Old, const QVariant& New) {
    if (IsBarcode(Column))
        return BarcodeMeansNone(Old.toString()) ? BarcodeMeansNone(New.toString()) : Old.toString() == New.toString();
    if (Old.isNull())
        return false;
    if (IsAmount(Column))
        return std::fabs(Old.toDouble() - New.toDouble()) < 0.005;
    if (Column == QLatin1String("NAME"))
        return Old.toString() == New.toString();
    return Old.toLongLong() == New.toLongLong();
}

QString ShownValue(const QString& Column, const QVariant& V) {
    if (V.isNull())
        return QString();
    if (IsAmount(Column))
        return QString::number(V.toDouble(), 'f', 2);
    return V.toString();
}

} // namespace

TPricePreview TPriceListImport::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping) {
    TPricePreview preview;
    if (preview.Error = Mapping.Refusal(); !preview.Error.isEmpty())
        return preview;
    if (!C.SerialFilterUsable()) {
        preview.Error = QStringLiteral("Серийный номер ЭККА не подходит для отбора товаров");
        return preview;
    }
    const QStringList& columns = PriceListColumns();

    // What the table holds now, found by code and by barcode.
    std::vector<TStoredArticle> stored;
    QHash<qint64, qsizetype> byCode;
    QHash<QString, qsizetype> byBarcode;
    qint64 nextCode = 1;
    {
        TOperation op(C, false);
        TMyQuery& q = op.NewQuery();
        const QString select =
            QStringLiteral("SELECT ID, ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ARTICLES");
        if (const std::optional<QString> serial = C.ArticleSerialFilter())
            q.ExecuteSQL(select + QStringLiteral(" WHERE SERIAL = ?"), {*serial});
        else
            q.ExecuteSQL(select);
        for (TMyDataSet* d = q.QueryObject(); !d->Eof(); d->Next()) {
            TStoredArticle a{d->FieldValue(0), {}};
            for (int c = 0; c < columns.size(); ++c)
                a.Values << d->FieldValue(c + 1);
            const qint64 code = a.Values[0].toLongLong();
            nextCode = std::max(nextCode, code + 1);
            byCode.insert(code, static_cast<qsizetype>(stored.size()));
            for (int b = 3; b <= 6; ++b)
                if (!BarcodeMeansNone(a.Values[b].toString()))
                    byBarcode.insert(a.Values[b].toString().trimmed(), static_cast<qsizetype>(stored.size()));
            stored.push_back(std::move(a));
        }
        q.Close();
    }

    QHash<qint64, qint64> codeLines; // codes met in the file, by the row that brought them
    qint64 rows = 0;
    TPriceListReader reader(FileName, Mapping.Sheet);
    const bool read = reader.Read([&](qint64 Line, const QStringList& Cells) {
        if (Line <= Mapping.HeaderRows)
            return true;
        if (++rows % 1000 == 0)
            C.UpdateStatus(QStringLiteral("Прайс-лист: строка %1").arg(Line), -1);
        // Every mapped cell is checked; a row with any bad cell is refused as a whole.
        QVariantList values(columns.size());
        QList<bool> given(columns.size(), false);
        const qsizetype refusedBefore = preview.Refused.size();
        for (int c = 0; c < columns.size(); ++c) {
            const int at = Mapping.Columns[c];
            const QString cell = at >= 0 ? Cells.value(at) : QString();
            if (cell.trimmed().isEmpty())
                continue;
            const TArticleNumber v = CellValue(columns[c], cell);
            if (!v.Ok()) {
                preview.Refused.append(
                    {Line, ColumnLetters(at), cell, PriceListKey(columns[c]) + QStringLiteral(": ") + v.Error});
                continue;
            }
            values[c] = v.Value;
            given[c] = true;
        }
        if (preview.Refused.size() > refusedBefore)
            return true;
        const auto refuse = [&](const QString& Why) { preview.Refused.append({Line, QString(), QString(), Why}); };

        qsizetype found = -1;
        if (Mapping.ByCode()) {
            if (!given[0]) {
                refuse(QStringLiteral("код не указан"));
                return true;
            }
            found = byCode.value(values[0].toLongLong(), -1);
        } else {
            if (!given[3]) {
                refuse(QStringLiteral("штрихкод не указан, товар не с чем сопоставить"));
                return true;
            }
            found = byBarcode.value(values[3].toString(), -1);
        }
        const qint64 code = found >= 0 ? stored[static_cast<size_t>(found)].Values[0].toLongLong()
                                       : (given[0] ? values[0].toLongLong() : nextCode);
        if (const qint64 earlier = codeLines.value(code, 0); earlier > 0) {
            refuse(QStringLiteral("код %1 уже был в строке %2").arg(code).arg(earlier));
            return true;
        }
        codeLines.insert(code, Line);

        TPriceArticle a;
        a.Line = Line;
        a.Code = code;
        if (found < 0) {
            if (!given[1]) {
                refuse(QStringLiteral("новый товар (код %1) без наименования").arg(code));
                return true;
            }
            if (!given[0])
                ++nextCode;
            nextCode = std::max(nextCode, code + 1);
            a.Name = values[1].toString();
            if (const std::optional<QString> serial = C.ArticleSerialFilter()) {
                a.Columns << QStringLiteral("SERIAL");
                a.Values << *serial;
            }
            a.Columns << QStringLiteral("CODE");
            a.Values << code;
            // A new article gets the values a new row of the grid gets, and a fixed price.
            const QVariantList defaults = {QVariant(), QVariant(), 0.0, QVariant(), QVariant(), QVariant(),
                                           QVariant(), 0.0,        1,   1,          1};
            for (int c = 1; c < columns.size(); ++c) {
                const QVariant v = given[c] ? values[c] : defaults[c];
                if (v.isNull())
                    continue;
                a.Columns << columns[c];
                a.Values << v;
            }
            a.Columns << QStringLiteral("FLAG");
            a.Values << 0;
            preview.Added.append(std::move(a));
            return true;
        }
        const TStoredArticle& s = stored[static_cast<size_t>(found)];
        a.Id = s.Id;
        a.Name = given[1] ? values[1].toString() : s.Values[1].toString();
        for (int c = 1; c < columns.size(); ++c) {
            if (!given[c] || SameValue(columns[c], s.Values[c], values[c]))
                continue;
            a.Columns << columns[c];
            a.Values << values[c];
            a.Changes.append({columns[c], ShownValue(columns[c], s.Values[c]), ShownValue(columns[c], values[c])});
        }
        if (a.Changes.isEmpty())
            ++preview.Unchanged;
        else
            preview.Changed.append(std::move(a));
        return true;
    });
    C.UpdateStatus(QString(), -1);
    if (!read)
        preview = TPricePreview{{}, {}, 0, {}, reader.Error()};
    return preview;
}

qint64 TPriceListImport::ApplyPriceList(const TPricePreview& Preview) {
    TOperation op(C, true);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    q.Transaction()->StartTransaction();
    qint64 stored = 0;
    for (const TPriceArticle& a : Preview.Changed) {
        QStringList sets;
        for (const QString& c : a.Columns)
            sets << c + QStringLiteral(" = ?");
        q.ExecuteSQL(QStringLiteral("UPDATE ARTICLES SET ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" WHERE ID = ?"),
                     QVariantList(a.Values) << a.Id);
        ++stored;
    }
    for (const TPriceArticle& a : Preview.Added) {
        const QStringList marks(a.Columns.size(), QStringLiteral("?"));
        q.ExecuteSQL(QStringLiteral("INSERT INTO ARTICLES (") + a.Columns.join(QStringLiteral(", ")) +
                         QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')',
                     a.Values);
        ++stored;
    }
    q.Transaction()->Commit();
    return stored;
}
