#pragma once

#include "metrics/Metrics.h"
#include "metrics/MetricsEndpoint.h"

#include <QMetaObject>

#include <functional>

#include <memory>

namespace quorvel
{

class Monitor;
class OptionsStore;
struct PublicModule;

// The monitor's passes as metrics, served once listen() has been given an address: what
// the desktop program needs for [Metrics] Listen= in Options.ini.
class MetricsFeed
{
public:
    // The settings in force that a pass report does not carry (the interval, DownAfter).
    using Settings = std::function<MetricsSettings()>;
    // The monitor outlives the feed.
    explicit MetricsFeed(Monitor &monitor, Settings settings = {});
    // The settings as a program's run holds them: the interval in force of state, DownAfter of
    // the options. The monitor, the state and the options outlive the feed.
    MetricsFeed(Monitor &monitor, const PublicModule &state, const OptionsStore &options);
    ~MetricsFeed();
    MetricsFeed(const MetricsFeed &) = delete;
    MetricsFeed &operator=(const MetricsFeed &) = delete;

    // Serves the metrics at the address text (see parseListenAddress), in place of any
    // address served before; false, with the reason in Japanese, when it cannot be read or
    // bound, and then nothing is served.
    bool listen(const QString &address, QString *error) { return listen(address, {}, {}, error); }
    // The same, open only to the source networks allow (empty: any), with TLS and basic
    // authentication from the web configuration file (empty: none). A list or a file that
    // cannot be used serves nothing.
    bool listen(const QString &address, const QString &allow, const QString &webConfigFile,
                QString *error);
    void stop() { m_endpoint.reset(); }
    uint16_t port() const { return m_endpoint ? m_endpoint->port() : 0; }
    const Metrics &metrics() const { return m_metrics; }
    Metrics &metrics() { return m_metrics; }

private:
    Settings m_settings;
    Metrics m_metrics;
    std::unique_ptr<MetricsEndpoint> m_endpoint;
    QMetaObject::Connection m_connection;
};

} // namespace quorvel
