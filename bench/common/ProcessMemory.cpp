#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <cstring>

long StatusKb(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(static_cast<qsizetype>(std::strlen(Key))).trimmed().split(' ').first().toLong();
    return -1;
}

long long WrittenBytes() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}
