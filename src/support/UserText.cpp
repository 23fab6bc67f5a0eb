/*
 * Finds control characters (codes below 0x20 and 0x7F to 0x9F) in a UTF-16 string, names them in
 * refusals, and shows them as hex codes in angle brackets. Long values are shortened for display,
 * and counted nouns get their Russian plural form.
 */
#include "UserText.h"

namespace {

bool IsControl(char16_t C) {
    return C < 0x20 || (C >= 0x7F && C <= 0x9F);
}

QString CodeOf(char16_t C) {
    // Two uppercase hex digits at least: a tab gives "09", code 0x1B gives "1B".
    return QStringLiteral("%1").arg(static_cast<uint>(C), 2, 16, QLatin1Char('0')).toUpper();
}

QString NameOf(char16_t C) {
    switch (C) {
    case u'\t':
        return QStringLiteral("табуляция");
    case u'\n':
    case u'\r':
        return QStringLiteral("перевод строки");
    case 0:
        return QStringLiteral("нулевой байт");
    default:
        return QStringLiteral("управляющий символ");
    }
}

} // namespace

qsizetype FindControlCharacter(QStringView Text) {
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (IsControl(Text[i].unicode()))
            return i;
    return -1;
}

QString ControlCharacterRefusal(QStringView Text) {
    const qsizetype at = FindControlCharacter(Text);
    if (at < 0)
        return QString();
    const char16_t c = Text[at].unicode();
    return QStringLiteral("%1 (код %2) в позиции %3: управляющие символы в значениях недопустимы")
        .arg(NameOf(c), CodeOf(c))
        .arg(at + 1);
}

QString ShownValue(QStringView Text) {
    if (Text.size() <= ShownValueLength)
        return VisibleText(Text);
    // Cut between the halves of a character outside the basic plane, the half would show as junk.
    qsizetype cut = ShownValueLength;
    // If the last kept unit is a high surrogate it is dropped, so the text before the ellipsis
    // holds one unit less.
    if (Text[cut - 1].isHighSurrogate())
        --cut;
    return VisibleText(Text.left(cut)) + QStringLiteral("…");
}

QString VisibleText(QStringView Text) {
    QString out;
    out.reserve(Text.size());
    // Surrogate halves are not control codes and are copied as they are.
    for (const QChar c : Text) {
        if (IsControl(c.unicode()))
            out += QLatin1Char('<') + CodeOf(c.unicode()) + QLatin1Char('>');
        else
            out += c;
    }
    return out;
}

QString CountedNoun(int64_t Count, const QString& One, const QString& Few, const QString& Many) {
    const int64_t tens = (Count < 0 ? -Count : Count) % 100;
    const int64_t units = tens % 10;
    // The noun follows the absolute value's last two digits: 1 and 21 take One, 3 takes Few, 5, 11
    // and 112 take Many, and -2 takes Few.
    const QString& noun = tens >= 11 && tens <= 14 ? Many : units == 1 ? One : units >= 2 && units <= 4 ? Few : Many;
    return QString::number(Count) + QLatin1Char(' ') + noun;
}
