// The simulated article table.
#include "SimArticles.h"

#include "Win1251.h"

#include <optional>

namespace regsim {

namespace {

// The failure answers of the article table.
constexpr int EmptyTable = -3000;
constexpr int NoMoreArticles = -3001;
constexpr int ZReportDueCode = -3004;
// The limit counts bytes. In Windows-1251 each Cyrillic letter takes one byte, so a name of 30
// letters fits.
constexpr int NameBytes = 30;
constexpr int BarcodeBytes = 13;

// Source literals are UTF-8, while the register keeps its texts in Windows-1251.
QByteArray Cp(const char* Utf8) {
    return win1251::Encode(QString::fromUtf8(Utf8));
}

// "E", the field number in two digits, then 04 (bad format) or 05 (bad value).
TSimAnswer FieldError(int Field, bool Format) {
    // FieldError(6, false) answers header error 13 with code "E0605". FieldError(13, true) answers
    // "E1304".
    return TSimAnswer::HeaderError(13, QByteArray("E") + QByteArray::number(Field).rightJustified(2, '0') +
                                           (Format ? "04" : "05"));
}

// Accepts only digits with an optional leading minus, so "", "+5" and " 5" are rejected. A lone
// "-" passes the loop but fails in toLongLong, and so does a value beyond the range of qlonglong.
std::optional<int64_t> Integer(const QByteArray& Text) {
    if (Text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (!(Text[i] >= '0' && Text[i] <= '9') && !(i == 0 && Text[i] == '-'))
            return std::nullopt;
    bool ok = false;
    const qlonglong v = Text.toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// A decimal with at most Decimals places.
std::optional<Currency> Decimal(const QByteArray& Text, int Decimals) {
    // Only the places after the first dot are counted. With 2 places allowed, "1.234" is rejected
    // while "1.23" and "1" pass. Other characters need only be digits, dots or minus signs;
    // FromString decides what it makes of them.
    const qsizetype dot = Text.indexOf('.');
    if (dot >= 0 && Text.size() - dot - 1 > Decimals)
        return std::nullopt;
    for (char c : Text)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-')
            return std::nullopt;
    return Currency::FromString(QString::fromLatin1(Text));
}

} // namespace

QList<QByteArray> TSimArticle::AnswerFields() const {
    return {QByteArray::number(Code),
            QByteArray::number(Tax),
            QByteArray::number(Dep),
            QByteArray::number(Group),
            QByteArray::number(PriceType),
            Price.ToString().toLatin1(),
            Turnover.ToFixed(2).toLatin1(),
            SoldQty.ToFixed(3).toLatin1(),
            StockQty.ToString().toLatin1(),
            Barcodes[0],
            Barcodes[1],
            Barcodes[2],
            Barcodes[3],
            Name,
            QByteArray::number(ConnectedPLU)};
}

// For code 7: tax 1, department 8, group 7, price type 1, price 359 scaled by 2 places, stock 371
// scaled by 3 places, first barcode 4820000000007.
TSimArticle TSimArticle::Sample(uint32_t Code) {
    TSimArticle a;
    a.Code = Code;
    a.Name = Cp("Товар ") + QByteArray::number(Code);
    a.Tax = 1 + static_cast<int>(Code % 7);
    a.Dep = 1 + static_cast<int>(Code % 16);
    a.Group = static_cast<int>(Code % 10);
    a.PriceType = static_cast<int>(Code % 3);
    a.Price = Currency::FromScaled(100 + (Code * 37) % 100000, 2);
    a.StockQty = Currency::FromScaled((Code * 53) % 50000, 3);
    a.Barcodes[0] = QByteArray::number(4820000000000LL + Code);
    return a;
}

TSimAnswer TSimArticleTable::Answer(const QList<QByteArray>& Fields) {
    // Only the first field chooses the operation. An unknown letter answers E0001.
    const QByteArray op = Fields.value(0);
    if (op == "R")
        return Read(Fields);
    if (op == "F")
        return ReadFirst(Fields);
    if (op == "L")
        return ReadLast(Fields);
    if (op == "N")
        return ReadNext();
    if (op == "P")
        return Write(Fields);
    if (op == "D")
        return Delete(Fields);
    return TSimAnswer::HeaderError(13, "E0001");
}

TSimAnswer TSimArticleTable::Found(const TSimArticle& Article) {
    // Every successful read, including R, moves the cursor, so N continues from whichever article
    // was read last.
    Cursor = Article.Code;
    return TSimAnswer::Data(Article.AnswerFields());
}

TSimAnswer TSimArticleTable::Read(const QList<QByteArray>& Fields) {
    const std::optional<int64_t> code = Integer(Fields.value(1));
    if (!code)
        return FieldError(1, true);
    // A code below 1 answers E0103 whatever the cast found.
    const auto it = Articles.constFind(static_cast<uint32_t>(*code));
    if (*code < 1 || it == Articles.constEnd())
        return TSimAnswer::HeaderError(13, "E0103");
    return Found(*it);
}

TSimAnswer TSimArticleTable::ReadFirst(const QList<QByteArray>& Fields) {
    const std::optional<int64_t> from = Integer(Fields.value(1));
    if (!from)
        return FieldError(1, true);
    if (Articles.isEmpty())
        return TSimAnswer::Failure(EmptyTable, Cp("База артикулов пустая"));
    // A negative start is clamped to 0. From 10 with codes 5 and 12, the answer is 12.
    const auto it = Articles.lowerBound(static_cast<uint32_t>(std::max<int64_t>(*from, 0)));
    if (it == Articles.constEnd())
        return TSimAnswer::Failure(NoMoreArticles, Cp("Артикулов больше нет"));
    return Found(*it);
}

TSimAnswer TSimArticleTable::ReadLast(const QList<QByteArray>& Fields) {
    const std::optional<int64_t> upTo = Integer(Fields.value(1));
    if (!upTo)
        return FieldError(1, true);
    if (Articles.isEmpty())
        return TSimAnswer::Failure(EmptyTable, Cp("База артикулов пустая"));
    // Stepping back from upperBound gives the highest code not above upTo. With codes 5 and 12, an
    // upTo of 10 gives 5, while 4 gives -3001.
    auto it = Articles.upperBound(static_cast<uint32_t>(std::max<int64_t>(*upTo, 0)));
    if (it == Articles.constBegin())
        return TSimAnswer::Failure(NoMoreArticles, Cp("Артикулов больше нет"));
    --it;
    return Found(*it);
}

TSimAnswer TSimArticleTable::ReadNext() {
    // A cursor of 0 yields the first article. Deleting the article the cursor stands on still lets
    // N find the next code above it.
    const auto it = Articles.upperBound(Cursor);
    if (it == Articles.constEnd())
        return TSimAnswer::Failure(NoMoreArticles, Cp("Артикулов больше нет"));
    return Found(*it);
}

TSimAnswer TSimArticleTable::Write(const QList<QByteArray>& Fields) {
    // P, code, tax, department, group, price type, price, mode, quantity, four barcodes, name,
    // connected article: the field numbers of the "E" codes count from the code as 01.
    if (Fields.size() < 15)
        return TSimAnswer::HeaderError(13, "E0001");
    // Fields are checked in order and the first bad one answers. A request with too many fields
    // reports a bad field's E code before E0001.
    TSimArticle a;
    const struct {
        int field;
        int64_t min, max;
        int* target;
    } small[] = {{2, 0, 7, &a.Tax}, {3, 0, 255, &a.Dep}, {4, 0, 255, &a.Group}, {5, 0, 2, &a.PriceType}};
    const std::optional<int64_t> code = Integer(Fields[1]);
    if (!code)
        return FieldError(1, true);
    if (*code < 1 || *code > MaxCode)
        return FieldError(1, false);
    a.Code = static_cast<uint32_t>(*code);
    for (const auto& s : small) {
        const std::optional<int64_t> v = Integer(Fields[s.field]);
        if (!v)
            return FieldError(s.field, true);
        if (*v < s.min || *v > s.max)
            return FieldError(s.field, false);
        *s.target = static_cast<int>(*v);
    }
    const std::optional<Currency> price = Decimal(Fields[6], 2);
    if (!price)
        return FieldError(6, true);
    if (*price < Currency() || *price > Currency::FromInt(99999999))
        return FieldError(6, false);
    a.Price = *price;
    const QByteArray& mode = Fields[7];
    // Only "A" or an empty mode is accepted; anything else answers E0704.
    if (mode != "A" && !mode.isEmpty())
        return FieldError(7, true);
    // The quantity is not range-checked.
    const std::optional<Currency> quantity = Decimal(Fields[8], 3);
    if (!quantity)
        return FieldError(8, true);
    for (int i = 0; i < 4; ++i) {
        const QByteArray& barcode = Fields[9 + i];
        // The length is checked before the characters. A 14-digit first barcode answers E0905, and
        // a letter in it answers E0904. An empty barcode is accepted.
        if (barcode.size() > BarcodeBytes)
            return FieldError(9 + i, false);
        for (char c : barcode)
            if (c < '0' || c > '9')
                return FieldError(9 + i, true);
        a.Barcodes[i] = barcode;
    }
    a.Name = Fields[13];
    if (a.Name.isEmpty() || a.Name.size() > NameBytes)
        return FieldError(13, false);
    const std::optional<int64_t> connected = Integer(Fields[14]);
    if (!connected)
        return FieldError(14, true);
    if (*connected < 0 || *connected > MaxCode)
        return FieldError(14, false);
    a.ConnectedPLU = static_cast<uint32_t>(*connected);
    if (Fields.size() > 15)
        return TSimAnswer::HeaderError(13, "E0001");

    const auto existing = Articles.constFind(a.Code);
    // Capacity limits only new codes; rewriting an existing code still succeeds when the table is
    // full.
    if (existing == Articles.constEnd() && Articles.size() >= Capacity)
        return TSimAnswer::HeaderError(13, "E0106");
    if (existing != Articles.constEnd()) {
        // A rewrite keeps the turnover and sold quantity. A new article starts from default
        // Currency values.
        a.Turnover = existing->Turnover;
        a.SoldQty = existing->SoldQty;
    }
    // "A" sets the stock; an empty mode adds to what there was.
    a.StockQty = mode == "A" || existing == Articles.constEnd() ? *quantity : existing->StockQty + *quantity;
    Articles.insert(a.Code, a);
    return TSimAnswer::Data({});
}

TSimAnswer TSimArticleTable::Delete(const QList<QByteArray>& Fields) {
    const QByteArray what = Fields.value(1);
    // The empty-table and Z report checks come before the argument is parsed, so even a malformed
    // code answers -3000 or -3004 first.
    if (Articles.isEmpty())
        return TSimAnswer::Failure(EmptyTable, Cp("База артикулов пустая"));
    if (ZReportDue)
        return TSimAnswer::Failure(ZReportDueCode, Cp("Невозможно удалить артикулы"));
    if (what == "A") {
        Articles.clear();
        Cursor = 0;
        TSimAnswer done = TSimAnswer::Data({});
        // Answer in the simulator adds this delay before sending.
        done.DelayMs = ClearAllDelayMs;
        return done;
    }
    const std::optional<int64_t> code = Integer(what);
    if (!code)
        return FieldError(1, true);
    // A code that is not in the table answers E0103.
    if (Articles.remove(static_cast<uint32_t>(*code)) == 0)
        return TSimAnswer::HeaderError(13, "E0103");
    return TSimAnswer::Data({});
}

} // namespace regsim
