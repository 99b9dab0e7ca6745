#pragma once

#include "probe/IcmpPacket.h"
#include "probe/RawEcho.h"
#include "core/Prober.h"
#include "core/UniqueFd.h"

#include <QElapsedTimer>

#include <cstdint>
#include <vector>

namespace quorvel
{

// May this process open ping sockets (net.ipv4.ping_group_range)?
bool pingSocketAllowed();

// A raw ICMP socket (root or CAP_NET_RAW); invalid with errno set when it cannot be opened.
UniqueFd openRawIcmpSocket();

// ICMP over Linux sockets: one unprivileged ping socket per request when the system allows
// them, else one raw socket for all requests, kept for the prober's life. All requests of a
// batch are sent first and answered in one 200 ms wait, whatever else arrives meanwhile.
class IcmpProber : public Prober
{
public:
    enum class SocketChoice { Auto, PingOnly, RawOnly };
    enum class SocketKind { None, Ping, Raw };
    // rawSocket: a raw ICMP socket opened while the process still had the right to (the
    // program opens it first thing and then gives up its privileges). Auto uses it for every
    // request; without one, Auto tries ping sockets and opens a raw socket only when the
    // system refuses them.
    explicit IcmpProber(SocketChoice choice = SocketChoice::Auto, UniqueFd rawSocket = {});

    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override;
    ProbeTrouble trouble() const override { return m_trouble; }
    // The kind of socket the last batch used; None when it opened none.
    SocketKind lastSocketKind() const { return m_lastKind; }

    // The identifier of raw requests (random for each prober) and the sequence of the next
    // request. Tests set them to aim forged traffic at the prober.
    uint16_t rawIdentifier() const { return m_rawIdentifier; }
    void setNextIdentifiers(uint16_t rawIdentifier, uint16_t sequence);

private:
    struct Probe;
    UniqueFd openPingSocket(int &error);
    bool rawSocketReady();
    bool sendPing(Probe &probe, int ttl);
    void failed(int error);

    SocketChoice m_choice;
    RawEcho m_raw{UniqueFd()};
    uint16_t m_rawIdentifier = 0;
    uint16_t m_sequence = 0;
    ProbeTrouble m_trouble;
    SocketKind m_lastKind = SocketKind::None;
};

} // namespace quorvel
