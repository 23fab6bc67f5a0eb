/*
 * Maps the price list's database columns to short keys, title words and captions, all indexed
 * alike by the order of PriceListColumns. TPriceMapping ties each column to a spreadsheet column,
 * parsed from "key=column" text, guessed from a header row, or checked by Refusal. TPricePreview
 * turns the counted and kept articles and refusals into text lines for the user.
 */
#include "PriceList.h"

#include "PriceListReader.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>

// The order here sets the index shared by Keys, TitleWords and TPriceMapping::Columns.
const QStringList& PriceListColumns() {
    static const QStringList columns = {
        QStringLiteral("CODE"),     QStringLiteral("NAME"),     QStringLiteral("PRICE"),    QStringLiteral("BARCODE"),
        QStringLiteral("BARCODE2"), QStringLiteral("BARCODE3"), QStringLiteral("BARCODE4"), QStringLiteral("AMOUNT"),
        QStringLiteral("NUMDEP"),   QStringLiteral("AGROUP"),   QStringLiteral("TAX")};
    return columns;
}

namespace {

// One key per column of PriceListColumns, in the same order: "stock" is AMOUNT, "dep" NUMDEP.
const QStringList& Keys() {
    static const QStringList keys = {QStringLiteral("code"),     QStringLiteral("name"),     QStringLiteral("price"),
                                     QStringLiteral("barcode"),  QStringLiteral("barcode2"), QStringLiteral("barcode3"),
                                     QStringLiteral("barcode4"), QStringLiteral("stock"),    QStringLiteral("dep"),
                                     QStringLiteral("group"),    QStringLiteral("tax")};
    return keys;
}

// Title words of each column, lower case; a title is recognised when it starts with one of them.
const QList<QStringList>& TitleWords() {
    // Index 3 is BARCODE. Indexes 4 to 6 are empty because Guess fills the further barcodes from
    // the barcode words.
    static const QList<QStringList> words = {
        {QStringLiteral("код"), QStringLiteral("code"), QStringLiteral("plu"), QStringLiteral("артикул")},
        {QStringLiteral("наименование"), QStringLiteral("название"), QStringLiteral("name"), QStringLiteral("товар")},
        {QStringLiteral("цена"), QStringLiteral("price")},
        {QStringLiteral("штрихкод"), QStringLiteral("штрих-код"), QStringLiteral("barcode"), QStringLiteral("ean")},
        {},
        {},
        {},
        {QStringLiteral("остаток"), QStringLiteral("количество"), QStringLiteral("stock"), QStringLiteral("qty")},
        {QStringLiteral("отдел"), QStringLiteral("dep")},
        {QStringLiteral("группа"), QStringLiteral("group")},
        {QStringLiteral("налог"), QStringLiteral("tax"), QStringLiteral("ндс")},
    };
    return words;
}

// -1 for a name that is not a price list column, such as FLAG or SERIAL.
int ColumnNumber(const QString& Column) {
    return static_cast<int>(PriceListColumns().indexOf(Column));
}

// What the owner reads for an article value: the grid's caption, and the value as the grid shows it.
QString CaptionOf(const QString& Column) {
    static const QHash<QString, QString> captions = {{QStringLiteral("CODE"), QStringLiteral("Код")},
                                                     {QStringLiteral("NAME"), QStringLiteral("Наименование")},
                                                     {QStringLiteral("PRICE"), QStringLiteral("Цена")},
                                                     {QStringLiteral("BARCODE"), QStringLiteral("Штрихкод")},
                                                     {QStringLiteral("BARCODE2"), QStringLiteral("Штрихкод 2")},
                                                     {QStringLiteral("BARCODE3"), QStringLiteral("Штрихкод 3")},
                                                     {QStringLiteral("BARCODE4"), QStringLiteral("Штрихкод 4")},
                                                     {QStringLiteral("AMOUNT"), QStringLiteral("Остаток")},
                                                     {QStringLiteral("NUMDEP"), QStringLiteral("Отдел")},
                                                     {QStringLiteral("AGROUP"), QStringLiteral("Группа")},
                                                     {QStringLiteral("TAX"), QStringLiteral("Налог")},
                                                     {QStringLiteral("FLAG"), QStringLiteral("Тип цены")}};
    // An unknown column is shown under its own name.
    return captions.value(Column, Column);
}

QString ValueText(const QString& Column, const QString& Value) {
    bool number = false;
    const int n = Value.toInt(&number);
    // TAX 1 to 7 becomes a letter, so 1 gives "А". FLAG 0 to 2 becomes a price kind. Other values
    // and columns are returned as they are.
    if (Column == QLatin1String("TAX") && number && n >= 1 && n <= 7)
        return QStringList{"А", "Б", "В", "Г", "Д", "Н", "М"}[n - 1];
    if (Column == QLatin1String("FLAG") && number && n >= 0 && n <= 2)
        return QStringList{"Фиксированная цена", "Свободная цена", "Цена не ниже фиксированной"}[n];
    return Value;
}

// "Цена 3.00", "Налог А", "Фиксированная цена"; nothing for the register's serial number.
QString NamedValue(const QString& Column, const QVariant& Value) {
    if (Column == QLatin1String("SERIAL"))
        return QString();
    if (Column == QLatin1String("FLAG")) {
        const QString kind = ValueText(Column, Value.toString());
        // A FLAG value with no kind text keeps its caption, giving "Тип цены 5". A known kind
        // already reads as a name and stands alone.
        return kind == Value.toString() ? CaptionOf(Column) + u' ' + kind : kind;
    }
    // A price is shown with two decimals, so 3 gives "Цена 3.00".
    const QString text = Column == QLatin1String("PRICE") && Value.canConvert<double>()
                             ? QString::number(Value.toDouble(), 'f', 2)
                             : ValueText(Column, Value.toString());
    return CaptionOf(Column) + u' ' + text;
}

} // namespace

