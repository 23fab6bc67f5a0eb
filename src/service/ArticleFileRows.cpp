#include "ArticleFileRows.h"

#include "AppError.h"
#include "ArticleRanges.h"
#include "TMyDBTypes.h"

namespace {

// Texts are stored as they stand; a missing text is stored empty, never null.
QString StoredText(const QString& S) {
    return S.isNull() ? QStringLiteral("") : S;
}

} // namespace

const QStringList CsvArticleColumns = {
    QStringLiteral("SERIAL"),  QStringLiteral("CODE"),    QStringLiteral("NAME"),     QStringLiteral("PRICE"),
    QStringLiteral("AMOUNT"),  QStringLiteral("NUMDEP"),  QStringLiteral("AGROUP"),   QStringLiteral("TAX"),
    QStringLiteral("FLAG"),    QStringLiteral("BARCODE"), QStringLiteral("BARCODE2"), QStringLiteral("BARCODE3"),
    QStringLiteral("BARCODE4")};

bool CsvArticleValues(const QStringList& Fields, qint64 Line, QVariantList& Values, QString& Error) {
    if (Fields.size() < CsvArticleFieldCount) {
        Error =
            QStringLiteral("Строка %1: полей %2, а нужно %3").arg(Line).arg(Fields.size()).arg(CsvArticleFieldCount);
        return false;
    }
    QStringList f = Fields.mid(0, CsvArticleFieldCount);
    for (QString& v : f)
        if (v.trimmed().isEmpty())
            v = QStringLiteral("0");
    if (f[0] == QLatin1String("0"))
        f[0].clear();
    for (int i : {0, 2, 9, 10, 11, 12})
        f[i].replace(QLatin1Char('\''), QLatin1Char('"'));

    // The column type each number field is read as: CODE, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG.
    static const struct {
        int field;
        int type;
    } numbers[] = {{1, QMetaType::LongLong}, {3, QMetaType::Double},   {4, QMetaType::Double},
                   {5, QMetaType::LongLong}, {6, QMetaType::LongLong}, {7, QMetaType::LongLong},
                   {8, QMetaType::LongLong}};
    Values.clear();
    Values.reserve(CsvArticleFieldCount);
    for (const QString& v : f)
        Values.append(StoredText(v));
    for (const auto& n : numbers) {
        const TArticleNumber v = ArticleNumber(CsvArticleColumns[n.field], f[n.field], n.type);
        if (!v.Ok()) {
            Error = QStringLiteral("Строка %1, поле %2 (%3): %4")
                        .arg(Line)
                        .arg(n.field + 1)
                        .arg(CsvArticleColumns[n.field], v.Error);
            return false;
        }
        Values[n.field] = v.Value;
    }
    return true;
}

QVariant XmlArticleValue(const QString& Column, QMetaType Type, bool IsText, const QString& Value, qint64 Element,
                         const QString& Attribute) {
    if (IsText) {
        QString text = Value;
        text.replace(QLatin1Char('\''), QLatin1Char('"'));
        return StoredText(text);
    }
    if (Value.trimmed().isEmpty())
        return QVariant(Type);
    if (IsIntegerType(Type.id()) || IsFloatType(Type.id())) {
        const TArticleNumber number = ArticleNumber(Column, Value, Type.id());
        if (!number.Ok())
            throw TAppError(
                QStringLiteral("Элемент %1 файла XML, атрибут %2: %3").arg(Element).arg(Attribute, number.Error));
        return number.Value;
    }
    return Value;
}

TXmlArticleReader::TXmlArticleReader(QIODevice& Device, const QString& Name) : FName(Name) {
    FReader.setDevice(&Device);
}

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
    if (FReader.hasError())
        throw TAppError(QStringLiteral("Ошибка в файле XML %1, строка %2, столбец %3: %4")
                            .arg(FName)
                            .arg(FReader.lineNumber())
                            .arg(FReader.columnNumber())
                            .arg(FReader.errorString()));
    return false;
}
