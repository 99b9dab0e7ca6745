#pragma once

#include "core/ModuleStatus.h"
#include "core/Prober.h"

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
    double rttSeconds = -1;    // the answered echo's round trip; below 0 when not measured
    // The last ended look-up of the point's DHCP name; below 0 for a point not looked up by
    // name, and before its first look-up ends.
    double lookupSeconds = -1;
};

struct PassSample {
    QDateTime end;
    double durationSeconds = -1; // below 0 when not measured
    int level = 0;               // 0 normal, 1 unresolved names, 2 warning
    bool logWriteFailed = false; // logging was on and the day's log could not be written
    // No echo request could be sent: the pass tells nothing about the points.
    bool noIcmp = false;
    // The system does not let this process probe at all (neither ping sockets nor the
    // helper): a state of the machine, not an outage of the points.
    bool probeNotPermitted = false;
    ProbeRoute route = ProbeRoute::None; // the route the requests went by
    int intervalSeconds = 0; // the monitoring interval in force; 0 when not known
    int downAfter = 0;       // passes without an answer before a point is down; 0: not known
    QList<PointSample> points;
};

// The metrics' label for a point's role: internet, loopback, terminal1, terminal2, router,
// printer. Stable across versions: alert rules and dashboards select by it.
QString metricsRole(int point);

// The sample of a monitor's pass report.
PassSample passSample(const PassReport &report);

} // namespace quorvel
