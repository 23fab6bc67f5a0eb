/*
 * Runs the register simulator as a child process and learns its port from the first line the
 * simulator writes. Start marks the child to receive SIGTERM when the window's process dies,
 * launches the program with the demonstration arguments, and waits for a "PORT n" line. Any
 * failure along the way stops the process and returns the reason. Stop is also run by the
 * destructor; it terminates the process and kills it if it does not end in time.
 */
#include "DemoRegister.h"

#include "Helpers.h"
#include "ProgramSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Used twice in Start, once for the launch and once, from a fresh deadline, for the port line, so
// a start can take up to 30 s in all.
constexpr int StartTimeoutMs = 15000;
constexpr int StopTimeoutMs = 5000;
} // namespace

QStringList TDemoRegister::Arguments() {
    // Receipts paid in cash with change, by card and in both, as a shop's are.
    return {QStringLiteral("--port"),
            QStringLiteral("0"),
            QStringLiteral("--articles"),
            QStringLiteral("50"),
            QStringLiteral("--journal-days"),
            QStringLiteral("3"),
            QStringLiteral("--journal-payments")};
}

QString TDemoRegister::ProgramPath() {
    return QDir(GetExeDir()).filePath(QString::fromLatin1(SimulatorProgramName));
}

TDemoRegister::~TDemoRegister() {
    Stop();
}

bool TDemoRegister::Start(QString* Error) {
    const pid_t parent = getpid();
    // In the child, before the program runs: it gets SIGTERM when the window's process dies, also
    // when that happened already between the fork and here.
    FProcess.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // When the parent is already gone, the death signal set above would never come, so the
        // child ends before running the simulator.
        if (getppid() != parent)
            _exit(1);
    });
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.setProgram(ProgramPath());
    FProcess.setArguments(Arguments());
    FProcess.start(QIODevice::ReadOnly);
    // Stops the process, so a simulator that started but gave no usable port does not linger.
    auto fail = [&](const QString& Reason) {
        if (Error)
            *Error = QStringLiteral("Симулятор ЭККА «%1» не запущен: %2").arg(ProgramPath(), Reason);
        Stop();
        return false;
    };
    if (!FProcess.waitForStarted(StartTimeoutMs))
        return fail(FProcess.errorString());
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!FProcess.canReadLine()) {
        if (FProcess.state() != QProcess::Running || deadline.hasExpired())
            return fail(QStringLiteral("он не сообщил свой порт"));
        // The wait is at least 1 ms, because Qt waits without limit on -1.
        FProcess.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    const QString line = QString::fromLatin1(FProcess.readLine()).trimmed();
    bool ok = false;
    // "PORT 4321" gives 4321 through mid(5); "PORT x" or any other line leaves ok false.
    const uint port = line.startsWith(QLatin1String("PORT ")) ? line.mid(5).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("неожиданный ответ «%1»").arg(line));
    FPort = static_cast<uint16_t>(port);
    return true;
}

void TDemoRegister::Stop() {
    // A process that never started or has already ended returns at once, so the destructor after a
    // failed Start does nothing.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(StopTimeoutMs)) {
        FProcess.kill();
        FProcess.waitForFinished(StopTimeoutMs);
    }
}
