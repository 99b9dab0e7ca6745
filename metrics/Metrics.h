#pragma once

#include "metrics/PassSample.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace prometheus
{
class Registry;
} // namespace prometheus

namespace quorvel
{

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

    void record(const PassSample &pass);

    // The exposition in the Prometheus text format, as a scrape gets it.
    std::string text() const;
    std::shared_ptr<prometheus::Registry> registry() const;

private:
    struct Families;
    std::shared_ptr<prometheus::Registry> m_registry;
    std::unique_ptr<Families> m_f;
};

} // namespace quorvel
