/*
 * Implements SystemClock with Qt: steady time runs from the first call to steadyMs(), and each
 * timer wraps a QTimer.
 */
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace quorvel
{

namespace
{

class QtTimer : public Timer
{
public:
    explicit QtTimer(bool repeating)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The callback is read at each firing, so it may be set after construction; an empty one
        // is skipped, as calling it would throw.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (timeout)
                timeout();
        });
    }
    void start(qint64 ms) override { m_timer.start(std::chrono::milliseconds(ms)); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    qint64 interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace

qint64 SystemClock::steadyMs() const
{
    // Started once per process, so readings are only meaningful as differences within one run.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<Timer> SystemClock::makeTimer(bool repeating) const
{
    return std::make_unique<QtTimer>(repeating);
}

} // namespace quorvel
