// A supplier's price list into ARTICLES: a preview of what it would change, checked as the
// article files are, and then storing the added and changed articles in one transaction.
#include "PriceListImport.h"

#include "AppError.h"
#include "ArticleRanges.h"
#include "PriceList.h"
#include "PriceListReader.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"
#include "UserText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <unordered_map>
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

// The codes met in a file, a bit each: a million codes of a price list take a few hundred
// kilobytes however they are spread (a group of 65,536 codes is a short sorted list while few of
// its codes are met, a bitmap once many are).
class TCodeSet {
public:
    // False when Code was met before.
    bool Insert(uint32_t Code) {
        TGroup& g = FGroups[Code >> 16];
        const uint16_t low = static_cast<uint16_t>(Code & 0xFFFF);
        if (!g.Bits.empty()) {
            uint64_t& word = g.Bits[low >> 6];
            const uint64_t bit = uint64_t(1) << (low & 63);
            if (word & bit)
                return false;
            word |= bit;
            return true;
        }
        const auto at = std::lower_bound(g.Few.begin(), g.Few.end(), low);
        if (at != g.Few.end() && *at == low)
            return false;
        g.Few.insert(at, low);
        if (g.Few.size() > 4096) {
            g.Bits.assign(1024, 0);
            for (const uint16_t c : g.Few)
                g.Bits[c >> 6] |= uint64_t(1) << (c & 63);
            g.Few.clear();
            g.Few.shrink_to_fit();
        }
        return true;
    }

private:
    struct TGroup {
        std::vector<uint16_t> Few;
        std::vector<uint64_t> Bits;
    };
    std::unordered_map<uint32_t, TGroup> FGroups;
};

// Where an article of the file repeats one of an earlier row; the earlier row is found when the
// refusals are shown (RepeatedAt).
const QString RepeatedMark = QStringLiteral("\x1f");

} // namespace

bool TPriceListImport::ReadPriceList(const QString& FileName, const TPriceMapping& Mapping, const TPriceSink& Sink,
                                     QString& Error) {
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

    TCodeSet codes; // codes met in the file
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
        bool refused = false;
        for (int c = 0; c < columns.size(); ++c) {
            const int at = Mapping.Columns[c];
            const QString cell = at >= 0 ? Cells.value(at) : QString();
            if (cell.trimmed().isEmpty())
                continue;
            const TArticleNumber v = CellValue(columns[c], cell);
            if (!v.Ok()) {
                Sink.Refused(
                    {Line, ColumnLetters(at), cell, PriceListKey(columns[c]) + QStringLiteral(": ") + v.Error});
                refused = true;
                continue;
            }
            values[c] = v.Value;
            given[c] = true;
        }
        if (refused)
            return true;
        const auto refuse = [&](const QString& Why) { Sink.Refused({Line, QString(), QString(), Why}); };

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
        if (!codes.Insert(static_cast<uint32_t>(code))) {
            refuse(QStringLiteral("код %1 уже был в строке %2").arg(code).arg(RepeatedMark));
            return true;
        }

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
            Sink.Added(std::move(a));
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
            Sink.Unchanged();
        else
            Sink.Changed(std::move(a));
        return true;
    });
    C.UpdateStatus(QString(), -1);
    if (!read)
        Error = reader.Error();
    return read;
}

