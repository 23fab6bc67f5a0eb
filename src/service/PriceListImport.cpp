// A supplier's price list into ARTICLES: a preview of what it would change, checked as the
// article files are, and then storing the added and changed articles in one transaction.
#include "PriceListImport.h"

#include "AppError.h"
#include "ArticleRanges.h"
#include "PriceList.h"
#include "PriceListReader.h"
#include "SaveFile.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TTransactionContext.h"
#include "UserText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <optional>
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

// The word for an article value in the reason of a refusal: "цена «нетцены» — не число".
QString WordOf(const QString& Column) {
    static const QHash<QString, QString> words = {{QStringLiteral("CODE"), QStringLiteral("код")},
                                                  {QStringLiteral("NAME"), QStringLiteral("наименование")},
                                                  {QStringLiteral("PRICE"), QStringLiteral("цена")},
                                                  {QStringLiteral("BARCODE"), QStringLiteral("штрихкод")},
                                                  {QStringLiteral("BARCODE2"), QStringLiteral("штрихкод")},
                                                  {QStringLiteral("BARCODE3"), QStringLiteral("штрихкод")},
                                                  {QStringLiteral("BARCODE4"), QStringLiteral("штрихкод")},
                                                  {QStringLiteral("AMOUNT"), QStringLiteral("остаток")},
                                                  {QStringLiteral("NUMDEP"), QStringLiteral("отдел")},
                                                  {QStringLiteral("AGROUP"), QStringLiteral("группа")},
                                                  {QStringLiteral("TAX"), QStringLiteral("налог")}};
    return words.value(Column, Column);
}

// A price holds whole hundredths; what a spreadsheet adds beyond them in storing a number in
// binary ("12.350000000000001") is not a third decimal.
bool HasHundredthsOnly(double Value) {
    const double hundredths = Value * 100.0;
    return std::fabs(hundredths - std::round(hundredths)) <= 1e-9 * std::max(1.0, std::fabs(hundredths));
}

// The value of a cell for an ARTICLES column, or why it cannot be stored.
TArticleNumber CellValue(const QString& Column, const QString& Cell) {
    const QString word = WordOf(Column);
    if (IsBarcode(Column) || Column == QLatin1String("NAME")) {
        const QString text = IsBarcode(Column) ? PlainBarcode(Cell) : Cell.trimmed();
        if (FindControlCharacter(text) >= 0)
            return {QVariant(), word + QStringLiteral(": ") + ControlCharacterRefusal(text)};
        const int limit = *ArticleTextLimit(Column);
        if (const qsizetype length = text.toUcs4().size(); length > limit)
            return {QVariant(), QStringLiteral("%1 длиннее %2 символов (%3)").arg(word).arg(limit).arg(length)};
        return {QVariant(text), QString()};
    }
    const QString plain = PlainNumber(Cell, !IsAmount(Column));
    if (!IsNumberText(plain, IsAmount(Column)))
        return {QVariant(), QStringLiteral("%1 «%2» — не число").arg(word, ShownValue(Cell.trimmed()))};
    const std::optional<TIntegerRange> range =
        IsAmount(Column) ? std::nullopt
                         : std::optional(Column == QLatin1String("CODE") ? ArticleCodeRange() : ArticleByteRange());
    TArticleNumber n = ArticleNumberWithin(plain, range, IsAmount(Column));
    if (!n.Ok()) {
        // Code 0 is no article's code: the range shown starts at 1.
        const QString allowed =
            !range ? QString()
                   : QStringLiteral(" (%1)").arg(Column == QLatin1String("CODE") ? TIntegerRange{1, range->Max}.Text()
                                                                                 : range->Text());
        return {QVariant(),
                QStringLiteral("%1 «%2» вне допустимых пределов%3").arg(word, ShownValue(Cell.trimmed()), allowed)};
    }
    if (Column == QLatin1String("CODE") && n.Value.toLongLong() == 0)
        return {QVariant(), QStringLiteral("код 0 недопустим")};
    if (Column == QLatin1String("PRICE")) {
        const double v = n.Value.toDouble();
        if (v < 0)
            return {QVariant(), QStringLiteral("цена не может быть меньше 0")};
        if (!HasHundredthsOnly(v))
            return {QVariant(), QStringLiteral("больше двух знаков после запятой")};
    }
    // Stock is kept with two decimals, as the register's values are.
    if (IsAmount(Column))
        n.Value = std::round(n.Value.toDouble() * 100.0) / 100.0;
    return n;
}

