#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct sock_filter;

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
// echo reply from the destination with our identifier, sequence and data and a correct
// checksum; Error for an ICMP error (unreachable, time exceeded, parameter problem) with a
// correct checksum that quotes our request: its destination, identifier and sequence.
// None for anything else, also for truncated or malformed packets.
IcmpMatch parseRawIcmpPacket(const uint8_t *data, size_t size, const EchoExpectation &expected);

// A message read from a ping socket (ICMP header first; the kernel has checked the checksum
// and matched the identifier). Reply only for an echo reply from the destination with our
// sequence and data.
IcmpMatch parsePingSocketMessage(const uint8_t *data, size_t size, uint32_t source,
                                 const EchoExpectation &expected);

// Our own request as the ping socket's error queue hands it back with an ICMP error:
// quoted is the echo header it quotes, destination the original destination the queue
// names, origin sock_extended_err.ee_origin. Error only when destination, identifier and
// sequence are all those of the request we sent.
IcmpMatch parsePingSocketError(const uint8_t *quoted, size_t size, uint32_t destination,
                               uint8_t origin, const EchoExpectation &expected);

// Builds the echo request; returns its length. The checksum is filled in.
size_t buildEchoRequest(uint8_t *out, size_t capacity, uint16_t identifier, uint16_t sequence);

uint16_t icmpChecksum(const uint8_t *data, size_t size);

// A socket filter program for a raw ICMP socket (packets start at the IPv4 header): it
// keeps only echo replies with the identifier and a sequence in [firstSequence,
// firstSequence + count) (modulo 2^16), and ICMP errors quoting such a request; nothing at
// all for count 0. Everything else the host receives is dropped in the kernel before it is
// queued.
std::vector<sock_filter> rawSocketFilter(uint16_t identifier, uint16_t firstSequence,
                                         uint16_t count);

} // namespace quorvel
