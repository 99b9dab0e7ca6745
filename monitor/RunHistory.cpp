#include "monitor/RunHistory.h"

#include "core/Clock.h"
#include "log/DailyLog.h"
#include "monitor/Monitor.h"

namespace quorvel
{

RunHistory::RunHistory(const Clock &clock)
{
    m_lastWall = clock.now();
    m_lastSteady = clock.steadyMs();
    m_current.history = DayHistory(m_lastWall.date());
    m_current.fileUntil = QTime(0, 0).secsTo(m_lastWall.time());
}

void RunHistory::record(const PassReport &pass)
{
    const qint64 steady = pass.steadyMs;
    const QDate date = pass.time.date();
    const qint32 seconds = QTime(0, 0).secsTo(pass.time.time());
    if (date != m_current.history.day()) {
        if (date == m_previous.history.day()) {
            std::swap(m_current, m_previous); // back to the day before, as the clock says
        } else {
            // Midnight passed when the steady time since the last pass reaches it.
            const QDateTime midnight(m_current.history.day().addDays(1), QTime(0, 0));
            const bool passed =
                date == midnight.date() &&
                !wallClockRanAhead(m_lastWall.msecsTo(midnight), steady - m_lastSteady);
            m_previous = m_current;
            m_current = Day{DayHistory(date), passed ? 0 : seconds};
        }
    } else if (wallClockRanAhead(m_lastWall.msecsTo(pass.time), steady - m_lastSteady)) {
        m_current.history.clockJumped(); // lengths as the steady clock measured them
    }
    m_lastWall = pass.time;
    m_lastSteady = steady;
    for (const PointReport &p : pass.points) {
        PassState s = PassState::Answered;
        switch (p.outcome) {
        case Outcome::NotInUse:
        case Outcome::NotProbed: // a pass that asked nothing leaves a gap, as in the log
            continue;
        case Outcome::NotResolved:
            s = PassState::UnknownHost;
            break;
        case Outcome::Answered:
            s = PassState::Answered;
            break;
        case Outcome::NotAnswered:
            s = PassState::NotAnswered;
            break;
        }
        // As the log line has them, so that a row of the file and of this run are one row.
        m_current.history.addPass(logFieldText(p.name), logFieldText(p.address), s, seconds);
    }
}

const RunHistory::Day *RunHistory::day(QDate date) const
{
    if (date.isValid() && date == m_current.history.day())
        return &m_current;
    if (date.isValid() && date == m_previous.history.day())
        return &m_previous;
    return nullptr;
}

} // namespace quorvel
