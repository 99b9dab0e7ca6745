#pragma once

#include "core/ModuleStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quorvel
{

struct PassReport;

// What the metrics take from one finished pass.
struct PointSample {
    int point = 0;
    QString name, address;
    Outcome outcome = Outcome::NotInUse;
    double rttSeconds = -1; // the answered echo's round trip; below 0 when not measured
};

struct PassSample {
    QDateTime end;
    double durationSeconds = -1; // below 0 when not measured
    int level = 0;               // 0 normal, 1 unresolved names, 2 warning
    bool logWriteFailed = false; // logging was on and the day's log could not be written
    QList<PointSample> points;
};

// The metrics' label for a point's role: internet, loopback, terminal1, terminal2, router,
// printer. Stable across versions: alert rules and dashboards select by it.
QString metricsRole(int point);

// The sample of a monitor's pass report.
PassSample passSample(const PassReport &report);

} // namespace quorvel
