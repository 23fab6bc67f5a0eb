#include "FormatSettings.h"

#include <QDate>
#include <QLocale>
#include <clocale>

void ApplyFormatSettings() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
    std::setlocale(LC_NUMERIC, "C");
}

QString FormatShortDate(const QDate& Date) {
    return Date.toString(ShortDateDisplayFormat());
}

QString ShortDateFormatFor(const QLocale& Locale) {
    // The separator is the first character between the day, month and year fields of the
    // locale's own short form ("dd.MM.yyyy", "M/d/yy", "yyyy-MM-dd").
    QChar separator = u'/';
    const QString own = Locale.dateFormat(QLocale::ShortFormat);
    bool inQuote = false;
    for (const QChar c : own) {
        if (c == u'\'')
            inQuote = !inQuote;
        else if (!inQuote && (c == u'.' || c == u'/' || c == u'-')) {
            separator = c;
            break;
        }
    }
    QString format = ShortDateFormat;
    return format.replace(u'/', separator);
}

QString ShortDateDisplayFormat() {
    // Computed once: the regional settings do not change while the program runs.
    static const QString format = ShortDateFormatFor(QLocale::system());
    return format;
}
