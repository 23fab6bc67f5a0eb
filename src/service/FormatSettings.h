// The program's fixed formats: numbers with "." whatever the user's locale, and the date and time
// forms shown to the user.
#pragma once

#include <QDate>
#include <QString>

inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
inline const QString ShortTimeFormat = QStringLiteral("hh:mm");
inline const QString LongTimeFormat = QStringLiteral("hh:mm:ss");

// Makes the process convert numbers with "." and no group separators (Qt's default locale and the
// C library's numeric locale), so that numbers in SQL, register data and files never depend on the
// user's language settings. Both front ends call it at start-up.
void ApplyFormatSettings();

// A date in the short form shown to the user.
QString FormatShortDate(const QDate& Date);
