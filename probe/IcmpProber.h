#pragma once

#include "probe/IcmpPacket.h"
#include "probe/RawEcho.h"
#include "probe/RawPing.h"
#include "core/Prober.h"
#include "core/UniqueFd.h"

#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel
{

// ICMP over Linux sockets: one unprivileged ping socket per request when the system allows
// them, else the raw route. All requests of a batch are sent first and answered in one
// 200 ms wait, whatever else arrives meanwhile.
class IcmpProber : public Prober
{
public:
    // Auto: ping sockets, and where the system refuses them the helper quorvel-rawping, which
    // holds the raw socket in a process of its own (the programs never hold one). RawOnly: a
    // raw socket in this process, for the lab's tools.
    enum class SocketChoice { Auto, PingOnly, RawOnly };
    enum class SocketKind { None, Ping, Raw, Helper };
    explicit IcmpProber(SocketChoice choice = SocketChoice::Auto,
                        std::string helperPath = rawPingHelperPath());
    ~IcmpProber() override;
    const std::string &helperPath() const { return m_helperPath; }
    // A helper already started (before this process gave its capabilities up), used for
    // the raw route instead of one started with the first batch that needs it.
    void adoptHelper(std::unique_ptr<RawPingClient> helper) { m_helper = std::move(helper); }

    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override;
    // Ends the wait of the ping-socket route (the helper's batch still runs to its limit).
    void interrupt() override;
    ProbeTrouble trouble() const override { return m_trouble; }
    // The raw socket of RawOnly counts as the raw route, the helper's.
    ProbeRoute route() const override
    {
        return m_lastKind == SocketKind::Ping   ? ProbeRoute::PingSocket
               : m_lastKind == SocketKind::None ? ProbeRoute::None
                                                : ProbeRoute::Helper;
    }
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
    std::string m_helperPath;
    std::unique_ptr<RawPingClient> m_helper;
    uint16_t m_rawIdentifier = 0;
    uint16_t m_sequence = 0;
    ProbeTrouble m_trouble;
    SocketKind m_lastKind = SocketKind::None;
    UniqueFd m_interrupted; // an eventfd, readable once the run ends
};

} // namespace quorvel
