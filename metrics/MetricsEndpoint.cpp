#include "metrics/MetricsEndpoint.h"

#include "metrics/Metrics.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <prometheus/exposer.h>
#include <prometheus/registry.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace quorvel
{

namespace
{

constexpr char kPath[] = "/metrics";

void answer(mg_connection *conn, int status, const char *reason, const char *extraHeader,
            const char *body)
{
    mg_printf(conn,
              "HTTP/1.1 %d %s\r\n%sContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
              status, reason, extraHeader, std::strlen(body), body);
}

// Runs before the exposer's handler, which would answer every path under /metrics
// ("/metricsfoo" too) and leave other methods to the server's file handling.
int checkRequest(mg_connection *conn)
{
    const mg_request_info *ri = mg_get_request_info(conn);
    if (!ri || !ri->local_uri || std::strcmp(ri->local_uri, kPath) != 0) {
        answer(conn, 404, "Not Found", "", "Not found: the metrics are at /metrics\n");
        return 404;
    }
    if (!ri->request_method || std::strcmp(ri->request_method, "GET") != 0) {
        answer(conn, 405, "Method Not Allowed", "Allow: GET\r\n", "Only GET is allowed\n");
        return 405;
    }
    return 0; // the exposer answers
}

// The server's own error log goes nowhere: a client that breaks off is no news.
int quietLog(const mg_connection *, const char *)
{
    return 1;
}

const CivetCallbacks &callbacks()
{
    static const CivetCallbacks c = [] {
        CivetCallbacks cb; // zeroed by its constructor
        cb.begin_request = checkRequest;
        cb.log_message = quietLog;
        return cb;
    }();
    return c;
}

} // namespace

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::start(const ListenAddress &address,
                                                        const Metrics &metrics, QString *error)
{
    std::unique_ptr<MetricsEndpoint> e(new MetricsEndpoint);
    const std::vector<std::string> options{
        "listening_ports",    address.text().toStdString(),
        "num_threads",        std::to_string(kWorkerThreads),
        "request_timeout_ms", std::to_string(kRequestTimeoutMs),
        "max_request_size",   std::to_string(kMaxRequestBytes),
        "enable_keep_alive",  "no",
    };
    try {
        e->m_exposer = std::make_unique<prometheus::Exposer>(options, &callbacks());
        e->m_exposer->RegisterCollectable(metrics.registry(), kPath);
        const std::vector<int> ports = e->m_exposer->GetListeningPorts();
        e->m_port = ports.empty() ? address.port : uint16_t(ports.front());
    } catch (const std::exception &ex) {
        if (error)
            *error = QStringLiteral("メトリクスを %1 で待ち受けられません（%2）。")
                         .arg(address.text(), QString::fromLocal8Bit(ex.what()));
        return nullptr;
    }
    return e;
}

MetricsEndpoint::~MetricsEndpoint() = default;

} // namespace quorvel
