#pragma once

// Shared by the tools that forge ICMP traffic: netpeer (netlab tests) and the flood bench.

#include "probe/IcmpPacket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace quorvel
{

// Forged traffic only inside a private network namespace that the calling script set up (it
// exports labVariable there), never on the machine's own network: every address of this
// namespace must be on 127.0.0.0/8 (no address of a real link, nothing that could leave the
// machine).
inline bool inOwnNetworkNamespace(const char *labVariable)
{
    if (!std::getenv(labVariable))
        return false;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0)
        return false;
    bool loopbackOnly = true;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        if (a->ifa_addr->sa_family == AF_INET6)
            loopbackOnly = loopbackOnly && std::strcmp(a->ifa_name, "lo") == 0;
        if (a->ifa_addr->sa_family == AF_INET) {
            const uint32_t v4 =
                ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
            loopbackOnly = loopbackOnly && (v4 >> 24) == 127;
        }
    }
    freeifaddrs(all);
    return loopbackOnly;
}

// Fills in the checksum of an ICMP message that was changed after it was built.
inline void putChecksum(uint8_t *icmp, size_t size)
{
    icmp[2] = icmp[3] = 0;
    const uint16_t sum = icmpChecksum(icmp, size);
    icmp[2] = uint8_t(sum >> 8);
    icmp[3] = uint8_t(sum);
}

} // namespace quorvel
