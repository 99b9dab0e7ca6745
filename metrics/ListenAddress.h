#pragma once

#include <QString>
#include <cstdint>

namespace quorvel
{

// Where the metrics endpoint listens: an IPv4 address and a TCP port.
struct ListenAddress {
    QString host; // dotted IPv4 address, as handed to the HTTP server
    uint16_t port = 0;
    bool loopback() const { return host.startsWith(QLatin1String("127.")); }
    QString text() const { return host + u':' + QString::number(port); }
};

// Reads "ADDR:PORT", "localhost:PORT" or a bare "PORT". A bare port and "localhost" mean
// 127.0.0.1: an address other than loopback (0.0.0.0 included) is taken only when it is
// written out, never as a default. Port 0 lets the system choose one. On failure error says
// what is wrong, in Japanese, ready to be told.
bool parseListenAddress(const QString &text, ListenAddress &out, QString *error);

} // namespace quorvel
