#include "probe/IcmpPacket.h"

#include <cstring>
#include <linux/filter.h>
#include <netinet/in.h>

namespace quorvel
{

namespace
{

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblem = 12;
constexpr size_t kIcmpHeader = 8;
constexpr uint8_t kOriginLocal = 1; // SO_EE_ORIGIN_LOCAL
constexpr uint8_t kOriginIcmp = 2;  // SO_EE_ORIGIN_ICMP

uint16_t read16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t read32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Checks an IPv4 header at data and gives its length, or 0 when it is not a usable one.
size_t ipHeaderLength(const uint8_t *data, size_t size)
{
    if (size < 20 || (data[0] >> 4) != 4)
        return 0;
    const size_t ihl = size_t(data[0] & 0x0F) * 4;
    if (ihl < 20 || ihl > size)
        return 0;
    return ihl;
}

// Does the quoted original datagram (IP header + at least 8 bytes) hold our request?
bool quotesOurRequest(const uint8_t *data, size_t size, const EchoExpectation &expected)
{
    const size_t ihl = ipHeaderLength(data, size);
    if (ihl == 0 || size < ihl + kIcmpHeader || data[9] != IPPROTO_ICMP)
        return false;
    if (read32(data + 16) != expected.destination)
        return false;
    const uint8_t *icmp = data + ihl;
    return icmp[0] == kEchoRequest && read16(icmp + 4) == expected.identifier &&
           read16(icmp + 6) == expected.sequence;
}

bool isErrorType(uint8_t type)
{
    return type == kDestUnreachable || type == kTimeExceeded || type == kParameterProblem;
}

bool carriesOurData(const uint8_t *icmp, size_t size)
{
    return size == kIcmpHeader + kEchoDataSize &&
           std::memcmp(icmp + kIcmpHeader, kEchoData, kEchoDataSize) == 0;
}

} // namespace

uint16_t icmpChecksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += read16(data + i);
    if (size & 1)
        sum += uint32_t(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

size_t buildEchoRequest(uint8_t *out, size_t capacity, uint16_t identifier, uint16_t sequence)
{
    const size_t size = kIcmpHeader + kEchoDataSize;
    if (capacity < size)
        return 0;
    out[0] = kEchoRequest;
    out[1] = 0;
    out[2] = out[3] = 0;
    out[4] = uint8_t(identifier >> 8);
    out[5] = uint8_t(identifier);
    out[6] = uint8_t(sequence >> 8);
    out[7] = uint8_t(sequence);
    std::memcpy(out + kIcmpHeader, kEchoData, kEchoDataSize);
    const uint16_t sum = icmpChecksum(out, size);
    out[2] = uint8_t(sum >> 8);
    out[3] = uint8_t(sum);
    return size;
}

IcmpMatch parseRawIcmpPacket(const uint8_t *data, size_t size, const EchoExpectation &expected)
{
    const size_t ihl = ipHeaderLength(data, size);
    if (ihl == 0 || data[9] != IPPROTO_ICMP)
        return IcmpMatch::None;
    // The IP total length bounds the ICMP message; more bytes than it says were cut off.
    const size_t total = read16(data + 2);
    if (total < ihl + kIcmpHeader || total > size)
        return IcmpMatch::None;
    const uint8_t *icmp = data + ihl;
    const size_t icmpSize = total - ihl;
    IcmpMatch match = IcmpMatch::None;
    if (icmp[0] == kEchoReply && icmp[1] == 0) {
        if (read32(data + 12) == expected.destination && read16(icmp + 4) == expected.identifier &&
            read16(icmp + 6) == expected.sequence && carriesOurData(icmp, icmpSize))
            match = IcmpMatch::Reply;
    } else if (isErrorType(icmp[0]) &&
               quotesOurRequest(icmp + kIcmpHeader, icmpSize - kIcmpHeader, expected)) {
        match = IcmpMatch::Error;
    }
    // A raw socket gets packets before the kernel checks them: a bad checksum is ours to see.
    if (match != IcmpMatch::None && icmpChecksum(icmp, icmpSize) != 0)
        return IcmpMatch::None;
    return match;
}

IcmpMatch parsePingSocketMessage(const uint8_t *data, size_t size, uint32_t source,
                                 const EchoExpectation &expected)
{
    if (size < kIcmpHeader)
        return IcmpMatch::None;
    if (data[0] == kEchoReply && data[1] == 0 && source == expected.destination &&
        read16(data + 6) == expected.sequence && carriesOurData(data, size))
        return IcmpMatch::Reply;
    return IcmpMatch::None;
}

IcmpMatch parsePingSocketError(const uint8_t *quoted, size_t size, uint32_t destination,
                               uint8_t origin, const EchoExpectation &expected)
{
    if (origin != kOriginIcmp && origin != kOriginLocal)
        return IcmpMatch::None;
    if (size < kIcmpHeader || quoted[0] != kEchoRequest || destination != expected.destination ||
        read16(quoted + 4) != expected.identifier || read16(quoted + 6) != expected.sequence)
        return IcmpMatch::None;
    return IcmpMatch::Error;
}

std::vector<sock_filter> rawSocketFilter(uint16_t identifier, uint16_t firstSequence,
                                         uint16_t count)
{
    // Classic BPF; jumps count the instructions skipped. X holds an offset into the packet.
    const uint32_t keep = 0xFFFF, drop = 0;
    if (count == 0)
        return {BPF_STMT(BPF_RET | BPF_K, drop)};
    const uint32_t id = identifier, first = firstSequence, last = count - 1u;
    return {
        /* 0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0), // X = outer IP header length
        /* 1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),  // A = ICMP type
        /* 2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoReply, 4, 0),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kDestUnreachable, 7, 0),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTimeExceeded, 6, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kParameterProblem, 5, 0),
        /* 6 */ BPF_STMT(BPF_RET | BPF_K, drop),
        // Echo reply: identifier at 4, sequence at 6 of the ICMP header.
        /* 7 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 14),
        /* 9 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 6),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JA, 8, 0, 0),
        // Error: the quoted IP header follows the 8-byte ICMP header; then our echo header.
        /* 11 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
        /* 12 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
        /* 13 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 14 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 15 */ BPF_STMT(BPF_MISC | BPF_TAX, 0), // X = outer + quoted header length
        /* 16 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8 + 4),
        /* 17 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 5),
        /* 18 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8 + 6),
        // A = sequence: keep it when (A - first) mod 2^16 <= last.
        /* 19 */ BPF_STMT(BPF_ALU | BPF_SUB | BPF_K, first),
        /* 20 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xFFFF),
        /* 21 */ BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, last, 1, 0),
        /* 22 */ BPF_STMT(BPF_RET | BPF_K, keep),
        /* 23 */ BPF_STMT(BPF_RET | BPF_K, drop),
    };
}

} // namespace quorvel
