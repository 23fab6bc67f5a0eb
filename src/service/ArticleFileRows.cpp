/*
 * Turns rows of an article file into values for the ARTICLES table. CsvArticleValues checks a CSV
 * line field by field and fills Values in CsvArticleColumns order; on the first bad field it sets
 * Error and returns false. XmlArticleValue checks one XML attribute at a time and throws TAppError
 * when it refuses one. TXmlArticleReader walks a document, stopping at each element at depth two
 * and exposing its attributes. Both paths turn single quotes in texts into double quotes before
 * checking the column width.
 */
#include "ArticleFileRows.h"

#include "AppError.h"
#include "ArticleRanges.h"
#include "DbOptions.h"
#include "UserText.h"
#include "XmlElement.h"

#include <QDir>

namespace {

// Texts are stored as they stand; a missing text is stored empty, never null.
QString StoredText(const QString& S) {
    // A null QString becomes an empty non-null one, so empty text is bound rather than NULL.
    return S.isNull() ? QStringLiteral("") : S;
}

} // namespace

// CsvArticleValues indexes this list by position (0 SERIAL, 1 CODE, 2 NAME, 9 to 12 the barcodes),
// so its tables follow this order.
const QStringList CsvArticleColumns = {
    QStringLiteral("SERIAL"),  QStringLiteral("CODE"),    QStringLiteral("NAME"),     QStringLiteral("PRICE"),
    QStringLiteral("AMOUNT"),  QStringLiteral("NUMDEP"),  QStringLiteral("AGROUP"),   QStringLiteral("TAX"),
    QStringLiteral("FLAG"),    QStringLiteral("BARCODE"), QStringLiteral("BARCODE2"), QStringLiteral("BARCODE3"),
    QStringLiteral("BARCODE4")};

const QStringList XmlArticleColumns = {
    QStringLiteral("SERIAL"),   QStringLiteral("CODE"),    QStringLiteral("NAME"),      QStringLiteral("PRICE"),
    QStringLiteral("AMOUNT"),   QStringLiteral("NUMDEP"),  QStringLiteral("AGROUP"),    QStringLiteral("TAX"),
    QStringLiteral("FLAG"),     QStringLiteral("AC0"),     QStringLiteral("OPERATION"), QStringLiteral("RESULT"),
    QStringLiteral("LCODE"),    QStringLiteral("LAMOUNT"), QStringLiteral("BARCODE"),   QStringLiteral("BARCODE2"),
    QStringLiteral("BARCODE3"), QStringLiteral("BARCODE4")};

// Column names are matched ignoring case.
bool IsXmlArticleColumn(const QString& Name) {
    return XmlArticleColumns.contains(Name, Qt::CaseInsensitive);
}

