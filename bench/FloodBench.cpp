// flood_pass_max_ms: the longest monitoring pass on the raw path while four threads flood
// the loopback with echo replies (inside bench/run's private namespace, where 127.0.0.1-6
// answer and 127.0.0.21-26 are silent).
#include "bench/FloodBench.h"
#include "bench/NullViews.h"

#include "probe/IcmpProber.h"
#include "monitor/Pass.h"
#include "core/PublicModule.h"
#include "tests/netlab/LabTraffic.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel
{

namespace
{

// Echo replies to 127.0.0.1 as fast as one thread can send them. aimed: with the prober's
// identifier and sequences near its own (and foreign data), so that each one reaches it.
void flood(std::atomic<bool> &stop, std::atomic<long> &sent, int identifier, uint16_t first)
{
    // A raw socket needs root or CAP_NET_RAW. Without it the thread ends quietly and adds nothing
    // to sent, which shows as a low or zero rate in the figures.
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return;
    // A set bit blocks that ICMP type, so this send-only socket does not queue the replies that
    // come back over the loopback.
    icmp_filter nothing{~0U};
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &nothing, sizeof nothing);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(std::random_device{}());
    constexpr int kBatch = 64;
    // 17 bytes are the 8-byte ICMP header and 9 bytes of data, the length of "Flood!!!!".
    uint8_t packets[kBatch][17];
    iovec parts[kBatch];
    mmsghdr messages[kBatch]{};
    while (!stop) {
        for (int k = 0; k < kBatch; ++k) {
            // One random number serves the whole packet: unaimed, its low half is the identifier
            // and its high half the sequence; aimed, it picks a sequence from first to first +
            // 4095.
            const uint32_t r = random();
            const bool aimed = identifier >= 0;
            buildEchoRequest(packets[k], sizeof packets[k],
                             aimed ? uint16_t(identifier) : uint16_t(r),
                             aimed ? uint16_t(first + r % 4096) : uint16_t(r >> 16));
            packets[k][0] = 0; // echo reply
            if (aimed)
                std::memcpy(packets[k] + 8, "Flood!!!!", 9);
            // Comes last because the checksum covers the type byte and the data changed above.
            putChecksum(packets[k], sizeof packets[k]);
            parts[k] = {packets[k], sizeof packets[k]};
            messages[k].msg_hdr.msg_name = &to;
            messages[k].msg_hdr.msg_namelen = sizeof to;
            messages[k].msg_hdr.msg_iov = &parts[k];
            messages[k].msg_hdr.msg_iovlen = 1;
        }
        // May send fewer than 64, or return -1; only what went out is counted, and the loop tries
        // again until stop is set.
        const int n = sendmmsg(fd, messages, kBatch, 0);
        if (n > 0)
            sent += n;
    }
    close(fd);
}

struct FloodFigures {
    double maxMs = 0;
    int wrong = 0;
    long rate = 0;
};

// Times 20 passes over three answering and three silent addresses while four threads send, and
// keeps the longest one, since a median would hide a single stalled pass.
FloodFigures passesUnderFlood(bool aimed)
{
    IcmpProber prober(IcmpProber::SocketChoice::RawOnly);
    const uint16_t first = 20000;
    // Fixes the prober's identifier and starting sequence to the values the flood threads are
    // given below.
    if (aimed)
        prober.setNextIdentifiers(0x4242, first);
    PublicModule s;
    s.applyDefaultSettings();
    s.intLogging = 0;
    const char *const addresses[6] = {"127.0.0.1",  "127.0.0.2",  "127.0.0.3",
                                      "127.0.0.21", "127.0.0.22", "127.0.0.23"};
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = QStringLiteral("p%1").arg(i);
        s.strPoint[i][1] = QString::fromLatin1(addresses[i]);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> floods;
    // std::ref is needed because std::thread copies its arguments, and the threads must share
    // these two atomics.
    for (int k = 0; k < 4; ++k)
        floods.emplace_back(flood, std::ref(stop), std::ref(sent), aimed ? 0x4242 : -1, first);
    // 300 ms for the flood to get going before the first timed pass.
    usleep(300000);
    NullViews views;
    FloodFigures f;
    QElapsedTimer whole;
    whole.start();
    // Taken after the head start, so the rate covers the timed passes only.
    const long sentBefore = sent;
    for (int pass = 0; pass < 20; ++pass) {
        QElapsedTimer t;
        t.start();
        CheckStatus(s, prober, views, nullptr);
        f.maxMs = std::max(f.maxMs, double(t.nsecsElapsed()) / 1e6);
        // -1 means answered and 0 silent. A flood packet taken for a silent point's answer counts
        // as wrong, and so does a real answer lost in the flood; 20 passes of 6 points make the
        // 120 printed later.
        for (int i = 0; i < 6; ++i)
            f.wrong += s.intPingResult[i] != (i < 3 ? -1 : 0);
    }
    f.rate = long(double(sent - sentBefore) / (double(whole.nsecsElapsed()) / 1e9));
    // The threads hold references to stop and sent, so they must be joined before these locals go.
    stop = true;
    for (std::thread &t : floods)
        t.join();
    return f;
}

} // namespace

int floodBench()
{
    // Checked before any thread starts, as the flood would otherwise run on the machine's own
    // loopback.
    if (!inOwnNetworkNamespace("QUORVEL_IN_BENCH")) {
        std::fprintf(stderr, "the flood runs only inside bench/run's private network namespace\n");
        return 1;
    }
    const FloodFigures any = passesUnderFlood(false);
    const FloodFigures aimed = passesUnderFlood(true);
    std::printf("flood_pass_max_ms: %.1f\n", any.maxMs);
    std::printf("flood_wrong_verdicts: %d (of 120, %ld replies/s)\n", any.wrong, any.rate);
    std::printf("flood_aimed_pass_max_ms: %.1f\n", aimed.maxMs);
    std::printf("flood_aimed_wrong_verdicts: %d (of 120, %ld replies/s)\n", aimed.wrong,
                aimed.rate);
    return 0;
}

} // namespace quorvel
