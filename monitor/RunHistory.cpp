#include "monitor/RunHistory.h"

#include "log/DailyLog.h"
#include "monitor/Monitor.h"

namespace quorvel
{

RunHistory::RunHistory(const QDateTime &started)
{
    m_current.history = DayHistory(started.date());
    m_current.fileUntil = QTime(0, 0).secsTo(started.time());
}

void RunHistory::record(const PassReport &pass)
{
    const QDate date = pass.time.date();
    if (date != m_current.history.day()) {
        m_previous = m_current;
        m_current = Day{DayHistory(date), 0}; // this run saw the whole of the new day
    }
    const qint32 seconds = QTime(0, 0).secsTo(pass.time.time());
    for (const PointReport &p : pass.points) {
        PassState s = PassState::Answered;
        switch (p.outcome) {
        case Outcome::NotInUse:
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