// Line is used only in messages, and field numbers in them count from 1. Fields past
// CsvArticleFieldCount are dropped by the mid call below.
bool CsvArticleValues(const QStringList& Fields, qint64 Line, QVariantList& Values, QString& Error) {
    if (Fields.size() < CsvArticleFieldCount) {
        Error =
            QStringLiteral("Строка %1: полей %2, а нужно %3").arg(Line).arg(Fields.size()).arg(CsvArticleFieldCount);
        return false;
    }
    const auto refuse = [&](int Field, const QString& Why) {
        Error =
            QStringLiteral("Строка %1, поле %2 (%3): %4").arg(Line).arg(Field + 1).arg(CsvArticleColumns[Field], Why);
        return false;
    };
    // Every field, numbers included, is checked for control characters first: a NUL or a TAB
    // would cut a number short or split a text on its way to the register.
    for (int i = 0; i < CsvArticleFieldCount; ++i)
        if (const QString why = ControlCharacterRefusal(Fields[i]); !why.isEmpty())
            return refuse(i, why);
    // An article without a code cannot go to the register, which knows articles by their codes.
    if (Fields[1].trimmed().isEmpty())
        return refuse(1, QStringLiteral("код артикула не указан"));

    // A blank field becomes "0", so a blank number reads as zero. SERIAL is then emptied when it
    // holds "0", whether it was blank or "0" in the file: "", "5" gives SERIAL empty and CODE 5.
    QStringList f = Fields.mid(0, CsvArticleFieldCount);
    for (QString& v : f)
        if (v.trimmed().isEmpty())
            v = QStringLiteral("0");
    if (f[0] == QLatin1String("0"))
        f[0].clear();
    // The text fields with the widths of their columns (SERIAL, NAME, the barcodes), looked up once.
    static const struct {
        int field;
        int limit;
    } texts[] = {{0, *ArticleTextLimit(CsvArticleColumns[0])},   {2, *ArticleTextLimit(CsvArticleColumns[2])},
                 {9, *ArticleTextLimit(CsvArticleColumns[9])},   {10, *ArticleTextLimit(CsvArticleColumns[10])},
                 {11, *ArticleTextLimit(CsvArticleColumns[11])}, {12, *ArticleTextLimit(CsvArticleColumns[12])}};
    // The quotes are replaced before the width check, so the check measures the text as stored.
    for (const auto& t : texts) {
        f[t.field].replace(QLatin1Char('\''), QLatin1Char('"'));
        if (const QString why = ArticleTextRefusalWithin(t.limit, f[t.field]); !why.isEmpty())
            return refuse(t.field, why);
    }

    // How each number field is read: CODE, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG.
    static const struct {
        int field;
        std::optional<TIntegerRange> range;
        bool amount;
    } numbers[] = {{1, ArticleCodeRange(), false}, {3, std::nullopt, true},        {4, std::nullopt, true},
                   {5, ArticleByteRange(), false}, {6, ArticleByteRange(), false}, {7, ArticleByteRange(), false},
                   {8, ArticleByteRange(), false}};
    // Every field goes in first as text. The loop below then overwrites only the number fields
    // with their parsed values, so SERIAL, NAME and the barcodes stay text. PRICE and AMOUNT have
    // no range and are read as amounts.
    Values.clear();
    Values.reserve(CsvArticleFieldCount);
    for (const QString& v : f)
        Values.append(StoredText(v));
    for (const auto& n : numbers) {
        const TArticleNumber v = ArticleNumberWithin(f[n.field], n.range, n.amount);
        if (!v.Ok())
            return refuse(n.field, v.Error);
        Values[n.field] = v.Value;
    }
    return true;
}

// An empty CODE is refused before any other check. An empty text column gives an empty string
// rather than null.
QVariant XmlArticleValue(const QString& Column, QMetaType Type, bool IsText, const QString& Value, qint64 Element,
                         const QString& Attribute) {
    const auto refuse = [&](const QString& Why) {
        return TAppError(QStringLiteral("Элемент %1 файла XML, атрибут %2: %3").arg(Element).arg(Attribute, Why));
    };
    if (const QString why = ControlCharacterRefusal(Value); !why.isEmpty())
        throw refuse(why);
    if (Column.compare(QLatin1String("CODE"), Qt::CaseInsensitive) == 0 && Value.trimmed().isEmpty())
        throw refuse(QStringLiteral("код артикула не указан"));
    if (IsText) {
        QString text = Value;
        text.replace(QLatin1Char('\''), QLatin1Char('"'));
        if (const QString why = ArticleTextRefusal(Column, text); !why.isEmpty())
            throw refuse(why);
        return StoredText(text);
    }
    // A blank non-text value becomes a null of the column's type, whereas the CSV path stores 0
    // for it.
    if (Value.trimmed().isEmpty())
        return QVariant(Type);
    if (IsIntegerType(Type.id()) || IsFloatType(Type.id())) {
        const TArticleNumber number = ArticleNumber(Column, Value, Type.id());
        if (!number.Ok())
            throw refuse(number.Error);
        return number.Value;
    }
    // Types that are neither integer nor float pass through as the raw text.
    return Value;
}

TXmlArticleReader::TXmlArticleReader(QIODevice& Device, const QString& Name) : FName(Name) {
    FReader.setDevice(&Device);
}

// FDepth counts the open elements. Only depth 2, a child of the root, is returned as a row, while
// deeper elements still move FDepth. At the end of input without a parser error it returns false.
bool TXmlArticleReader::Next() {
    while (!FReader.atEnd()) {
        FReader.readNext();
        if (FReader.isStartElement()) {
            if (++FDepth == 2) {
                Attributes = FReader.attributes();
                return true;
            }
        } else if (FReader.isEndElement()) {
            --FDepth;
        }
    }
    // FParserText keeps the parser's plain message. The thrown text adds the file path with native
    // separators and the line and column.
    if (FReader.hasError()) {
        FParserText = QStringLiteral("%1: %2").arg(FName, FReader.errorString());
        throw TAppError(QStringLiteral("%1: файл повреждён, строка %2, столбец %3: %4")
                            .arg(QDir::toNativeSeparators(FName))
                            .arg(FReader.lineNumber())
                            .arg(FReader.columnNumber())
                            .arg(XmlErrorText(FReader)));
    }
    return false;
}
