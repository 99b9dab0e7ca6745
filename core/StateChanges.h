#pragma once

#include "core/ModuleStatus.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>

namespace quorvel
{

// What one pass saw of one point, as the alerts need it.
struct PointObservation {
    Outcome outcome = Outcome::NotInUse;
    QString name, address;
};

struct PassObservation {
    QDateTime time;
    std::array<PointObservation, 6> points;
    bool noIcmpSocket = false; // no ICMP socket could be opened: every probe failed unasked
};

struct StateChange {
    enum Kind { Down, Back };
    int point = 0;
    Kind kind = Down;
    QString name, address;
    qint64 downSeconds = 0; // Back: from the first pass without an answer to this one
};

inline constexpr int kDownAfterMin = 1;
inline constexpr int kDownAfterMax = 10;
inline constexpr int kDownAfterDefault = 2;

// Turns pass outcomes into the changes worth telling: a point is down after N passes in a
// row without an answer ("Unknown Host" included) and back at the first answer after that.
// Points not in use never change; a start with a point down is told once, after N passes.
class StateChangeTracker
{
public:
    explicit StateChangeTracker(int downAfter = kDownAfterDefault);

    void setDownAfter(int passes); // kept within 1 to 10
    int downAfter() const { return m_downAfter; }

    // Changes of this pass in point order; a pass without ICMP tells nothing and counts
    // for nothing, so that no point alarms for a trouble that is not its own.
    QVector<StateChange> pass(const PassObservation &observation);

    // The user gave the point a new row: what was seen of the old one no longer counts.
    void reset(int point);

    bool isDown(int point) const;

private:
    struct History {
        int misses = 0;
        bool down = false;
        QDateTime firstMiss;
    };
    int m_downAfter;
    std::array<History, 6> m_points;
};

// "3分12秒": a length of time in the words the notifications use.
QString durationText(qint64 seconds);
// 「ルーター (192.168.0.1) に接続できません」 and 「… に再接続しました（停止 3分12秒）」.
QString changeText(const StateChange &change);

} // namespace quorvel
