/*
 * Reads a raw request target into a decoded path and a list of parameters, and builds the answers
 * and JSON text the web view sends back. ParseWebTarget checks the length and the leading slash,
 * then runs each path segment and each parameter name and value through Decode, which turns %XX
 * escapes into bytes and demands that the bytes be UTF-8. Path segments keep "+" as is, while
 * parameters read it as a blank. Every refusal goes through Fail, which sets the optional Problem
 * text and lets the caller return nullopt in one expression.
 */
#include "WebRequest.h"

#include <QStringDecoder>

namespace {

// Value of one hexadecimal digit in either case; -1 for any other character, which Decode treats
// as a broken escape.
int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// %XX escapes (and "+" for a blank in parameters) decoded, the result read as UTF-8; nullopt for a
// broken escape or bytes that are not UTF-8.
std::optional<QString> Decode(const QByteArray& Raw, bool PlusIsBlank) {
    QByteArray bytes;
    bytes.reserve(Raw.size());
    for (qsizetype i = 0; i < Raw.size(); ++i) {
        const char c = Raw[i];
        if (c == '%') {
            // An escape needs two more bytes: for "%4" at the end, i is 0 and the size is 2, so i
            // + 2 reaches the size and the escape is broken.
            if (i + 2 >= Raw.size())
                return std::nullopt;
            const int high = HexDigit(Raw[i + 1]), low = HexDigit(Raw[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // An escape may yield any byte, so a multi-byte character arrives as several escapes;
            // "a%20b" becomes "a b".
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && PlusIsBlank) {
            bytes.append(' ');
        } else {
            bytes.append(c);
        }
    }
    // One decode call covers all the bytes, and hasError reports any that are not valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Stores Text in Problem when the caller asked for it and always returns false, so callers can
// write "return Fail(...), std::nullopt".
bool Fail(QString* Problem, const QString& Text) {
    if (Problem)
        *Problem = Text;
    return false;
}

} // namespace

TWebResponse TWebResponse::Html(int Status, const QString& Page) {
    return {Status, QByteArrayLiteral("text/html; charset=utf-8"), Page.toUtf8(), {}};
}

TWebResponse TWebResponse::Json(int Status, const QByteArray& Text) {
    return {Status, QByteArrayLiteral("application/json; charset=utf-8"), Text, {}};
}

TWebResponse TWebResponse::Text(int Status, const QString& Text) {
    return {Status, QByteArrayLiteral("text/plain; charset=utf-8"), Text.toUtf8() + '\n', {}};
}

TWebResponse TWebResponse::Redirect(const QByteArray& Location) {
    // 303 sends the client to Location with a GET; the body stays empty.
    TWebResponse r{303, QByteArrayLiteral("text/plain; charset=utf-8"), QByteArray(), {}};
    r.AddHeader(QByteArrayLiteral("Location"), Location);
    return r;
}

// Names compare exactly, case included, and values come back in query order, so "?a=1&a=2" gives
// "1" then "2".
QStringList TWebTarget::Values(const QString& Name) const {
    QStringList values;
    for (const auto& [name, value] : Query)
        if (name == Name)
            values << value;
    return values;
}

// A missing parameter and one sent as "a=" or as a bare "a" both yield an empty string.
QString TWebTarget::Value(const QString& Name) const {
    for (const auto& [name, value] : Query)
        if (name == Name)
            return value;
    return QString();
}

// Checked in query order, so the first unknown name as sent is the one reported.
QString TWebTarget::UnknownParameter(const QStringList& Known) const {
    for (const auto& p : Query)
        if (!Known.contains(p.first))
            return p.first;
    return QString();
}

std::optional<TWebTarget> ParseWebTarget(const QByteArray& Raw, QString* Problem) {
    bool ok = true;
    if (Raw.size() > MaxTargetLength)
        ok = Fail(Problem, QStringLiteral("слишком длинный адрес"));
    else if (!Raw.startsWith('/'))
        ok = Fail(Problem, QStringLiteral("адрес должен начинаться с /"));
    if (!ok)
        return std::nullopt;
    // Only the first "?" splits the path from the query; any later one stays in the query text.
    const qsizetype question = Raw.indexOf('?');
    const QByteArray path = question < 0 ? Raw : Raw.left(question);
    const QByteArray query = question < 0 ? QByteArray() : Raw.mid(question + 1);
    TWebTarget target;
    QStringList segments;
    // Empty segments are dropped, so "//a//b/" becomes "/a/b" and "/" stays "/".
    for (const QByteArray& raw : path.split('/')) {
        if (raw.isEmpty())
            continue;
        const std::optional<QString> segment = Decode(raw, false);
        if (!segment)
            return Fail(Problem, QStringLiteral("неверная кодировка в пути")), std::nullopt;
        // The checks run on the decoded segment, so "%2E%2E" and "%2F" are refused just as ".."
        // and "/" would be.
        if (*segment == QLatin1String(".") || *segment == QLatin1String("..") || segment->contains(QLatin1Char('/')) ||
            segment->contains(QLatin1Char('\\')) || segment->contains(QChar(0)))
            return Fail(Problem, QStringLiteral("недопустимый путь")), std::nullopt;
        segments << *segment;
    }
    target.Path = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    if (query.isEmpty())
        return target;
    const QList<QByteArray> pairs = query.split('&');
    // The limit counts raw pieces, empty ones included, so "&&&" counts as four.
    if (pairs.size() > MaxParameters)
        return Fail(Problem, QStringLiteral("слишком много параметров")), std::nullopt;
    for (const QByteArray& pair : pairs) {
        if (pair.isEmpty())
            continue;
        // Split at the first "=": "a=b=c" gives name "a" and value "b=c"; a pair without "=" gets
        // an empty value, and an empty name such as "=x" is refused.
        const qsizetype eq = pair.indexOf('=');
        const std::optional<QString> name = Decode(eq < 0 ? pair : pair.left(eq), true);
        const std::optional<QString> value = Decode(eq < 0 ? QByteArray() : pair.mid(eq + 1), true);
        if (!name || !value || name->isEmpty())
            return Fail(Problem, QStringLiteral("неверный параметр")), std::nullopt;
        target.Query.append({*name, *value});
    }
    return target;
}

QByteArray CookieValue(const QByteArray& Header, const QByteArray& Name) {
    for (const QByteArray& part : Header.split(';')) {
        const QByteArray item = part.trimmed();
        // The name must be followed directly by "=", so asking for "sid" does not match "sidx=1";
        // the first match wins, and "sid=" gives an empty value.
        if (item.size() > Name.size() && item.startsWith(Name) && item[Name.size()] == '=')
            return item.mid(Name.size() + 1);
    }
    return QByteArray();
}

QByteArray JsonString(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 2);
    out.append(QLatin1Char('"'));
    // Characters are handled one UTF-16 unit at a time; surrogate pairs pass through untouched and
    // rejoin in toUtf8.
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out.append(QLatin1Char('\\')).append(c);
        } else if (u == '\n') {
            out.append(QLatin1String("\\n"));
        } else if (u == '\r') {
            out.append(QLatin1String("\\r"));
        } else if (u == '\t') {
            out.append(QLatin1String("\\t"));
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029) {
            out.append(QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out.toUtf8();
}
