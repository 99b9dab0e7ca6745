/*
 * Feeds each finished monitor pass into the metrics and serves them over HTTP on request.
 * Recording starts at construction and does not depend on an endpoint being up.
 */
#include "metrics/MetricsFeed.h"

#include "metrics/ListenAddress.h"
#include "config/OptionsFile.h"
#include "core/PublicModule.h"
#include "monitor/Monitor.h"

namespace quorvel
{

MetricsFeed::MetricsFeed(Monitor &monitor, Settings settings) : m_settings(std::move(settings))
{
    // With the monitor as context the slot runs on its thread; it captures this, so the connection
    // is kept for the destructor to cut.
    m_connection = QObject::connect(&monitor, &Monitor::passFinished, &monitor,
                                    [this](const PassReport &report) {
                                        m_metrics.record(report, m_settings ? m_settings()
                                                                            : MetricsSettings{});
                                    });
}

MetricsFeed::MetricsFeed(Monitor &monitor, const PublicModule &state, const OptionsStore &options)
    : MetricsFeed(monitor, [&state, &options] {
          // Evaluated at each pass, so a changed interval shows from the next one.
          return MetricsSettings{state.intInterval, options.current().downAfter};
      })
{
}

MetricsFeed::~MetricsFeed()
{
    // Must precede the members' destruction, as the slot uses them.
    QObject::disconnect(m_connection);
}

bool MetricsFeed::listen(const QString &address, const QString &allow,
                         const QString &webConfigFile, QString *error)
{
    // The old address is let go first: the new one may be the same port.
    m_endpoint.reset();
    ListenAddress a;
    EndpointAccess access;
    if (!parseListenAddress(address, a, error) || !parseSourceNetworks(allow, access.allow, error))
        return false;
    if (!webConfigFile.isEmpty() && !(access.web = WebConfig::load(webConfigFile, error)))
        return false;
    // A failed start gives null, leaving port() at 0.
    m_endpoint = MetricsEndpoint::start(a, m_metrics, error, std::move(access));
    return bool(m_endpoint);
}

} // namespace quorvel
