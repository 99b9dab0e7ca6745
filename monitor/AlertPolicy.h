#pragma once

#include "core/Notifier.h"
#include "core/PassReport.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>
#include <bitset>

namespace quorvel
{

struct PublicModule;

struct StateChange {
    enum Kind { Down, Back };
    int point = 0;
    Kind kind = Down;
    QString name, address;
    qint64 downSeconds = 0; // Back: from the first pass without an answer to this one
    // Down of the Internet point that has not answered once since the start while the
    // router answers: the network may not pass ICMP, and the user is told where to change
    // the host.
    bool icmpHint = false;
};

// The length of an outage from the first pass without an answer to the pass that answered,
// in whole seconds as the day's log stamps those passes; measured by the steady clock when
// the wall clock was set meanwhile, so that a clock set forward never lengthens an outage
// and one set back never makes it negative.
qint64 outageSeconds(const QDateTime &fromTime, qint64 fromSteadyMs, const QDateTime &toTime,
                     qint64 toSteadyMs);

// Decides what is worth telling from the pass reports: a point is down after N passes in a
// row without an answer ("Unknown Host" included) and back at the first answer after that.
// Points not in use never change; a start with a point down is told once, after N passes.
class AlertPolicy
{
public:
    explicit AlertPolicy(int downAfter = kDownAfterDefault);

    void setDownAfter(int passes); // kept within 1 to 10
    int downAfter() const { return m_downAfter; }

    // Changes of this pass in point order; a pass that probed nothing ("cannot probe", not
    // run) tells nothing and counts for nothing, so that no point alarms for a trouble that
    // is not its own.
    QVector<StateChange> pass(const PassReport &report);

    // The user saved the point table: a point whose row is new starts afresh. An address
    // that name resolution rewrites is not a new row. A pass out at that moment (passOut)
    // was sent to the old rows: it counts for nothing at those points.
    void rowsSaved(const PublicModule &before, const PublicModule &after, bool passOut);
    // The user gave the point a new row: what was seen of the old one no longer counts.
    void reset(int point);

    bool isDown(int point) const;
    // The points of the report that are down after it and that the changes do not name,
    // as 「ルーター（192.168.0.1）」, in point order.
    QStringList stillDown(const PassReport &report, const QVector<StateChange> &changes) const;

private:
    struct History {
        int misses = 0;
        bool down = false;
        QDateTime firstMiss;
        qint64 firstMissSteady = 0;
    };
    int m_downAfter;
    std::array<History, 6> m_points;
    std::bitset<6> m_oldRowsInFlight;
    bool m_internetAnswered = false; // since the start, or since its row last changed
    bool m_icmpHintGiven = false;
};

// 「ルーター（192.168.0.1）に接続できません」 and 「…に再接続しました（途切れていた時間 3分12秒）」.
QString changeText(const StateChange &change);
// One line per change, then 「…にはまだ接続できません」 for each point still down; critical
// while any point is down.
Notification notificationFor(const QVector<StateChange> &changes,
                             const QStringList &stillDown = {});

} // namespace quorvel
