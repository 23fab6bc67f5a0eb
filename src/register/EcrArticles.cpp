// The register's article table over command 107: reading article by article, writing and
// deleting, the article record a read fills, and the weight-barcode prefix (command 255).
#include "Talvora25Ecr.h"

#include "EcrErrors.h"
#include "UserText.h"
#include "Win1251.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace {

constexpr uint8_t ArticleCommand = 107;
constexpr int ArticleAnswerFields = 15;
constexpr char ScaleBarMask[] = "EcrScaleBarMask";

[[noreturn]] void Refuse(const QString& What, int Field, const QByteArray& Value) {
    throw EConvertError(QStringLiteral("Поле %1 ответа ЭККА: %2: \"%3\"")
                            .arg(Field)
                            .arg(What, ecrerr::RegisterBytesText(Value))
                            .toStdString());
}

int64_t IntegerField(const QList<QByteArray>& Fields, int Index, int64_t Min, int64_t Max) {
    const QByteArray& text = Fields[Index];
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        Refuse(QStringLiteral("не целое число"), Index, text);
    if (value < Min || value > Max)
        Refuse(QStringLiteral("число вне допустимых пределов"), Index, text);
    return value;
}

uint8_t ByteField(const QList<QByteArray>& Fields, int Index) {
    return static_cast<uint8_t>(IntegerField(Fields, Index, 0, 255));
}

uint32_t CodeField(const QList<QByteArray>& Fields, int Index) {
    return static_cast<uint32_t>(IntegerField(Fields, Index, 0, std::numeric_limits<uint32_t>::max()));
}

Currency CurrencyField(const QList<QByteArray>& Fields, int Index) {
    const QByteArray& text = Fields[Index];
    // Only blanks of the ASCII range surround a number; a byte above it (0x85 is "…" in the
    // register's code page) is part of the text and makes it no number.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    const std::optional<Currency> value =
        ascii ? Currency::FromString(QString::fromLatin1(text.trimmed())) : std::nullopt;
    if (!value) {
        // Digits beyond the amount range are refused as out of range, never cut to fit.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]*\\.?[0-9]*$"));
        if (decimal.match(QString::fromLatin1(text.trimmed())).hasMatch())
            Refuse(QStringLiteral("число вне допустимых пределов"), Index, text);
        Refuse(QStringLiteral("не десятичное число"), Index, text);
    }
    return *value;
}

} // namespace

void TTalvora25Ecr::ClearArticleRec() {
    FArticleRec = TArticlesRec{};
}

void TTalvora25Ecr::FillArticleRec() {
    const QList<QByteArray>& f = FDataFields;
    if (f.size() < ArticleAnswerFields)
        throw EConvertError(QStringLiteral("Ответ ЭККА об артикуле: полей %1 вместо %2")
                                .arg(f.size())
                                .arg(ArticleAnswerFields)
                                .toStdString());
    // In the record's own order, so that a bad field leaves the ones before it filled.
    TArticlesRec& r = FArticleRec;
    r.Code = CodeField(f, 0);
    r.Name = win1251::Decode(f[13]);
    r.Tax = ByteField(f, 1);
    r.Dep = ByteField(f, 2);
    r.Group = ByteField(f, 3);
    r.PriceType = ByteField(f, 4);
    r.Price = CurrencyField(f, 5);
    for (int i = 0; i < 4; ++i)
        r.Barcodes[i] = win1251::Decode(f[9 + i]);
    r.Turnover = CurrencyField(f, 6);
    r.SoldQty = CurrencyField(f, 7);
    r.StockQty = CurrencyField(f, 8);
    r.ConnectedPLU = CodeField(f, 14);
}

int32_t TTalvora25Ecr::ReadArticle(uint32_t Code) {
    // An answer without fields must not bring back the fields of an earlier one.
    FDataFields.clear();
    const int32_t r = SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("R|%u|", Code)));
    if (r == 0)
        FillArticleRec();
    return r;
}

int32_t TTalvora25Ecr::ReadFirstArticle() {
    ClearArticleRec();
    FDataFields.clear();
    const int32_t r = SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("F|1|")));
    if (r == 0)
        FillArticleRec();
    return r;
}

int32_t TTalvora25Ecr::ReadLastArticle() {
    ClearArticleRec();
    FDataFields.clear();
    const int32_t r = SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("L|100000|")));
    if (r == 0)
        FillArticleRec();
    return r;
}

int32_t TTalvora25Ecr::ReadNextArticle() {
    ClearArticleRec();
    FDataFields.clear();
    const int32_t r = SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("N|")));
    if (r == 0)
        FillArticleRec();
    return r;
}

int32_t TTalvora25Ecr::WriteArticle(uint32_t Code, uint32_t Tax, uint32_t Dep, uint32_t Group, uint32_t PriceType,
                                    Currency Price, bool AddQty, Currency Quantity, const QString& Barcodes,
                                    const QString& Name, uint32_t ConnectedPLU) {
    // A TAB inside a value would shift every field after it; only the barcodes' own separators
    // may be there.
    const QStringList codes = Barcodes.split(QLatin1Char('\t'));
    if (codes.size() > 4 || FindControlCharacter(Name) >= 0 ||
        std::any_of(codes.begin(), codes.end(), [](const QString& B) { return FindControlCharacter(B) >= 0; }))
        return ecrerr::erControlCharacter;
    // Prices go with two decimals and quantities with three, always with "."; the pattern's bars
    // become TAB, a "|" in the barcodes or the name goes as it stands.
    const QString data = FormatCmdData("P|%u|%u|%u|%u|%u|%s|%s|%s|%s|%s|%u|", Code, Tax, Dep, Group, PriceType,
                                       Price.ToFixed(2).toUtf8().constData(), AddQty ? "" : "A",
                                       Quantity.ToFixed(3).toUtf8().constData(), Barcodes.toUtf8().constData(),
                                       Name.toUtf8().constData(), ConnectedPLU);
    const int32_t r = SendCommand(ArticleCommand, win1251::Encode(data));
    // A stored article is answered with data ("P"); the lone "D" is no answer to a write.
    if (r == ecrerr::erOK && !FLastCashAnswer.startsWith('P')) {
        FBadAnswer = FLastCashAnswer;
        return ecrerr::erBadAnswer;
    }
    return r;
}

int32_t TTalvora25Ecr::ClearArticle(int64_t ArtCode) {
    return SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("D|%lld|", static_cast<long long>(ArtCode))));
}

int32_t TTalvora25Ecr::ClearArticles() {
    return SendCommand(ArticleCommand, win1251::Encode(FormatCmdData("D|A||")));
}

int32_t TTalvora25Ecr::ReadWBarcodePrefix(QByteArray& PrefixStr) {
    return SendCommand255(ScaleBarMask, QByteArray(), QByteArray(), PrefixStr);
}

int32_t TTalvora25Ecr::WriteWBarcodePrefix(const QByteArray& PrefixStr) {
    QByteArray answer;
    return SendCommand255(ScaleBarMask, QByteArray(), PrefixStr, answer);
}