QString PriceListKey(const QString& Column) {
    const int i = ColumnNumber(Column);
    return i < 0 ? QString() : Keys()[i];
}

// Case and surrounding blanks are ignored: " Price " gives PRICE, and an unknown key gives an
// empty string.
QString PriceListColumnOfKey(const QString& Key) {
    const qsizetype i = Keys().indexOf(Key.trimmed().toLower());
    return i < 0 ? QString() : PriceListColumns()[i];
}

// -1 marks a column the file does not supply.
TPriceMapping::TPriceMapping() : Columns(PriceListColumns().size(), -1) {}

int TPriceMapping::ColumnOf(const QString& Column) const {
    const int i = ColumnNumber(Column);
    return i < 0 ? -1 : Columns[i];
}

// An unknown column name is ignored.
void TPriceMapping::Set(const QString& Column, int FileColumn) {
    if (const int i = ColumnNumber(Column); i >= 0)
        Columns[i] = FileColumn;
}

QString TPriceMapping::Refusal() const {
    // Rows need a key to match articles by (ByCode() or a barcode column) and something to load (a
    // price or a name).
    if (!ByCode() && !Maps(QStringLiteral("BARCODE")))
        return QStringLiteral("Не указан столбец кода (code) или штрихкода (barcode): товары не с чем сопоставить");
    if (!Maps(QStringLiteral("PRICE")) && !Maps(QStringLiteral("NAME")))
        return QStringLiteral("Не указан столбец цены (price) или наименования (name): загружать нечего");
    return QString();
}

// Text is comma-separated "key=column" parts, with empty parts skipped. A repeated key takes its
// last column.
std::optional<TPriceMapping> TPriceMapping::Parse(const QString& Text, QString& Error) {
    TPriceMapping m;
    for (const QString& part : Text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        const QString key = part.left(eq).trimmed();
        const QString where = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        const QString column = PriceListColumnOfKey(key);
        // A part without '=' gives -1 to left(), so its whole text is reported as the unknown key.
        if (eq < 0 || column.isEmpty()) {
            Error = QStringLiteral("Неизвестное поле \"%1\" в сопоставлении; допустимы: %2")
                        .arg(key, Keys().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        bool number = false;
        const int n = where.toInt(&number);
        // A number counts from 1, so "price=3" maps PRICE to index 2, and "0" gives -1 and is
        // refused. Anything else is read as column letters.
        const int index = number ? n - 1 : ColumnIndexOf(where);
        if (index < 0) {
            Error = QStringLiteral("Поле \"%1\": \"%2\" не является столбцом (буква A, B, ... или номер от 1)")
                        .arg(key, where);
            return std::nullopt;
        }
        m.Set(column, index);
    }
    // An empty or incomplete mapping still fails here, with Refusal's text in Error.
    if (Error = m.Refusal(); !Error.isEmpty())
        return std::nullopt;
    return m;
}

// Only mapped columns are written, in column order, with their letters. Parse reads this form
// back.
QString TPriceMapping::Text() const {
    QStringList parts;
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i] >= 0)
            parts << Keys()[i] + u'=' + ColumnLetters(Columns[i]);
    return parts.join(u',');
}

