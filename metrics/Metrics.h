#pragma once

#include "core/PassReport.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace prometheus
{
class Collectable;
class Registry;
} // namespace prometheus

namespace quorvel
{

// The metrics' label for a point's role: internet, loopback, terminal1, terminal2, router,
// printer. Stable across versions: alert rules and dashboards select by it.
QString metricsRole(int point);

// The settings in force that a pass report does not carry; 0 where not known.
struct MetricsSettings {
    int intervalSeconds = 0; // the monitoring interval
    int downAfter = 0;       // passes without an answer before a point is down
};

// The monitor's state as Prometheus metrics. Value series carry only the point and its role,
// so that a DHCP address change never starts a new series; the name and address a point is
// probed by are on quorvel_point_info, whose old label set goes when either changes.
// record() runs on the monitor's thread, collection on the HTTP server's threads.
class Metrics
{
public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics &) = delete;
    Metrics &operator=(const Metrics &) = delete;

    // One finished pass: its points, level, route, length (from its start to its end by the
    // steady clock) and whether its log block could be written.
    void record(const PassReport &pass, const MetricsSettings &settings = {});
    // The configuration files were read (at start or on SIGHUP): whether they could be used,
    // and when.
    void configRead(bool ok, const QDateTime &when);

    // The whole exposition in the Prometheus text format, as a scrape gets it: the monitor's
    // families and the process_* figures of this process, taken now.
    std::string text() const;
    // The same families for an HTTP server that serializes them itself.
    std::shared_ptr<prometheus::Collectable> registry() const;

private:
    struct Families;
    class Exposition;
    std::shared_ptr<prometheus::Registry> m_registry;
    std::unique_ptr<Families> m_f;
    std::shared_ptr<Exposition> m_exposition;
};

} // namespace quorvel
