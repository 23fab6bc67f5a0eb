// The register test fixture.
#include "EcrFixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

void TDebugLines::Add(const QString& line) {
    std::lock_guard<std::mutex> guard(FLock);
    FLines.append(line);
}

QStringList TDebugLines::Lines() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLines;
}

void TDebugLines::Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FLines.clear();
}

QStringList TDebugLines::Matching(const QString& Start) const {
    QStringList found;
    for (const QString& line : Lines()) {
        if (TextOf(line).startsWith(Start))
            found.append(line);
    }
    return found;
}

void EcrTest::SetUp() {
    ASSERT_TRUE(Sim.Start(0));
    Ecr = MakeEcr();
}

std::unique_ptr<TTalvora25Ecr> EcrTest::MakeEcr(bool messageLoop) {
    auto ecr = std::make_unique<TTalvora25Ecr>();
    ecr->SetDebugConsoleProc([this](const QString& line) { Debug.Add(line); });
    ecr->SetWaitTimeout(2000);
    if (messageLoop)
        ecr->StartInternalMessageLoop();
    return ecr;
}

int32_t EcrTest::ConnectToSim() {
    return Ecr->Connect(QStringLiteral("127.0.0.1"), QString::number(Sim.Port()));
}

QString ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return QString::number(ntohs(address.sin_port));
}

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

bool Eventually(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
