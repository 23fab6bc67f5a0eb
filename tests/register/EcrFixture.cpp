// The register test fixture.
#include "EcrFixture.h"

#include <chrono>
#include <thread>

// Appends under the lock because both the caller's thread and the message-loop thread write lines
// here.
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

// Filters a copy that Lines() takes under the lock, so the scan holds no lock while Add runs;
// TextOf skips the six-character thread prefix before the match.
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

// Blanks are removed before decoding, so "0A 1B" gives the two bytes 0x0A and 0x1B.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Polls Done every 2 ms and gives false once the two-second deadline has passed. Done is checked
// before the deadline, so a condition that already holds returns true at once.
bool Eventually(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
