#pragma once

#include "log/DayHistory.h"

#include <QDateTime>

namespace quorvel
{

class Clock;
struct PassReport;

// What this run has seen, pass by pass, whether logging is on or not: the current day and
// the one before it (a run that goes on past midnight). The day's file holds the passes
// before fileUntil, up to its first line at or after it; the run's own passes come from here
// (also those stamped earlier after the clock was set back), so nothing is counted twice and
// nothing is missing while logging is off.
//
// A pass stamped with another date starts that day's part. Only when midnight really passed
// (the steady clock agrees that the time since the last pass reaches it) did this run see the
// whole new day; after a clock set back across midnight, or set forward from a wrong day, the
// day's file holds what came before this pass and is read up to it. Within a day, a clock
// set forward leaves a gap in the rows rather than stretching a run (or an outage) over it.
class RunHistory
{
public:
    struct Day {
        DayHistory history;
        qint32 fileUntil = 0; // second of the day from which this run holds the passes
    };

    // The run begins now, by the clock's wall time and steady time.
    explicit RunHistory(const Clock &clock);

    // One finished pass, by the names and address texts it used, at the wall and steady times
    // its report gives for its end.
    void record(const PassReport &pass);
    // This run's part of the day, or null for a day this run did not see.
    const Day *day(QDate date) const;

private:
    Day m_current, m_previous;
    QDateTime m_lastWall; // the latest pass, or the start
    qint64 m_lastSteady = 0;
};

} // namespace quorvel
