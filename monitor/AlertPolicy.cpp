#include "monitor/AlertPolicy.h"

#include "core/Clock.h"
#include "core/PublicModule.h"
#include "core/Vocabulary.h"

#include <QStringList>

#include <algorithm>

namespace quorvel
{

qint64 outageSeconds(const QDateTime &fromTime, qint64 fromSteadyMs, const QDateTime &toTime,
                     qint64 toSteadyMs)
{
    const qint64 steadyMs = std::max<qint64>(0, toSteadyMs - fromSteadyMs);
    const qint64 wallMs = fromTime.msecsTo(toTime);
    // The wall clock kept pace with the steady one: count as the log's stamps do, so that
    // the log and the notification agree.
    if (wallClockKeptPace(wallMs, steadyMs))
        return std::max<qint64>(0, toTime.toSecsSinceEpoch() - fromTime.toSecsSinceEpoch());
    return steadyMs / 1000;
}

AlertPolicy::AlertPolicy(int downAfter)
{
    setDownAfter(downAfter);
}

void AlertPolicy::setDownAfter(int passes)
{
    m_downAfter = std::clamp(passes, kDownAfterMin, kDownAfterMax);
}

void AlertPolicy::reset(int point)
{
    if (point >= 0 && point < int(m_points.size()))
        m_points[point] = History{};
    // A new Internet host has not answered yet either, and earns the hint again.
    if (point == 0)
        m_internetAnswered = m_icmpHintGiven = false;
}

bool AlertPolicy::isDown(int point) const
{
    return point >= 0 && point < int(m_points.size()) && m_points[point].down;
}

void AlertPolicy::rowsSaved(const PublicModule &before, const PublicModule &after, bool passOut)
{
    for (int i = 0; i < kPointCount; ++i) {
        const bool dhcp = after.intPoint[i][0] == 1;
        const bool same = before.strPoint[i][0] == after.strPoint[i][0] &&
                          before.intPoint[i][0] == after.intPoint[i][0] &&
                          (dhcp || before.strPoint[i][1] == after.strPoint[i][1]);
        if (!same) {
            reset(i);
            if (passOut)
                m_oldRowsInFlight.set(size_t(i));
        }
    }
}

QVector<StateChange> AlertPolicy::pass(const PassReport &report)
{
    // A point given a new row while this pass was out starts from nothing, as if it had
    // not been in use.
    const std::bitset<6> oldRows = std::exchange(m_oldRowsInFlight, {});
    QVector<StateChange> changes;
    if (!report.probed())
        return changes;
    bool routerAnswered = false;
    for (const PointReport &p : report.points) {
        if (p.point == 0 && p.outcome == Outcome::Answered)
            m_internetAnswered = true;
        if (p.point == 4 && p.outcome == Outcome::Answered)
            routerAnswered = true;
    }
    for (const PointReport &p : report.points) {
        const int i = p.point;
        if (i < 0 || i >= int(m_points.size()))
            continue;
        History &h = m_points[i];
        switch (oldRows[size_t(i)] ? Outcome::NotInUse : p.outcome) {
        case Outcome::NotInUse:
            h = History{};
            break;
        case Outcome::NotProbed:
            break; // only in a pass that probed nothing, which counts for nothing
        case Outcome::Answered:
            if (h.down)
                changes.append({i, StateChange::Back, p.name, p.address,
                                outageSeconds(h.firstMiss, h.firstMissSteady, report.time,
                                              report.steadyMs)});
            h = History{};
            break;
        case Outcome::NotResolved:
        case Outcome::NotAnswered:
            if (h.misses++ == 0) {
                h.firstMiss = report.time;
                h.firstMissSteady = report.steadyMs;
            }
            // A smaller N set while misses were counting takes effect at this pass.
            if (!h.down && h.misses >= m_downAfter) {
                h.down = true;
                StateChange c{i, StateChange::Down, p.name, p.address, 0};
                if (i == 0 && !m_internetAnswered && routerAnswered && !m_icmpHintGiven)
                    c.icmpHint = m_icmpHintGiven = true;
                changes.append(c);
            }
            break;
        }
    }
    return changes;
}

QString changeText(const StateChange &c)
{
    const QString who = pointText(c.name, c.address);
    if (c.kind == StateChange::Down)
        return QStringLiteral("%1に接続できません").arg(who);
    return QStringLiteral("%1に再接続しました（途切れていた時間 %2）")
        .arg(who, durationText(c.downSeconds));
}

QStringList AlertPolicy::stillDown(const PassReport &report,
                                   const QVector<StateChange> &changes) const
{
    QStringList points;
    for (const PointReport &p : report.points) {
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const StateChange &c) { return c.point == p.point; });
        if (!changed && isDown(p.point))
            points.append(pointText(p.name, p.address));
    }
    return points;
}

Notification notificationFor(const QVector<StateChange> &changes, const QStringList &stillDown)
{
    Notification n;
    QStringList lines;
    for (const StateChange &c : changes) {
        lines.append(changeText(c));
        n.critical = n.critical || c.kind == StateChange::Down;
    }
    for (const StateChange &c : changes)
        if (c.icmpHint)
            lines.append(QStringLiteral(
                "%1は起動してから一度も応答していませんが、ルーターは応答しています。"
                "このネットワークは ICMP（ping）を通さないのかもしれません。確認先は"
                "「設定」→「ネット環境設定」の「インターネットの確認先」で変えられます。")
                             .arg(pointText(c.name, c.address)));
    // This notification takes the place of the one that told those points: they are named
    // again, and it stays as urgent as their outage.
    for (const QString &point : stillDown)
        lines.append(QStringLiteral("%1にはまだ接続できません").arg(point));
    const bool someDown = n.critical;
    n.critical = n.critical || !stillDown.isEmpty();
    n.body = lines.join(u'\n');
    n.summary = someDown ? QStringLiteral("接続できない監視ポイントがあります")
                           : QStringLiteral("監視ポイントに再接続しました");
    return n;
}

} // namespace quorvel
