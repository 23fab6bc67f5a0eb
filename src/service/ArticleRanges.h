// The values the number columns of an article can hold: each column's own type, narrowed to the
// register's range where the register keeps the value (tax, department, group and price type in
// one byte, the article code in 32 bits without sign), and the amount range for price and stock,
// which travel as fixed-point amounts. Imports check every number against it before storing, and
// a write checks every stored row before sending it.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

struct TIntegerRange {
    int64_t Min = 0;
    int64_t Max = 0;
    bool Contains(int64_t Value) const { return Value >= Min && Value <= Max; }
    QString Text() const;
};

// The range of an integer column of ARTICLES (any letter case); nullopt for any other column.
std::optional<TIntegerRange> ArticleIntegerRange(const QString& Column);
// The integer range of a column type the database reports (16, 32 or 64 bits).
std::optional<TIntegerRange> IntegerTypeRange(int MetaType);
// PRICE and AMOUNT are amounts in memory and on the wire to the register.
bool IsArticleAmountColumn(const QString& Column);

// A number field of a file as its column takes it (MetaType: the column's type), or why not:
// Error names the text and, for a number out of range, the values allowed.
struct TArticleNumber {
    QVariant Value;
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};
TArticleNumber ArticleNumber(const QString& Column, const QString& Text, int MetaType);
// The same for a column whose rule is known: integers within Range, or (without Range) a
// floating-point number, held to the amount range when Amount is set.
TArticleNumber ArticleNumberWithin(const QString& Text, const std::optional<TIntegerRange>& Range, bool Amount);
// True when the whole of Text is one number: digits with an optional sign, and with Fraction a
// decimal point and an exponent.
bool IsNumberText(QStringView Text, bool Fraction);
// The range of the article code (32 bits without sign) and of a register byte (0-255).
TIntegerRange ArticleCodeRange();
TIntegerRange ArticleByteRange();

// Why a stored value of a column cannot go to the register, or empty when it can.
QString ArticleIntegerRefusal(const QString& Column, int64_t Value);

// How many characters a text column of ARTICLES holds (SERIAL, NAME and the barcodes, any letter
// case); nullopt for any other column.
std::optional<int> ArticleTextLimit(const QString& Column);
// Why a text cannot be stored in a text column: a control character, or more characters than the
// column holds; empty when it can.
QString ArticleTextRefusal(const QString& Column, const QString& Text);
// The same for a column of Limit characters.
QString ArticleTextRefusalWithin(int Limit, const QString& Text);

// True when a stored barcode means none: empty, blanks only, or "0".
bool BarcodeMeansNone(const QString& Barcode);