// Each non-empty header title is lower-cased and matched by prefix against the word groups in
// order. The first group that matches wins, and a column already taken keeps its first file
// column.
TPriceMapping TPriceMapping::Guess(const QStringList& Titles) {
    TPriceMapping m;
    bool any = false;
    int barcodes = 0;
    for (int c = 0; c < Titles.size(); ++c) {
        const QString title = Titles[c].trimmed().toLower();
        if (title.isEmpty())
            continue;
        for (int i = 0; i < TitleWords().size(); ++i) {
            bool hit = false;
            for (const QString& w : TitleWords()[i])
                hit = hit || title.startsWith(w);
            if (!hit)
                continue;
            // Further barcode columns fill the second to fourth barcode.
            const int target = i == 3 ? 3 + std::min(barcodes++, 3) : i;
            if (m.Columns[target] < 0) {
                m.Columns[target] = c;
                any = true;
            }
            break;
        }
    }
    // The first row is taken as a header only when at least one title was recognised.
    m.HeaderRows = any ? 1 : 0;
    return m;
}

// Headers that differ only in case, blanks around titles or trailing empty titles give the same
// key.
QString TPriceMapping::LayoutKey(const QStringList& Titles) {
    QStringList cleaned;
    for (const QString& t : Titles)
        cleaned << t.trimmed().toLower();
    while (!cleaned.isEmpty() && cleaned.last().isEmpty())
        cleaned.removeLast();
    // Titles are joined with the unit separator 0x1f, and the key is the first 16 hex digits of
    // the SHA-1 of that text.
    const QByteArray joined = cleaned.join(u'\x1f').toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha1).toHex().left(16));
}

QString TPricePreview::Counts() const {
    return QStringLiteral("Новых: %1, изменённых: %2, без изменений: %3, отклонённых строк: %4")
        .arg(AddedCount)
        .arg(ChangedCount)
        .arg(Unchanged)
        .arg(RefusedCount);
}

// Code and name are already in the line's prefix, so they are left out of the listed values.
// SERIAL is dropped because NamedValue gives it nothing.
QString TPricePreview::AddedLine(const TPriceArticle& A) {
    QStringList values;
    for (qsizetype c = 0; c < A.Columns.size(); ++c)
        if (A.Columns[c] != QLatin1String("CODE") && A.Columns[c] != QLatin1String("NAME"))
            if (const QString named = NamedValue(A.Columns[c], A.Values[c]); !named.isEmpty())
                values << named;
    return QStringLiteral("строка %1: код %2 \"%3\": %4")
        .arg(A.Line)
        .arg(A.Code)
        .arg(A.Name, values.join(QStringLiteral(", ")));
}

QString TPricePreview::ChangedLine(const TPriceArticle& A) {
    QStringList changes;
    for (const TPriceValueChange& c : A.Changes)
        changes << QStringLiteral("%1: %2 → %3")
                       .arg(CaptionOf(c.Column), ValueText(c.Column, c.Old), ValueText(c.Column, c.New));
    return QStringLiteral("строка %1: код %2 \"%3\": %4")
        .arg(A.Line)
        .arg(A.Code)
        .arg(A.Name, changes.join(QStringLiteral("; ")));
}

QString TPricePreview::RefusalLine(const TPriceRefusal& R) {
    return R.Column + QString::number(R.Line) + QStringLiteral(": ") + R.Reason;
}

// The first line is always the counts. A negative MaxPerGroup shows every kept row.
QStringList TPricePreview::Lines(int MaxPerGroup) const {
    QStringList lines{Counts()};
    // Kept: the rows held; All: the group's count in the file.
    const auto group = [&](const QString& Title, qsizetype Kept, qint64 All,
                           const std::function<QString(qsizetype)>& Line) {
        // A group with nothing in the file gets no title at all.
        if (All == 0)
            return;
        lines << Title;
        const qsizetype shown = MaxPerGroup >= 0 ? std::min<qsizetype>(Kept, MaxPerGroup) : Kept;
        for (qsizetype i = 0; i < shown; ++i)
            lines << QStringLiteral("  ") + Line(i);
        // The remainder counts from All, not Kept: with AddedCount 120, 50 kept and MaxPerGroup
        // 20, 20 lines are shown and then "… и ещё 100".
        if (All > shown)
            lines << QStringLiteral("  … и ещё %1").arg(All - shown);
    };
    group(AddedTitle, Added.size(), AddedCount, [&](qsizetype i) { return AddedLine(Added[i]); });
    group(ChangedTitle, Changed.size(), ChangedCount, [&](qsizetype i) { return ChangedLine(Changed[i]); });
    group(RefusedTitle, Refused.size(), RefusedCount, [&](qsizetype i) { return RefusalLine(Refused[i]); });
    return lines;
}

bool TPricePreview::Cut(int MaxPerGroup) const {
    return AddedCount > MaxPerGroup || ChangedCount > MaxPerGroup || RefusedCount > MaxPerGroup;
}

const QString TPricePreview::AddedTitle = QStringLiteral("Новые товары:");
const QString TPricePreview::ChangedTitle = QStringLiteral("Изменённые товары:");
const QString TPricePreview::RefusedTitle = QStringLiteral("Отклонённые строки:");
