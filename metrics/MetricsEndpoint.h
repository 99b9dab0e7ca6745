#pragma once

#include "metrics/ListenAddress.h"

#include <QString>

#include <memory>

namespace prometheus
{
class Exposer;
} // namespace prometheus

namespace quorvel
{

class Metrics;

// The HTTP endpoint Prometheus scrapes: GET /metrics answers the exposition; any other path
// gets 404 and any other method on /metrics 405. Enough worker threads and a short request
// time-out that idle or slow clients cannot hold every worker and starve a scrape.
class MetricsEndpoint
{
public:
    // Worker threads of the HTTP server, and how long one waits for a client's request. The
    // server gives each connection a worker until it ends: a client that connects and sends
    // nothing holds one for the time-out. Prometheus sends its request at once.
    static constexpr int kWorkerThreads = 48;
    static constexpr int kRequestTimeoutMs = 500;
    // Largest request head taken; a longer one is refused.
    static constexpr int kMaxRequestBytes = 8192;

    // Listens on the address; null, with the reason in error, when it cannot be bound.
    static std::unique_ptr<MetricsEndpoint> start(const ListenAddress &address,
                                                  const Metrics &metrics, QString *error);
    ~MetricsEndpoint();

    // The port listened on (the one chosen when the address asked for port 0).
    uint16_t port() const { return m_port; }

private:
    MetricsEndpoint() = default;
    std::unique_ptr<prometheus::Exposer> m_exposer;
    uint16_t m_port = 0;
};

} // namespace quorvel
