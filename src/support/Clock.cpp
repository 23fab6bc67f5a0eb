/*
 * Answers the program's clocks from the system, or from the TFixedClock held in a process-wide
 * atomic pointer while one lives. A fixed clock's destructor clears the pointer only if it still
 * points to that clock, so a clock set up later stays in place. NowMs always reads the steady
 * clock.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {
std::atomic<TFixedClock*> fixedClock{nullptr};
}

uint32_t TickCountMs() {
    if (TFixedClock* fixed = fixedClock.load())
        return fixed->Tick();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits and then cut to the low 32, so the value wraps about every 49.7 days.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

QDateTime CurrentDateTime() {
    if (TFixedClock* fixed = fixedClock.load())
        return fixed->Now();
    return QDateTime::currentDateTime();
}

TFixedClock::TFixedClock(const QDateTime& now, uint32_t tick)
    : FNow(now.isValid() ? now : QDateTime::currentDateTime()), FTick(tick) {
    fixedClock.store(this);
}

TFixedClock::~TFixedClock() {
    TFixedClock* self = this;
    fixedClock.compare_exchange_strong(self, nullptr);
}

void TFixedClock::SetNow(const QDateTime& now) {
    FNow = now;
}
void TFixedClock::SetTick(uint32_t tick) {
    FTick = tick;
}

void TFixedClock::Advance(uint32_t ms) {
    FNow = FNow.addMSecs(ms);
    FTick += ms;
}

QDateTime TFixedClock::Now() const {
    return FNow;
}
uint32_t TFixedClock::Tick() const {
    return FTick;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
