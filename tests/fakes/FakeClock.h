#pragma once

#include "core/Clock.h"

#include <QList>

#include <algorithm>

namespace quorvel
{

// A clock that stands still unless told otherwise; step advances the wall clock at every
// reading. Its timers fire only when the test moves time on with advance(), which moves the
// steady clock and the wall clock together; setting `current` alone is a jump of the wall
// clock that the steady clock does not see.
class FakeClock : public Clock
{
public:
    class FakeTimer : public Timer
    {
    public:
        FakeTimer(const FakeClock &clock, bool repeating) : m_clock(clock), m_repeating(repeating)
        {
            m_clock.m_timers.append(this);
        }
        ~FakeTimer() override { m_clock.m_timers.removeAll(this); }
        void start(qint64 ms) override
        {
            m_interval = ms;
            m_due = m_clock.m_steady + ms;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        qint64 interval() const override { return m_interval; }

    private:
        friend class FakeClock;
        const FakeClock &m_clock;
        bool m_repeating;
        bool m_active = false;
        qint64 m_interval = 0, m_due = 0;
    };

    QDateTime now() const override
    {
        const QDateTime t = current;
        current = current.addSecs(stepSeconds);
        return t;
    }
    qint64 steadyMs() const override { return m_steady; }
    std::unique_ptr<Timer> makeTimer(bool repeating) const override
    {
        return std::make_unique<FakeTimer>(*this, repeating);
    }

    // Moves time on by ms, firing every timer that falls due on the way, in the order they
    // fall due; afterwards calls settle (the test's wait for work on other threads) after
    // each firing.
    template<typename Settle>
    void advance(qint64 ms, Settle settle)
    {
        const qint64 end = m_steady + ms;
        for (;;) {
            FakeTimer *next = nullptr;
            for (FakeTimer *t : std::as_const(m_timers))
                if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due))
                    next = t;
            if (!next)
                break;
            moveTo(next->m_due);
            if (next->m_repeating && next->m_interval > 0)
                next->m_due += next->m_interval;
            else
                next->m_active = false;
            if (next->timeout)
                next->timeout();
            settle();
        }
        moveTo(end);
    }
    void advance(qint64 ms)
    {
        advance(ms, [] {});
    }
    // Milliseconds until the next timer falls due, -1 while none runs: nothing the timers
    // drive can happen before time is moved on that far.
    qint64 untilNextTimer() const
    {
        qint64 next = -1;
        for (const FakeTimer *t : std::as_const(m_timers))
            if (t->m_active && (next < 0 || t->m_due - m_steady < next))
                next = t->m_due - m_steady;
        return next;
    }

    mutable QDateTime current = QDateTime(QDate(2004, 4, 1), QTime(9, 5, 3));
    int stepSeconds = 0;

private:
    void moveTo(qint64 steady)
    {
        current = current.addMSecs(steady - m_steady);
        m_steady = steady;
    }
    mutable QList<FakeTimer *> m_timers;
    qint64 m_steady = 1000000;
};

} // namespace quorvel
