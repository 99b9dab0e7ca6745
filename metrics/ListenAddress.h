#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <cstdint>

namespace quorvel
{

// Where the metrics endpoint listens: an IPv4 or IPv6 address and a TCP port.
struct ListenAddress {
    QString host; // "127.0.0.1", "::1": the address alone, without brackets
    uint16_t port = 0;
    bool ipv6() const { return host.contains(u':'); }
    bool loopback() const { return QHostAddress(host).isLoopback(); }
    // "127.0.0.1:9871", "[::1]:9871": as written in Options.ini and in a URL.
    QString text() const { return hostInUrl() + u':' + QString::number(port); }
    QString hostInUrl() const { return ipv6() ? u'[' + host + u']' : host; }
};

// Reads "ADDR:PORT", "[ADDR6]:PORT", "localhost:PORT" or a bare "PORT". A bare port and
// "localhost" mean 127.0.0.1: an address other than loopback (0.0.0.0 and [::] included) is
// taken only when it is written out, never as a default. Port 0 lets the system choose one.
// On failure error says what is wrong, in Japanese, ready to be told.
bool parseListenAddress(const QString &text, ListenAddress &out, QString *error);

// The networks whose hosts may connect to the endpoint ([Metrics] Allow=, --metrics-allow):
// addresses and networks such as "192.168.1.0/24, 10.0.0.5, fd00::/8", separated by commas
// or spaces. Empty: any source. An IPv4 host reaching an IPv6 socket ("::ffff:a.b.c.d") is
// matched as the IPv4 address it is.
class SourceNetworks
{
public:
    bool any() const { return m_nets.isEmpty(); }
    bool allows(const QHostAddress &source) const;
    // The list as it is written back: normalised, ", " between entries.
    QString text() const;

private:
    friend bool parseSourceNetworks(const QString &, SourceNetworks &, QString *);
    QList<QPair<QHostAddress, int>> m_nets;
};

bool parseSourceNetworks(const QString &text, SourceNetworks &out, QString *error);

} // namespace quorvel
