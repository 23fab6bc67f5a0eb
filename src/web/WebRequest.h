// One request of the web view as the server library hands it over, before anything of it is
// trusted, and the answer that goes back; the request target read into a path and parameters.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

struct TWebRequest {
    QByteArray Method;
    QByteArray Target; // the request target as sent: path and query
    QByteArray Cookie; // the Cookie header
    QByteArray ContentType;
    QByteArray Body; // a form; the server bounds its size
    QString Peer;    // the client's address
    bool Secure = false;
};

struct TWebResponse {
    int Status = 200;
    QByteArray ContentType;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;

    static TWebResponse Html(int Status, const QString& Page);
    static TWebResponse Json(int Status, const QByteArray& Text);
    static TWebResponse Text(int Status, const QString& Text);
    static TWebResponse Redirect(const QByteArray& Location);
    void AddHeader(const QByteArray& Name, const QByteArray& Value) { Headers.append({Name, Value}); }
};

// The longest request target read; a longer one is refused.
inline constexpr qsizetype MaxTargetLength = 2048;
// The most parameters a request may carry.
inline constexpr qsizetype MaxParameters = 32;

struct TWebTarget {
    QString Path; // decoded, "/" or "/name/name"; never holds "." or ".." segments
    QList<QPair<QString, QString>> Query;

    // Every value of a parameter, in order.
    QStringList Values(const QString& Name) const;
    // The first value of a parameter; empty when it is not there.
    QString Value(const QString& Name) const;
    // The first parameter not named in Known; empty when every one is known.
    QString UnknownParameter(const QStringList& Known) const;
};

// Reads a request target: a path of segments that are not "." or "..", hold no slash, back slash
// or zero byte once decoded, and are UTF-8; parameters "name=value" split at "&", "+" for a blank
// and %XX escapes. Nullopt, with the reason in Problem, for anything else.
std::optional<TWebTarget> ParseWebTarget(const QByteArray& Raw, QString* Problem = nullptr);

// The value of a cookie in a Cookie header; empty when it is not there.
QByteArray CookieValue(const QByteArray& Header, const QByteArray& Name);

// Text as a JSON string, quotes included.
QByteArray JsonString(const QString& Text);
