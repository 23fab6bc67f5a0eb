// Windows-1251, the single-byte code page of every text exchanged with the register,
// the printer, the log and the article CSV file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace win1251 {

// Characters that Windows-1251 cannot hold become '?', one byte per character, so nothing
// is silently dropped and lengths stay as the user sees them.
QByteArray Encode(QStringView text);
QString Decode(QByteArrayView bytes);
// True when every character of the text has a Windows-1251 byte.
bool CanEncode(QStringView text);

inline constexpr char Replacement = '?';

} // namespace win1251
