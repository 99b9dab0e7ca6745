/*
 * Turns a finished pass report into the metrics' units and labels, with milliseconds as seconds
 * and a negative time as -1.
 */
#include "metrics/PassSample.h"

#include "monitor/Monitor.h"

namespace quorvel
{

QString metricsRole(int point)
{
    static const char *const roles[] = {"internet", "loopback", "terminal1",
                                        "terminal2", "router",   "printer"};
    // An index outside the table still gets a label: 6 gives "point6".
    if (point < 0 || point >= int(std::size(roles)))
        return QStringLiteral("point%1").arg(point);
    return QLatin1String(roles[point]);
}

PassSample passSample(const PassReport &report)
{
    // durationSeconds, intervalSeconds and downAfter keep their defaults here; the report is not
    // asked for them.
    PassSample s;
    s.end = report.time;
    s.level = report.level;
    s.logWriteFailed = !report.logError.isEmpty();
    s.noIcmp = !report.probed();
    s.probeNotPermitted = !report.probePermitted();
    s.route = report.route;
    for (const PointReport &p : report.points)
        s.points.append(
            {p.point, p.name, p.address, p.outcome, p.rttMs >= 0 ? p.rttMs / 1000 : -1,
             p.lookupMs >= 0 ? double(p.lookupMs) / 1000 : -1});
    return s;
}

} // namespace quorvel
