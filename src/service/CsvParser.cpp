// Semicolon-separated text of the article files.
#include "CsvParser.h"

#include "Win1251.h"

#include <QStringDecoder>

QString TCsvParser::DecodeFile(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(Bytes).sliced(2));
    }
    // Without a mark: a file that is valid UTF-8 and holds more than ASCII was written as UTF-8
    // (Windows-1251 text with Cyrillic letters is almost never valid UTF-8).
    bool ascii = true;
    for (const char c : Bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(Bytes);
        if (!utf8.hasError())
            return text;
    }
    return win1251::Decode(Bytes);
}

bool TCsvParser::ReadLine(QStringView Text, qsizetype& Pos, QStringList* Fields) const {
    const qsizetype n = Text.size();
    if (Pos >= n)
        return false;
    QString field;
    bool quoted = false;    // inside a quoted part
    bool fieldStart = true; // nothing of the field read yet
    qsizetype i = Pos;
    for (; i < n; ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == FQuote) {
                if (i + 1 < n && Text[i + 1] == FQuote) {
                    field += FQuote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        if (c == FSeparator) {
            if (Fields)
                Fields->append(field);
            field.clear();
            fieldStart = true;
            continue;
        }
        if (c == FQuote && fieldStart) {
            quoted = true;
            fieldStart = false;
            continue;
        }
        field += c;
        fieldStart = false;
    }
    if (Fields)
        Fields->append(field);
    // Past the line break: CR LF counts as one.
    if (i < n && Text[i] == QLatin1Char('\r') && i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
        ++i;
    Pos = i + 1;
    return true;
}

TCsvResult TCsvParser::Parse(QStringView Text, const TLineProc& OnLine) const {
    TCsvResult result;
    qsizetype pos = 0;
    qint64 line = 0;
    QStringList fields;
    for (;;) {
        fields.clear();
        if (!ReadLine(Text, pos, &fields))
            break;
        ++line;
        QString error;
        if (!OnLine(fields, line, error)) {
            result.Kind = error.isEmpty() ? TCsvResult::crCancelled : TCsvResult::crError;
            result.Line = line;
            result.Error = error;
            return result;
        }
    }
    return result;
}

qint64 TCsvParser::CountLines(QStringView Text) const {
    qsizetype pos = 0;
    qint64 count = 0;
    while (ReadLine(Text, pos, nullptr))
        ++count;
    return count;
}

QStringList TCsvParser::SplitLine(QStringView Line) const {
    QStringList fields;
    qsizetype pos = 0;
    if (!ReadLine(Line, pos, &fields))
        fields.append(QString());
    return fields;
}

QString TCsvParser::QuoteField(const QString& Value) const {
    bool needs = false;
    for (const QChar c : Value) {
        // Blanks and control characters (1-31) would not survive a reader that trims or splits.
        if ((c.unicode() >= 1 && c.unicode() <= 32) || c == FQuote || c == FSeparator) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return Value;
    QString quoted = Value;
    quoted.replace(FQuote, QString(FQuote) + FQuote);
    return FQuote + quoted + FQuote;
}

QString TCsvParser::JoinLine(const QStringList& Fields) const {
    QString line;
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        if (i > 0)
            line += FSeparator;
        line += QuoteField(Fields[i]);
    }
    return line;
}