TPricePreview TPriceListImport::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping) {
    TPricePreview preview;
    if (preview.Error = Mapping.Refusal(); !preview.Error.isEmpty())
        return preview;
    if (!C.SerialFilterUsable()) {
        preview.Error = QStringLiteral("Серийный номер ЭККА не подходит для отбора товаров");
        return preview;
    }
    const QFileInfo file(FileName);
    preview.FileName = FileName;
    preview.FileSize = file.size();
    preview.FileChanged = file.lastModified();
    preview.Mapping = Mapping;
    // Each group keeps its first rows to show; the others are counted.
    const auto keep = [](auto& List, qint64& Count, auto&& Item) {
        if (++Count <= TPricePreview::KeptPerGroup)
            List.append(std::forward<decltype(Item)>(Item));
    };
    const TPriceSink sink{[&](TPriceArticle&& A) { keep(preview.Added, preview.AddedCount, std::move(A)); },
                          [&](TPriceArticle&& A) { keep(preview.Changed, preview.ChangedCount, std::move(A)); },
                          [&] { ++preview.Unchanged; },
                          [&](TPriceRefusal&& R) { keep(preview.Refused, preview.RefusedCount, std::move(R)); }};
    QString error;
    if (!ReadPriceList(FileName, Mapping, sink, error)) {
        TPricePreview failed;
        failed.Error = error;
        return failed;
    }
    // A repeated code's refusal names the row that brought the code first: only those shown are
    // looked up, in a second reading of the file.
    QHash<qint64, qint64> firstLines;
    for (const TPriceRefusal& r : preview.Refused)
        if (r.Column.isEmpty() && r.Reason.endsWith(RepeatedMark))
            firstLines.insert(r.Reason.section(u' ', 1, 1).toLongLong(), 0);
    if (!firstLines.isEmpty()) {
        const auto first = [&](const TPriceArticle& A) {
            if (const auto at = firstLines.find(A.Code); at != firstLines.end() && *at == 0)
                *at = A.Line;
        };
        // A new article refused for want of a name holds its code too.
        const QString nameless = QStringLiteral("новый товар (код ");
        const auto refusedFirst = [&](const TPriceRefusal& R) {
            if (!R.Reason.startsWith(nameless))
                return;
            const qint64 code = R.Reason.mid(nameless.size()).section(u')', 0, 0).toLongLong();
            if (const auto at = firstLines.find(code); at != firstLines.end() && *at == 0)
                *at = R.Line;
        };
        ReadPriceList(FileName, Mapping, {first, first, [] {}, refusedFirst}, error);
        for (TPriceRefusal& r : preview.Refused)
            if (r.Column.isEmpty() && r.Reason.endsWith(RepeatedMark))
                r.Reason = r.Reason.chopped(RepeatedMark.size()) +
                           QString::number(firstLines.value(r.Reason.section(u' ', 1, 1).toLongLong()));
    }
    return preview;
}

qint64 TPriceListImport::ApplyPriceList(const TPricePreview& Preview) {
    // The file is read again and stored row by row: what was previewed, or nothing.
    const QFileInfo file(Preview.FileName);
    if (Preview.FileName.isEmpty() || file.size() != Preview.FileSize || file.lastModified() != Preview.FileChanged)
        throw TAppError(QStringLiteral("Файл прайс-листа \"%1\" изменился после просмотра; ничего не сохранено. "
                                       "Загрузите его ещё раз.")
                            .arg(QDir::toNativeSeparators(Preview.FileName)));
    TOperation op(C, true);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    q.Transaction()->StartTransaction();
    qint64 stored = 0, added = 0, changed = 0, unchanged = 0, refused = 0;
    const TPriceSink sink{[&](TPriceArticle&& A) {
                              const QStringList marks(A.Columns.size(), QStringLiteral("?"));
                              q.ExecuteSQL(QStringLiteral("INSERT INTO ARTICLES (") +
                                               A.Columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                               marks.join(QStringLiteral(", ")) + u')',
                                           A.Values);
                              ++added;
                              ++stored;
                          },
                          [&](TPriceArticle&& A) {
                              QStringList sets;
                              for (const QString& c : A.Columns)
                                  sets << c + QStringLiteral(" = ?");
                              q.ExecuteSQL(QStringLiteral("UPDATE ARTICLES SET ") + sets.join(QStringLiteral(", ")) +
                                               QStringLiteral(" WHERE ID = ?"),
                                           QVariantList(A.Values) << A.Id);
                              ++changed;
                              ++stored;
                          },
                          [&] { ++unchanged; }, [&](TPriceRefusal&&) { ++refused; }};
    QString error;
    if (!ReadPriceList(Preview.FileName, Preview.Mapping, sink, error) || added != Preview.AddedCount ||
        changed != Preview.ChangedCount || unchanged != Preview.Unchanged || refused != Preview.RefusedCount) {
        q.Transaction()->Rollback();
        throw TAppError(error.isEmpty() ? QStringLiteral("Прайс-лист или таблица товаров изменились после просмотра; "
                                                         "ничего не сохранено. Загрузите прайс-лист ещё раз.")
                                        : error);
    }
    q.Transaction()->Commit();
    return stored;
}
