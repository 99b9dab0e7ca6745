#pragma once

#include <QDateTime>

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

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMs() const override;
    std::unique_ptr<Timer> makeTimer(bool repeating) const override;
};

} // namespace quorvel
