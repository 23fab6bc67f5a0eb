// The register of a demonstration: the simulator program, found beside the window program, started
// on a free loopback port. It ends when this object stops it by its process id, and also when the
// window's process dies without stopping it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

class TDemoRegister {
public:
    TDemoRegister() = default;
    // Stops the simulator.
    ~TDemoRegister();
    TDemoRegister(const TDemoRegister&) = delete;
    TDemoRegister& operator=(const TDemoRegister&) = delete;

    // What the simulator is started with: a free port on 127.0.0.1 and a filled article table.
    static QStringList Arguments();
    // The simulator program beside the window program.
    static QString ProgramPath();

    // Starts the simulator and waits for its "PORT n" line; false with the reason when it cannot
    // be started or names no port.
    bool Start(QString* Error);
    // Ends the simulator by its process id (SIGTERM, SIGKILL when it does not end) and waits for it.
    void Stop();

    uint16_t Port() const { return FPort; }
    qint64 ProcessId() const { return FProcess.processId(); }

private:
    QProcess FProcess;
    uint16_t FPort = 0;
};
