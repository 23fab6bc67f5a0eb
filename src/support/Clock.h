// The program's clocks: the millisecond tick counter that timeouts are measured with and the local
// date and time that logs and file names use. Tests fix both for their scope with TFixedClock.
#pragma once

#include <QDateTime>
#include <cstdint>

// Milliseconds since the system started, wrapping at 2^32; differences taken in unsigned
// 32-bit arithmetic stay right across the wrap.
uint32_t TickCountMs();
// The current local date and time.
QDateTime CurrentDateTime();
// Milliseconds of the steady clock, for deadlines within the process; TFixedClock leaves it alone.
int64_t NowMs();

// While an object of this class lives, the clocks above answer from it instead of the system.
// One at a time; set it up before other threads read the clocks.
class TFixedClock {
public:
    explicit TFixedClock(const QDateTime& now = QDateTime(), uint32_t tick = 0);
    ~TFixedClock();
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;

    void SetNow(const QDateTime& now);
    void SetTick(uint32_t tick);
    // Moves both clocks forward (the tick counter wraps as the real one does).
    void Advance(uint32_t ms);

    QDateTime Now() const;
    uint32_t Tick() const;

private:
    QDateTime FNow;
    uint32_t FTick;
};
