/*
 * Runs arbitrary bytes through the three ICMP parsers and ignores their results, so only a crash
 * or a sanitizer report counts as a finding.
 */
#include "probe/IcmpPacket.h"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes choose what the packet is matched against.
    EchoExpectation expected{0x7F000005, 0x1234, 0x0042};
    // Shorter inputs keep the defaults and reach the parsers whole; otherwise 8 bytes, high byte
    // first, are used up here.
    if (size >= 8) {
        expected.destination = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                               (uint32_t(data[2]) << 8) | data[3];
        expected.identifier = uint16_t((data[4] << 8) | data[5]);
        expected.sequence = uint16_t((data[6] << 8) | data[7]);
        data += 8;
        size -= 8;
    }
    parseRawIcmpPacket(data, size, expected);
    parsePingSocketMessage(data, size, expected.destination, expected);
    for (uint8_t origin : {0, 1, 2})
        parsePingSocketError(data, size, expected.destination, origin, expected);
    return 0;
}
