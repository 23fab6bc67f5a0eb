/*
 * Reads the benchmark's own figures: two text files under /proc/self are scanned line by line for
 * a key, and processor time comes from getrusage.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <cstring>
#include <sys/resource.h>

long StatusKb(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(static_cast<qsizetype>(std::strlen(Key))).trimmed().split(' ').first().toLong();
    return -1;
}

long long WriteCalls() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system time are summed, with seconds and microseconds added separately.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
