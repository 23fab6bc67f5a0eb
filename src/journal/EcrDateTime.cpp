/*
 * Converts register date-times between three forms: the text "dd-mm-yy hh:mm:ss", the six-byte
 * SCDATE_TIME and QDateTime. Read and Write use the same byte order: day, month, year, hour,
 * minute, second. ParseEcrDateTime takes two characters at each fixed position. DecodeScDateTime
 * counts years from 2000 and rejects impossible dates.
 */
#include "EcrDateTime.h"

#include "JournalErrors.h"

SCDATE_TIME SCDATE_TIME::Read(std::span<const uint8_t> b) {
    SCDATE_TIME d;
    d.Day = b[0];
    d.Month = b[1];
    d.Year = b[2];
    d.Hour = b[3];
    d.Minute = b[4];
    d.Second = b[5];
    return d;
}

void SCDATE_TIME::Write(std::span<uint8_t> b) const {
    b[0] = Day;
    b[1] = Month;
    b[2] = Year;
    b[3] = Hour;
    b[4] = Minute;
    b[5] = Second;
}

namespace {

// One two-character field at a 0-based position of the register text.
uint16_t EcrField(QStringView text, qsizetype pos) {
    auto notDateTime = [&] {
        return EConvertError(QStringLiteral("'%1' не является датой и временем ЭККА").arg(text.toString()));
    };
    if (text.size() < pos + 2)
        throw notDateTime();
    QStringView field = text.mid(pos, 2);
    // A leading sign is taken off before the digits are checked: "+5" yields 5, "-5" throws
    // ERangeError, and "-x" throws EConvertError because the digit check comes first.
    bool negative = field[0] == u'-';
    QStringView digits = negative || field[0] == u'+' ? field.mid(1) : field;
    int value = 0;
    for (QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            throw notDateTime();
        value = value * 10 + (ch.unicode() - u'0');
    }
    if (digits.isEmpty())
        throw notDateTime();
    if (negative)
        throw ERangeError(QStringLiteral("'%1': отрицательное значение в дате и времени ЭККА").arg(text.toString()));
    return static_cast<uint16_t>(value);
}

} // namespace

void ParseEcrDateTime(QStringView text, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                      uint16_t& minute, uint16_t& second) {
    // The fields stand at fixed places; the separators between them are not checked.
    day = EcrField(text, 0);
    // The fields start every three characters, at 0, 3, 6, 9, 12 and 15; "05-03-24 13:45:07"
    // yields day 5, month 3, year 24, hour 13, minute 45, second 7.
    month = EcrField(text, 3);
    year = EcrField(text, 6);
    hour = EcrField(text, 9);
    minute = EcrField(text, 12);
    second = EcrField(text, 15);
}

QString FormatEcrDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    // Writes the text form ParseEcrDateTime reads; 5 March 2024 13:45:07 becomes "05-03-24
    // 13:45:07".
    return QString::asprintf("%.2d-%.2d-%.2d %.2d:%.2d:%.2d", d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(),
                             t.second());
}

QDateTime DecodeScDateTime(const SCDATE_TIME& date) {
    QDate d(2000 + date.Year, date.Month, date.Day);
    QTime t(date.Hour, date.Minute, date.Second, 0);
    // Qt checks the calendar, so a month of 13 or 30 February makes the date invalid, and an hour
    // of 24 makes the time invalid; either throws EConvertError showing the stored values.
    if (!d.isValid() || !t.isValid())
        throw EConvertError(QStringLiteral("Неверная дата документа: %1.%2.%3 %4:%5:%6")
                                .arg(date.Day)
                                .arg(date.Month)
                                .arg(2000 + date.Year)
                                .arg(date.Hour)
                                .arg(date.Minute)
                                .arg(date.Second));
    return QDateTime(d, t);
}
