/*
 * Holds the passes of this run for two days, the current one and the last recorded before it.
 * record() files a pass under the date of its time stamp, and day() returns a pointer into this
 * object, so later passes change what it points to.
 */
#include "core/RunHistory.h"

#include "core/ModuleStatus.h"
#include "core/PublicModule.h"

namespace quorvel
{

RunHistory::RunHistory(const QDateTime &started)
{
    m_current.history = DayHistory(started.date());
    // A start at 09:30:00 gives 34200, the part of the day that passed before this run.
    m_current.fileUntil = QTime(0, 0).secsTo(started.time());
}

void RunHistory::record(const QDateTime &when, const PublicModule &state, const PassResult &result)
{
    const QDate date = when.date();
    if (date != m_current.history.day()) {
        // The old current day must move first, as the next line overwrites it.
        m_previous = m_current;
        m_current = Day{DayHistory(date), 0}; // this run saw the whole of the new day
    }
    const qint32 seconds = QTime(0, 0).secsTo(when.time());
    for (int i = 0; i < kPointCount; ++i) {
        PassState s = PassState::Answered;
        switch (result.outcome[i]) {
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
        m_current.history.addPass(state.strPoint[i][0], state.strPoint[i][1], s, seconds);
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
