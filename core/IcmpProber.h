#pragma once

#include "core/Prober.h"
#include "core/UniqueFd.h"

#include <cstddef>
#include <cstdint>

namespace quorvel
{

// The echo request's payload: the nine bytes "Echo data".
inline constexpr char kEchoData[] = "Echo data";
inline constexpr size_t kEchoDataSize = 9;
inline constexpr int kProbeTimeoutMs = 200;

enum class IcmpMatch { None, Reply, Error };

// What a probe waits for: its destination, identifier and sequence (host byte order).
struct EchoExpectation {
    uint32_t destination = 0;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
};

// A packet read from a raw ICMP socket, starting at its IPv4 header. Reply only for an
// echo reply from the destination with our identifier and sequence; Error for an ICMP
// error (unreachable, time exceeded) quoting our request; None for anything else, also
// for truncated or malformed packets.
IcmpMatch parseRawIcmpPacket(const uint8_t *data, size_t size, const EchoExpectation &expected);

// A message read from a ping socket (ICMP header first; the kernel has already matched the
// identifier). Reply only for an echo reply with our sequence from the destination.
IcmpMatch parsePingSocketMessage(const uint8_t *data, size_t size, uint32_t source,
                                 const EchoExpectation &expected);

// Our own request as the ping socket's error queue hands it back with an ICMP error
// (origin is sock_extended_err.ee_origin). Error when it is the request we sent.
IcmpMatch parsePingSocketError(const uint8_t *quoted, size_t size, uint8_t origin,
                               const EchoExpectation &expected);

// Builds the echo request; returns its length. The checksum is filled in.
size_t buildEchoRequest(uint8_t *out, size_t capacity, uint16_t identifier, uint16_t sequence);

uint16_t icmpChecksum(const uint8_t *data, size_t size);

// ICMP over Linux sockets: an unprivileged ping socket when the system allows it, else a
// raw socket. All requests of a batch are sent first and answered in one 200 ms wait.
class IcmpProber : public Prober
{
public:
    enum class SocketChoice { Auto, PingOnly, RawOnly };
    enum class SocketKind { None, Ping, Raw };
    explicit IcmpProber(SocketChoice choice = SocketChoice::Auto) : m_choice(choice) {}

    QVector<bool> probeAll(const QVector<ProbeRequest> &requests) override;
    ProbeTrouble trouble() const override { return m_trouble; }
    // The kind of socket the last batch used; None when it opened none.
    SocketKind lastSocketKind() const { return m_lastKind; }

private:
    UniqueFd openSocket(SocketKind &kind);
    void failed(int error);
    SocketChoice m_choice;
    ProbeTrouble m_trouble;
    SocketKind m_lastKind = SocketKind::None;
};

} // namespace quorvel
