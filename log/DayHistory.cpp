#include "log/DayHistory.h"

#include <algorithm>

namespace quorvel
{

namespace
{

// Adds a run after the row's last one, joining it when it continues the last run's state.
void extendOrAppend(QList<StateRun> &runs, const StateRun &run)
{
    if (run.start >= kSecondsPerDay)
        return;
    StateRun clipped = run;
    clipped.end = std::min(clipped.end, kSecondsPerDay);
    if (!runs.isEmpty() && runs.last().state == clipped.state && runs.last().end >= clipped.start) {
        runs.last().end = std::max(runs.last().end, clipped.end);
        return;
    }
    runs.append(clipped);
}

// Ends the last run where the next pass begins; a run left with no length goes.
void endLastRunAt(QList<StateRun> &runs, qint32 seconds)
{
    if (runs.isEmpty())
        return;
    runs.last().end = std::min(seconds, kSecondsPerDay);
    if (runs.last().end <= runs.last().start)
        runs.removeLast();
}

// The pass at the given time follows the last run without a gap: the last run reaches it,
// and ends there when the state changes.
void continueLastRun(QList<StateRun> &runs, qint32 seconds, PassState state)
{
    if (runs.isEmpty())
        return;
    if (runs.last().state == state)
        runs.last().end = std::max(runs.last().end, std::min(seconds, kSecondsPerDay));
    else
        endLastRunAt(runs, seconds);
}

// The clock was set back to `seconds`: what the row held from then on goes, so that what
// follows takes that time as the log stamps it.
void cutRunsFrom(QList<StateRun> &runs, qint32 seconds)
{
    while (!runs.isEmpty() && runs.last().start >= seconds)
        runs.removeLast();
    if (!runs.isEmpty())
        runs.last().end = std::min(runs.last().end, seconds);
}

} // namespace

QString passStateText(std::optional<PassState> state)
{
    if (!state)
        return QStringLiteral("記録なし");
    switch (*state) {
    case PassState::Answered:
        return QStringLiteral("応答あり");
    case PassState::NotAnswered:
        return QStringLiteral("応答なし");
    case PassState::UnknownHost:
        return QStringLiteral("名前解決できず");
    }
    return QString();
}

QList<Outage> HistoryRow::outages() const
{
    QList<Outage> list;
    bool open = false;
    for (const StateRun &run : runs) {
        if (run.state == PassState::Answered) {
            open = false;
            continue;
        }
        if (open && list.last().end == run.start)
            list.last().end = run.end;
        else
            list.append({run.start, run.end});
        open = true;
    }
    return list;
}

const StateRun *HistoryRow::runAt(qint32 seconds) const
{
    auto it = std::upper_bound(runs.cbegin(), runs.cend(), seconds,
                               [](qint32 s, const StateRun &r) { return s < r.start; });
    if (it == runs.cbegin())
        return nullptr;
    --it;
    return seconds < it->end ? &*it : nullptr;
}

qint32 DayHistory::gapLimit(qint32 spacing)
{
    // The longest interval is 60 s; a pass may come a little late. Three spacings allow for
    // a late pass or two without hiding a stop of the program.
    if (spacing <= 0)
        return 180;
    return std::clamp(3 * spacing, 10, 180);
}

const HistoryRow *DayHistory::row(const QString &name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.constEnd() ? nullptr : &m_rows[*it];
}

qsizetype DayHistory::rowIndex(const QString &name)
{
    const auto it = m_index.constFind(name);
    if (it != m_index.constEnd())
        return *it;
    m_index.insert(name, m_rows.size());
    m_rows.append(HistoryRow{});
    m_rows.last().name = name;
    return m_rows.size() - 1;
}

HistoryRow &DayHistory::rowFor(const QString &name)
{
    return m_rows[rowIndex(name)];
}

void DayHistory::addPass(const QString &name, const QString &address, PassState state,
                         qint32 seconds)
{
    addPassAt(rowIndex(name), address, state, seconds);
}

void DayHistory::addPassAt(qsizetype row, const QString &address, PassState state,
                           qint32 seconds)
{
    HistoryRow &r = m_rows[row];
    if (r.address != address)
        r.address = address;
    ++r.passes;
    if (state == PassState::Answered)
        ++r.answered;
    if (r.lastSeen >= 0 && seconds < r.lastSeen) {
        // Set back: this pass and the ones after it stand where they are stamped, in place of
        // what the row held from that time on (the passes are still counted).
        cutRunsFrom(r.runs, seconds);
        r.lastSeen = r.runs.isEmpty() ? -1 : r.runs.last().end;
    }
    const bool overJump = r.jumped && seconds > r.lastSeen;
    r.jumped = false;
    if (r.lastSeen >= 0 && !overJump && seconds - r.lastSeen <= gapLimit(r.spacing)) {
        if (seconds > r.lastSeen)
            r.spacing = seconds - r.lastSeen;
        continueLastRun(r.runs, seconds, state);
    }
    r.lastSeen = seconds;
    extendOrAppend(r.runs, {seconds, seconds + std::max(r.spacing, 1), state});
}

void DayHistory::clockJumped()
{
    for (HistoryRow &r : m_rows)
        r.jumped = true;
}

void DayHistory::append(const DayHistory &later)
{
    m_skipped += later.m_skipped;
    for (const HistoryRow &l : later.m_rows) {
        HistoryRow &r = rowFor(l.name);
        if (r.passes == 0) {
            const QString name = r.name;
            r = l;
            r.name = name;
            continue;
        }
        r.address = l.address;
        r.passes += l.passes;
        r.answered += l.answered;
        if (!l.runs.isEmpty()) {
            // A later part that begins before this one's latest pass (the clock set back)
            // takes the time from there on, as addPass would have.
            const qint32 first = l.runs.first().start;
            if (first < r.lastSeen) {
                cutRunsFrom(r.runs, first);
                r.lastSeen = r.runs.isEmpty() ? -1 : r.runs.last().end;
            }
            if (r.lastSeen >= 0 && first - r.lastSeen <= gapLimit(r.spacing))
                continueLastRun(r.runs, first, l.runs.first().state);
            for (const StateRun &run : l.runs)
                extendOrAppend(r.runs, run);
        }
        r.lastSeen = l.lastSeen;
        if (l.spacing > 0)
            r.spacing = l.spacing;
    }
}

} // namespace quorvel
