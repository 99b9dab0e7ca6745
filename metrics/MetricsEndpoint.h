#pragma once

#include "metrics/ListenAddress.h"
#include "metrics/WebConfig.h"

#include <QString>

#include <memory>

class QThread;

namespace quorvel
{

class Metrics;
class EndpointServer;

// Who may read the endpoint and how: the source networks allowed to connect, and TLS and
// basic authentication from a web configuration file (null: plain HTTP, no login).
struct EndpointAccess {
    SourceNetworks allow;
    std::shared_ptr<const WebConfig> web;
};

// The HTTP endpoint Prometheus scrapes: GET /metrics answers the exposition; any other path
// gets 404 and any other method on /metrics 405. One event-driven server on a thread of its
// own: a connection costs a socket and a few hundred bytes, never a thread, so idle or slow
// clients cannot hold what a scrape needs. A connection gets kRequestTimeoutMs from its
// arrival for its request (the TLS handshake included) and kAnswerTimeoutMs to take its
// answer; past kMaxConnections the oldest connection still waiting for its request is
// closed to make room. Every answer closes its connection.
class MetricsEndpoint
{
public:
    static constexpr int kMaxConnections = 2048;
    static constexpr int kRequestTimeoutMs = 2000;
    static constexpr int kAnswerTimeoutMs = 10000;
    // Connections the system queues before the server takes them.
    static constexpr int kListenBacklog = 1024;
    // Largest request head taken; a longer one is refused.
    static constexpr int kMaxRequestBytes = 8192;
    // Descriptors the process needs for the endpoint (for a unit's LimitNOFILE=): the
    // connections, the listening socket, and some to spare for the rest of the program.
    static constexpr int kDescriptorsNeeded = kMaxConnections + 256;

    // Listens on the address; null, with the reason in error, when it cannot be bound.
    static std::unique_ptr<MetricsEndpoint> start(const ListenAddress &address,
                                                  const Metrics &metrics, QString *error,
                                                  EndpointAccess access = {});
    // Ends every connection and the server's thread at once.
    ~MetricsEndpoint();

    // The port listened on (the one chosen when the address asked for port 0).
    uint16_t port() const { return m_port; }
    // A new web configuration for the connections that come from now on (a re-read file);
    // the logins checked under the old one are forgotten.
    void setWebConfig(std::shared_ptr<const WebConfig> web);
    std::shared_ptr<const WebConfig> webConfig() const { return m_web; }
    const SourceNetworks &allowed() const { return m_allow; }

private:
    MetricsEndpoint() = default;
    QThread *m_thread = nullptr;
    EndpointServer *m_server = nullptr; // lives on m_thread
    uint16_t m_port = 0;
    SourceNetworks m_allow;
    std::shared_ptr<const WebConfig> m_web;
};

} // namespace quorvel
