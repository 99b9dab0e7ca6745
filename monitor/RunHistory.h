#pragma once

#include "log/DayHistory.h"

#include <QDateTime>

namespace quorvel
{

struct PassReport;

// What this run has seen, pass by pass, whether logging is on or not: the current day and
// the one before it (a run that goes on past midnight). The day's file holds the passes
// before fileUntil; the run's own passes come from here, so nothing is counted twice and
// nothing is missing while logging is off.
class RunHistory
{
public:
    struct Day {
        DayHistory history;
        qint32 fileUntil = 0; // second of the day at which this run began, 0 if before it
    };

    explicit RunHistory(const QDateTime &started);

    // One finished pass, by the names and address texts it used.
    void record(const PassReport &pass);
    // This run's part of the day, or null for a day this run did not see.
    const Day *day(QDate date) const;

private:
    Day m_current, m_previous;
};

} // namespace quorvel
