// What the raw-route helper reads from whoever holds its socket: a batch is decoded and
// checked, and an answer read back the way the client reads it. A batch that passes the
// checks is made only of the program's own requests.
#include "probe/IcmpPacket.h"
#include "probe/RawPing.h"

#include <cstdlib>
#include <cstring>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<RawPingEntry> entries;
    if (decodeBatch(data, size, entries) && acceptableBatch(entries)) {
        if (entries.empty() || entries.size() > kRawPingMaxBatch)
            std::abort();
        for (const RawPingEntry &e : entries)
            if (acceptableEntry(e) &&
                (e.payloadSize != kEchoDataSize || std::memcmp(e.payload, kEchoData, kEchoDataSize) ||
                 e.ttl == 0 || (e.destination >> 24) == 0 || (e.destination >> 24) >= 224))
                std::abort();
        // What is decoded encodes to the same bytes.
        const std::vector<uint8_t> again = encodeBatch(entries);
        if (again.size() != size || std::memcmp(again.data(), data, size))
            std::abort();
    }
    RawPingAnswer answer;
    decodeAnswer(data, size, answer);
    return 0;
}
