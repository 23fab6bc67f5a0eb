// A supplier's price list as the article table takes it: which column of the file holds which
// article value, and what storing it would do (new articles, changed ones with old and new
// values, unchanged ones, and the rows refused with their reason), shown before anything is stored.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The article values a price list can bring, by their ARTICLES column: CODE, NAME, PRICE,
// BARCODE to BARCODE4, AMOUNT (stock), NUMDEP, AGROUP, TAX.
const QStringList& PriceListColumns();
// The word a mapping uses for a column ("code" for CODE, "stock" for AMOUNT); and back (any case).
QString PriceListKey(const QString& Column);
QString PriceListColumnOfKey(const QString& Key);

struct TPriceMapping {
    // File column (0 = A) of each mapped ARTICLES column, in PriceListColumns order; -1: unmapped.
    QList<int> Columns;
    // Rows at the top that are titles, not articles.
    int HeaderRows = 0;
    // Sheet of a spreadsheet, from 1.
    int Sheet = 1;

    TPriceMapping();
    int ColumnOf(const QString& Column) const;
    void Set(const QString& Column, int FileColumn);
    bool Maps(const QString& Column) const { return ColumnOf(Column) >= 0; }
    // Matched by code when the file has codes, otherwise by barcode.
    bool ByCode() const { return Maps(QStringLiteral("CODE")); }
    // Why the mapping cannot import anything (no price, nothing to match by), or empty.
    QString Refusal() const;
    // "code=A,name=B,price=C" (columns by letter or by number from 1); nullopt with Error otherwise.
    static std::optional<TPriceMapping> Parse(const QString& Text, QString& Error);
    QString Text() const;
    // A mapping guessed from a title row's words (Код/Code/PLU, Наименование/Название/Name,
    // Цена/Price, Штрихкод/Barcode/EAN, ...); HeaderRows is 1 when any word was recognised.
    static TPriceMapping Guess(const QStringList& Titles);
    // A key naming a file layout: its title row, so that a mapping is remembered per layout.
    static QString LayoutKey(const QStringList& Titles);
};

// One article value that the price list changes.
struct TPriceValueChange {
    QString Column;
    QString Old;
    QString New;
};

// An article the price list adds or changes.
struct TPriceArticle {
    qint64 Line = 0; // row of the file
    qint64 Code = 0;
    QString Name;
    QVariant Id;         // the stored row's ID; null for a new article
    QStringList Columns; // ARTICLES columns to store, with their values
    QVariantList Values;
    QList<TPriceValueChange> Changes; // for a changed article
};

// A row of the file that is not stored: the cell that is wrong (for a row refused as a whole, the
// cell of what is missing or of what the row is matched by), its text as shown, and why.
struct TPriceRefusal {
    qint64 Line = 0;
    QString Column; // letter of the file column
    QString Value;  // cut for showing
    QString Reason;
};

// What a price list would do. A list of a million rows is not held: each group keeps its first
// KeptPerGroup rows to show, and counts them all; storing reads the file again.
struct TPricePreview {
    static constexpr int KeptPerGroup = 1000;

    // The first rows of each group, in the file's order.
    QList<TPriceArticle> Added;
    QList<TPriceArticle> Changed;
    qint64 Unchanged = 0;
    QList<TPriceRefusal> Refused;
    // How many rows each group has in all.
    qint64 AddedCount = 0;
    qint64 ChangedCount = 0;
    qint64 RefusedCount = 0;
    // The file could not be read, or the mapping cannot be used; nothing else is filled then.
    QString Error;
    // What storing reads again: the file as it was previewed (its size and time of change), and
    // the mapping.
    QString FileName;
    qint64 FileSize = -1;
    QDateTime FileChanged;
    TPriceMapping Mapping;

    bool Ok() const { return Error.isEmpty(); }
    // Something to store.
    bool Stores() const { return AddedCount + ChangedCount > 0; }
    // "Новых: 3, изменённых: 2, без изменений: 10, отклонённых строк: 1".
    QString Counts() const;
    // The preview as lines of text: counts, then each added, changed (old → new) and refused row
    // kept, at most MaxPerGroup of each (all kept: -1), and how many more there are.
    QStringList Lines(int MaxPerGroup = -1) const;
    // Whether Lines(MaxPerGroup) leaves rows out.
    bool Cut(int MaxPerGroup) const;
    // The groups' titles, and a row of each as Lines shows it: "строка 4: код 106 "Соль": Цена
    // 3.00, …", the changes as "Цена: 12.00 → 12.50", a refused row as "C12: формула без значения".
    static const QString AddedTitle, ChangedTitle, RefusedTitle;
    static QString AddedLine(const TPriceArticle& A);
    static QString ChangedLine(const TPriceArticle& A);
    static QString RefusalLine(const TPriceRefusal& R);
};
