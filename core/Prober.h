#pragma once

#include <QString>
#include <QVector>

namespace quorvel
{

struct PublicModule;

struct ProbeRequest {
    QString address; // address text as held in the point table
    int ttl = 128;   // time-to-live; values outside 1-255 are sent as 128
};

// Sends one ICMP echo request per request and reports, in the same order, whether the
// destination itself answered within the time-out. A real implementation and a test fake.
class Prober
{
public:
    virtual ~Prober() = default;
    virtual QVector<bool> probeAll(const QVector<ProbeRequest> &requests) = 0;
    // Empty while ICMP can be sent; otherwise the reason no ICMP socket could be opened.
    virtual QString notPermittedReason() const { return QString(); }
};

// Time-to-live actually put on the wire for a stored value.
int effectiveTtl(int ttl);

// Probes point intPointNo and leaves its verdict (-1 answered, 0 not) in intPingResult.
void PingPoint(PublicModule &state, Prober &prober);

} // namespace quorvel
