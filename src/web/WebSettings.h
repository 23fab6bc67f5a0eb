// Where the web view listens and how it is reached: the settings file's keys, the address given
// as ADDRESS:PORT, and the login link for a phone.
#pragma once

#include <QString>
#include <cstdint>

class TMyConfigFile;

inline constexpr char WebListenKey[] = "WebListen";
inline constexpr char WebCertificateKey[] = "WebCertificate";
inline constexpr char WebKeyKey[] = "WebKey";
inline constexpr char DefaultWebListen[] = "127.0.0.1:8765";

struct TWebSettings {
    QString Listen = QString::fromLatin1(DefaultWebListen);
    QString Certificate; // PEM files; both named: HTTPS
    QString Key;
    bool Https() const { return !Certificate.isEmpty() && !Key.isEmpty(); }
};

TWebSettings ReadWebSettings(TMyConfigFile& Cfg);

struct TListenAddress {
    QString Address; // IPv4
    uint16_t Port = 0;
};
// "ADDRESS:PORT" with an IPv4 address ("0.0.0.0": every address of the PC) and a port 0-65535;
// false with Error otherwise.
bool ParseListenAddress(const QString& Text, TListenAddress& Listen, QString* Error);
bool IsLoopbackAddress(const QString& Address);
// The address a phone on the shop's network reaches the PC at when the view listens on Address:
// Address itself, or for "0.0.0.0" the PC's first network address that is not loopback.
QString ReachableAddress(const QString& Address);
// "http://ADDRESS:PORT/login?token=TOKEN" (https with a certificate).
QString LoginLinkText(const TListenAddress& Listen, bool Https, const QString& Token);
