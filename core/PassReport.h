#pragma once

#include "core/ModuleStatus.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace quorvel
{

// One point of a finished pass: the name and address it was probed by, its outcome and,
// when it answered, the echo's round trip.
struct PointReport {
    int point = 0;
    QString name, address;
    Outcome outcome = Outcome::NotInUse;
    double rttMs = -1; // below 0 when not answered or not measured
};

// A finished pass, as the views, the tray, the notifications, the history and any later
// observer read it.
struct PassReport {
    QDateTime time;      // the wall clock when it ended, as the day's log stamps it
    qint64 steadyMs = 0; // the steady clock then: lengths of time are measured by it
    QList<PointReport> points; // points 0 to 5 in index order
    int level = 0;       // 0 正常, 1 未接続端末アリ, 2 警告！ (summaryLevel)
    bool graphic = false; // the view active when the pass began, which shows it
    QString logError;    // non-empty when logging was on and the day's log failed
    bool noIcmpSocket = false; // no ICMP socket could be opened: every probe failed unasked
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::PassReport)