// Why a marked cell has no value to store.
QString MarkRefusal(TCellMark Mark, const QString& Column) {
    switch (Mark) {
    case TCellMark::cmFormulaWithoutValue:
        return QStringLiteral("формула без значения");
    case TCellMark::cmDate:
        return QStringLiteral("дата, а не %1").arg(WordOf(Column));
    case TCellMark::cmNone:
        break;
    }
    return QString();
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

QString StoredValueText(const QString& Column, const QVariant& V) {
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
        for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next()) {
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
    // The cell a refusal of the whole row names: the cell of Column, or of the column the row is
    // matched by when that one is not in the file.
    const int matchColumn = Mapping.ColumnOf(Mapping.ByCode() ? QStringLiteral("CODE") : QStringLiteral("BARCODE"));
    const auto cellOf = [&](const QString& Column) {
        const int at = Mapping.ColumnOf(Column);
        return ColumnLetters(at >= 0 ? at : matchColumn);
    };
    TPriceListReader reader(FileName, Mapping.Sheet);
    const bool read = reader.ReadRows([&](const TSheetRow& Row) {
        const qint64 Line = Row.Line;
        if (Line <= Mapping.HeaderRows)
            return true;
        if (++rows % 1000 == 0)
            C.UpdateStatus(QStringLiteral("Прайс-лист: строка %1").arg(Line), -1);
        // Every mapped cell is checked; a row with any bad cell is refused as a whole, each bad
        // cell named.
        QVariantList values(columns.size());
        QList<bool> given(columns.size(), false);
        bool refused = false;
        for (int c = 0; c < columns.size(); ++c) {
            const int at = Mapping.Columns[c];
            if (at < 0)
                continue;
            const QString cell = Row.Cells.value(at);
            QString why = MarkRefusal(Row.Mark(at), columns[c]);
            TArticleNumber v;
            if (why.isEmpty()) {
                if (cell.trimmed().isEmpty())
                    continue;
                v = CellValue(columns[c], cell);
                why = v.Error;
            }
            if (!why.isEmpty()) {
                Sink.Refused({Line, ColumnLetters(at), ShownValue(cell), why});
                refused = true;
                continue;
            }
            values[c] = v.Value;
            given[c] = true;
        }
        if (refused)
            return true;
        const auto refuse = [&](const QString& Column, const QString& Why) {
            Sink.Refused({Line, cellOf(Column), QString(), Why});
        };

        qsizetype found = -1;
        if (Mapping.ByCode()) {
            if (!given[0]) {
                refuse(QStringLiteral("CODE"), QStringLiteral("код не указан"));
                return true;
            }
            found = byCode.value(values[0].toLongLong(), -1);
        } else {
            if (!given[3]) {
                refuse(QStringLiteral("BARCODE"), QStringLiteral("штрихкод не указан, товар не с чем сопоставить"));
                return true;
            }
            found = byBarcode.value(values[3].toString(), -1);
        }
        const qint64 code = found >= 0 ? stored[static_cast<size_t>(found)].Values[0].toLongLong()
                                       : (given[0] ? values[0].toLongLong() : nextCode);
        if (!codes.Insert(static_cast<uint32_t>(code))) {
            refuse(QStringLiteral("CODE"), QStringLiteral("код %1 уже был в строке %2").arg(code).arg(RepeatedMark));
            return true;
        }

        TPriceArticle a;
        a.Line = Line;
        a.Code = code;
        if (found < 0) {
            // A new article needs a name and a price of its own: none is made up for it.
            if (!given[1]) {
                refuse(QStringLiteral("NAME"), QStringLiteral("новый товар (код %1) без наименования").arg(code));
                return true;
            }
            if (!given[2]) {
                refuse(QStringLiteral("PRICE"), QStringLiteral("новый товар (код %1) без цены").arg(code));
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
            const QVariantList defaults = {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                           QVariant(), 0.0,        1,          1,          1};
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
            a.Changes.append(
                {columns[c], StoredValueText(columns[c], s.Values[c]), StoredValueText(columns[c], values[c])});
        }
        if (a.Changes.isEmpty())
            Sink.Unchanged();
        else
            Sink.Changed(std::move(a));
        return true;
    });
    C.UpdateStatus(QString(), -1);
    if (!read) {
        Error = reader.Error();
        // The XML reader's own words are for the log, not for the owner.
        if (!reader.Detail().isEmpty())
            C.LogMessage(reader.Detail());
    }
    return read;
}

namespace {

// The full list of a preview written beside the preview's kept rows: each group's lines go to a
// temporary file of their own as the file is read, and are put together under the counts at the
// end, so that a list of a million rows costs disk, not memory.
class TPriceReport {
public:
    explicit TPriceReport(QString FileName) : FFileName(std::move(FileName)) {
        for (QTemporaryFile& f : FGroups)
            if (!f.open())
                throw TAppError(QStringLiteral("Не удалось создать временный файл для отчёта %1: %2")
                                    .arg(QDir::toNativeSeparators(FFileName), f.errorString()));
    }
    void Added(const TPriceArticle& A) { Put(0, TPricePreview::AddedLine(A)); }
    void Changed(const TPriceArticle& A) { Put(1, TPricePreview::ChangedLine(A)); }
    void Refused(const TPriceRefusal& R) { Put(2, TPricePreview::RefusalLine(R)); }
    // Writes the report: the counts, then each group's title and rows; Fix mends a refused row's
    // line before it is written.
    void Write(const TPricePreview& Preview, const std::function<QString(const QString&)>& Fix) {
        TSaveFile out(FFileName);
        if (!out.open(QIODevice::WriteOnly))
            throw TAppError(QStringLiteral("Не удалось создать файл %1: %2")
                                .arg(QDir::toNativeSeparators(FFileName), out.errorString()));
        out.write((Preview.Counts() + u'\n').toUtf8());
        const QString titles[] = {TPricePreview::AddedTitle, TPricePreview::ChangedTitle, TPricePreview::RefusedTitle};
        for (int g = 0; g < 3; ++g) {
            QTemporaryFile& f = FGroups[g];
            if (f.size() == 0)
                continue;
            out.write((titles[g] + u'\n').toUtf8());
            f.seek(0);
            while (!f.atEnd()) {
                const QByteArray line = f.readLine();
                out.write(g == 2 ? ("  " + Fix(QString::fromUtf8(line.chopped(1))) + u'\n').toUtf8() : "  " + line);
            }
        }
        if (!out.commit())
            throw TAppError(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(QDir::toNativeSeparators(FFileName), out.errorString()));
    }

private:
    void Put(int Group, const QString& Line) { FGroups[Group].write((Line + u'\n').toUtf8()); }

    QString FFileName;
    QTemporaryFile FGroups[3];
};

// The code a refusal of a repeated code names ("код 106 уже был в строке …").
qint64 RepeatedCode(const QString& Reason) {
    return Reason.section(u' ', 1, 1).toLongLong();
}

} // namespace

TPricePreview TPriceListImport::PreviewPriceList(const QString& FileName, const TPriceMapping& Mapping,
                                                 const QString& ReportFile) {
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
    std::optional<TPriceReport> report;
    if (!ReportFile.isEmpty())
        report.emplace(ReportFile);
    // A repeated code's refusal names the row that brought the code first: the codes of the
    // refusals shown (all of them for the report) are looked up in a second reading of the file.
    QHash<qint64, qint64> firstLines;
    // Each group keeps its first rows to show; the others are counted.
    const auto keep = [](auto& List, qint64& Count, auto&& Item) {
        if (++Count <= TPricePreview::KeptPerGroup)
            List.append(std::forward<decltype(Item)>(Item));
    };
    const TPriceSink sink{[&](TPriceArticle&& A) {
                              if (report)
                                  report->Added(A);
                              keep(preview.Added, preview.AddedCount, std::move(A));
                          },
                          [&](TPriceArticle&& A) {
                              if (report)
                                  report->Changed(A);
                              keep(preview.Changed, preview.ChangedCount, std::move(A));
                          },
                          [&] { ++preview.Unchanged; },
                          [&](TPriceRefusal&& R) {
                              const bool repeated = R.Reason.endsWith(RepeatedMark);
                              if (repeated && (report || preview.RefusedCount < TPricePreview::KeptPerGroup))
                                  firstLines.insert(RepeatedCode(R.Reason), 0);
                              if (report)
                                  report->Refused(R);
                              keep(preview.Refused, preview.RefusedCount, std::move(R));
                          }};
    QString error;
    if (!ReadPriceList(FileName, Mapping, sink, error)) {
        TPricePreview failed;
        failed.Error = error;
        return failed;
    }
    if (!firstLines.isEmpty()) {
        const auto first = [&](const TPriceArticle& A) {
            if (const auto at = firstLines.find(A.Code); at != firstLines.end() && *at == 0)
                *at = A.Line;
        };
        // A new article refused for want of a name or a price holds its code too.
        const QString newArticle = QStringLiteral("новый товар (код ");
        const auto refusedFirst = [&](const TPriceRefusal& R) {
            if (!R.Reason.startsWith(newArticle))
                return;
            const qint64 code = R.Reason.mid(newArticle.size()).section(u')', 0, 0).toLongLong();
            if (const auto at = firstLines.find(code); at != firstLines.end() && *at == 0)
                *at = R.Line;
        };
        ReadPriceList(FileName, Mapping, {first, first, [] {}, refusedFirst}, error);
    }
    const auto mend = [&](const QString& Text) {
        if (!Text.endsWith(RepeatedMark))
            return Text;
        // A reason, or a report's line with its cell before it.
        const QString reason = Text.contains(QStringLiteral(": ")) ? Text.section(QStringLiteral(": "), 1) : Text;
        return Text.chopped(RepeatedMark.size()) + QString::number(firstLines.value(RepeatedCode(reason)));
    };
    for (TPriceRefusal& r : preview.Refused)
        r.Reason = mend(r.Reason);
    if (report)
        report->Write(preview, mend);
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
