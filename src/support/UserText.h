// Texts a user typed or a file brought that travel on as values: to the register, where a TAB
// separates fields and other control characters have no meaning, and into messages, where a
// character that cannot be seen (or a NUL that ends a C string) would hide what is meant.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// The position of the first control character of Text (codes 0-31, 127 and 128-159), or -1.
qsizetype FindControlCharacter(QStringView Text);
// Why Text cannot be a value: names its first control character and where it stands (from 1);
// empty when Text has none.
QString ControlCharacterRefusal(QStringView Text);
// Text as a message can show it: each control character as its code in angle brackets ("<09>").
QString VisibleText(QStringView Text);
// A value as a message quotes it: VisibleText, and at most ShownValueLength characters of it
// followed by "…", so that a value of a megabyte does not become a message of a megabyte.
inline constexpr qsizetype ShownValueLength = 60;
QString ShownValue(QStringView Text);

// A count with its noun in the form Russian asks of that number: One for 1, 21, 101 ("1
// неотправленное изменение"), Few for 2-4, 22-24 ("3 неотправленных изменения"), Many otherwise
// and for 11-14 ("5 неотправленных изменений").
QString CountedNoun(int64_t Count, const QString& One, const QString& Few, const QString& Many);
