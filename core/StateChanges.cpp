/*
 * Follows each point from pass to pass, reports only the moments it goes down or comes back, and
 * words them for the user. pass() relies on calls in time order, since m_points carries the misses
 * over.
 */
#include "core/StateChanges.h"

#include <algorithm>

namespace quorvel
{

StateChangeTracker::StateChangeTracker(int downAfter)
{
    setDownAfter(downAfter);
}

void StateChangeTracker::setDownAfter(int passes)
{
    m_downAfter = std::clamp(passes, kDownAfterMin, kDownAfterMax);
}

void StateChangeTracker::reset(int point)
{
    if (point >= 0 && point < int(m_points.size()))
        m_points[point] = History{};
}

bool StateChangeTracker::isDown(int point) const
{
    return point >= 0 && point < int(m_points.size()) && m_points[point].down;
}

QVector<StateChange> StateChangeTracker::pass(const PassObservation &o)
{
    QVector<StateChange> changes;
    if (o.noIcmpSocket)
        return changes;
    for (int i = 0; i < int(m_points.size()); ++i) {
        const PointObservation &p = o.points[i];
        History &h = m_points[i];
        switch (p.outcome) {
        case Outcome::NotInUse:
            h = History{};
            break;
        case Outcome::Answered:
            // With a limit of 2, misses at 10:00:00 and 10:01:00 and an answer at 10:03:00 give
            // Down at the second miss, then Back with 180 seconds. Fewer misses end silently, and
            // a clock set back gives 0.
            if (h.down)
                changes.append({i, StateChange::Back, p.name, p.address,
                                std::max<qint64>(0, h.firstMiss.secsTo(o.time))});
            h = History{};
            break;
        case Outcome::NotResolved:
        case Outcome::NotAnswered:
            // Only the first miss in a row sets the time, so later ones cannot shorten the
            // reported stop.
            if (h.misses++ == 0)
                h.firstMiss = o.time;
            // A smaller N set while misses were counting takes effect at this pass.
            if (!h.down && h.misses >= m_downAfter) {
                // The flag keeps further misses from reporting Down again.
                h.down = true;
                changes.append({i, StateChange::Down, p.name, p.address, 0});
            }
            break;
        }
    }
    return changes;
}

QString durationText(qint64 seconds)
{
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1時間%2分%3秒").arg(h).arg(m).arg(s);
    if (m > 0)
        return QStringLiteral("%1分%2秒").arg(m).arg(s);
    return QStringLiteral("%1秒").arg(s);
}

QString changeText(const StateChange &c)
{
    const QString who = QStringLiteral("%1 (%2)").arg(c.name, c.address);
    if (c.kind == StateChange::Down)
        return QStringLiteral("%1 に接続できません").arg(who);
    return QStringLiteral("%1 に再接続しました（停止 %2）").arg(who, durationText(c.downSeconds));
}

} // namespace quorvel
