#pragma once

#include <QDateTime>

#include <cstdlib>
#include <functional>
#include <memory>

namespace quorvel
{

// A timer told by a Clock: single-shot or repeating, its timeout called on the thread that
// started it. Starting a running timer starts it over.
class Timer
{
public:
    virtual ~Timer() = default;
    virtual void start(qint64 milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual qint64 interval() const = 0;
    std::function<void()> timeout;
};

// The time the program goes by: the wall clock for the stamps in the daily log, a steady
// clock that never jumps for lengths of time, and timers; tests set their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds since some fixed moment; never goes back, whatever the wall clock does.
    virtual qint64 steadyMs() const = 0;
    virtual std::unique_ptr<Timer> makeTimer(bool repeating) const = 0;
};

// How far apart the wall clock and the steady clock may move between two moments while the
// wall clock still counts as having kept pace (not set on or back). The two are not read at
// one instant everywhere (a pass's stamp is taken as it ends, what is kept of it may read the
// steady clock only once the event loop gets to it, and a pass may start late on a busy
// thread), so the tolerance is the few seconds such delays can come to, far below any step a
// person or a time service makes to a wrong clock. One value for every length told from both
// clocks, so that the history and the notifications count an outage alike.
inline constexpr qint64 kWallClockToleranceMs = 5000;

// The wall clock moved wallMs while the steady clock moved steadyMs: whether it kept pace.
inline bool wallClockKeptPace(qint64 wallMs, qint64 steadyMs)
{
    return std::abs(wallMs - steadyMs) <= kWallClockToleranceMs;
}

// The same, whether it ran ahead by more than the tolerance (set on).
inline bool wallClockRanAhead(qint64 wallMs, qint64 steadyMs)
{
    return wallMs - steadyMs > kWallClockToleranceMs;
}

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMs() const override;
    std::unique_ptr<Timer> makeTimer(bool repeating) const override;
};

} // namespace quorvel
