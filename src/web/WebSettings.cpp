/*
 * Reads the web view's listen address and PEM file names from the settings file, turns an
 * ADDRESS:PORT text into an IPv4 address and port, and builds the login link a phone opens.
 * ReadWebSettings gives the raw Listen text that ParseListenAddress checks. LoginLinkText takes
 * the parsed address and swaps the every-address form for one a phone can reach.
 */
#include "WebSettings.h"

#include "MyConfigFile.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

TWebSettings ReadWebSettings(TMyConfigFile& Cfg) {
    TWebSettings s;
    // The struct's own Listen value is passed as the default, so a settings file without the key
    // still yields the built-in address; trimming drops blanks typed around the value.
    s.Listen = Cfg.ReadString(QString::fromLatin1(WebListenKey), s.Listen).trimmed();
    s.Certificate = Cfg.ReadString(QString::fromLatin1(WebCertificateKey), QString()).trimmed();
    s.Key = Cfg.ReadString(QString::fromLatin1(WebKeyKey), QString()).trimmed();
    return s;
}

bool ParseListenAddress(const QString& Text, TListenAddress& Listen, QString* Error) {
    // The port follows the last colon; colon > 0 refuses both a text with no colon (-1) and an
    // empty address part such as ":8765" (0).
    const qsizetype colon = Text.lastIndexOf(QLatin1Char(':'));
    bool ok = colon > 0;
    QHostAddress address;
    int port = -1;
    // Four numbers with dots between them: shorter forms ("1.2.3") would name another address.
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    if (ok) {
        port = Text.mid(colon + 1).toInt(&ok);
        ok = ok && port >= 0 && port <= 65535 && dotted.match(Text.left(colon)).hasMatch() &&
             address.setAddress(Text.left(colon)) && address.protocol() == QAbstractSocket::IPv4Protocol;
    }
    if (!ok) {
        if (Error)
            *Error = QStringLiteral("Адрес веб-просмотра задается как АДРЕС:ПОРТ, например 127.0.0.1:8765 или "
                                    "0.0.0.0:8765: %1")
                         .arg(Text);
        return false;
    }
    // The stored address is the form QHostAddress prints, not the text as typed.
    Listen.Address = address.toString();
    Listen.Port = static_cast<uint16_t>(port);
    return true;
}

bool IsLoopbackAddress(const QString& Address) {
    return QHostAddress(Address).isLoopback();
}

QString ReachableAddress(const QString& Address) {
    if (QHostAddress(Address) != QHostAddress(QHostAddress::AnyIPv4))
        return Address;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QString LoginLinkText(const TListenAddress& Listen, bool Https, const QString& Token) {
    return QStringLiteral("%1://%2:%3/login?token=%4")
        .arg(Https ? QStringLiteral("https") : QStringLiteral("http"), ReachableAddress(Listen.Address))
        .arg(Listen.Port)
        .arg(Token);
}
