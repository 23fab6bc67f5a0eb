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
    return Date.toString(ShortDateFormat);
}
