// A line of the receipt header or footer the register prints, and the checks a text must pass
// before it goes to the register as a parameter value.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The register keeps ten header lines and ten footer lines.
inline constexpr int HeaderHooterLines = 10;
// How many characters one header or footer line of the register holds.
inline constexpr int HeaderHooterLineLength = 32;
// A weight barcode is an EAN-13 code of the shop's own range: two digits of prefix, five of the
// article code, five of the weight and the check digit. The register takes the two prefix digits.
inline constexpr int WBarcodePrefixLength = 2;

struct THeaderHooterLine {
    bool Footer = false;
    int Index = 0; // 0-9
    QString Text;

    // The register's parameter: "Header" or "Footer".
    QByteArray ParamName() const { return Footer ? QByteArrayLiteral("Footer") : QByteArrayLiteral("Header"); }
    // As the user counts: "строка 3 заголовка", "строка 1 окончания".
    QString Caption() const;
    // Why the register cannot take the line; empty when it can.
    QString Problem() const;
    bool operator==(const THeaderHooterLine&) const = default;
};

// The message naming every line of Lines the register cannot take, and why; empty when it can
// take them all.
QString HeaderHooterProblems(const QList<THeaderHooterLine>& Lines);

// Why Text cannot be sent as a parameter value of at most MaxLength characters (0: no limit):
// characters Windows-1251 has no byte for, TABs and line breaks that would split the command's
// fields, or too many characters. Empty when it can.
QString ParamValueProblem(const QString& Text, int MaxLength);

// Why the register cannot take Prefix as the weight-barcode prefix (it must be exactly
// WBarcodePrefixLength digits 0-9); empty when it can.
QString WBarcodePrefixProblem(const QString& Prefix);
// What the user is told of a prefix refused before it is sent: "Префикс весовых штрихкодов не
// записан: " and the problem; empty when it can be sent.
QString WBarcodePrefixRefusal(const QString& Prefix);
