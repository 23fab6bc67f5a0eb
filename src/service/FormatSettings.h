// The program's fixed formats: numbers with "." whatever the user's locale, and the date and time
// forms shown to the user.
#pragma once

#include <QDate>
#include <QString>

class QLocale;

inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
inline const QString ShortTimeFormat = QStringLiteral("hh:mm");
inline const QString LongTimeFormat = QStringLiteral("hh:mm:ss");

// Makes the process convert numbers with "." and no group separators (Qt's default locale and the
// C library's numeric locale), so that numbers in SQL, register data and files never depend on the
// user's language settings. Both front ends call it at start-up.
void ApplyFormatSettings();

// A date in the short form shown to the user.
QString FormatShortDate(const QDate& Date);

// The short date form shown on every page: ShortDateFormat with its "/" replaced by the date
// separator of the user's regional settings ("dd.MM.yyyy" on a Russian system). Display only:
// dates in SQL text keep their own fixed form.
QString ShortDateDisplayFormat();
// The same for a given locale; "/" when its short date form shows no separator.
QString ShortDateFormatFor(const QLocale& Locale);
