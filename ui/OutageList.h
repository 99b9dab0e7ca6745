#pragma once

#include "log/DayHistory.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace quorvel
{

// One line of 障害の一覧: an outage of its own, or the short outages of one point within one
// hour, counted. An outage counts as short when it lasted fewer passes than a point must miss
// before it is told as down; every longer outage keeps a line of its own, so an outage that
// mattered is never folded away.
struct OutageLine {
    QString name;
    qint32 start = 0; // the outage, or the hour of a group
    qint32 end = 0;
    int shortOutages = 0; // more than 0: a group of that many short outages
    bool going = false;   // today's outage of a point that is still failing
    bool operator==(const OutageLine &) const = default;
};

constexpr qsizetype kOutageLinesLimit = 2000;

// The lines of the day's rows in the order of their start; `today` marks a last outage that
// has not ended as going (it may still grow, so it is never folded).
QList<OutageLine> outageLines(const QList<HistoryRow> &rows, int downAfter, bool today);

// "短い途切れ 14回"
QString shortOutagesText(int count);

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::OutageLine)
