// How the program reaches its database: the embedded engine inside the process (the default),
// or a Firebird server. The window and the command line fill it from the settings file.
#pragma once

#include <QString>

enum class TDBMode { dmEmbedded, dmServer };

struct TDBConnectionSettings {
    TDBMode Mode = TDBMode::dmEmbedded;
    QString Server = QStringLiteral("127.0.0.1"); // host of the server, used in server mode only
    int Port = 0;                                 // 0: the server's standard port
    QString User = QStringLiteral("SYSDBA");
    QString Password = QStringLiteral("sqlpwd741"); // never logged or shown

    // The server text TMyDB takes: empty for the embedded engine, "host" or "host/port" otherwise.
    QString ServerName() const {
        if (Mode == TDBMode::dmEmbedded)
            return QString();
        return Port > 0 ? Server + QLatin1Char('/') + QString::number(Port) : Server;
    }
};
