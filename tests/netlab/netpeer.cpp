// A misbehaving host for the real-network tests; runs inside a lab namespace only.
//   netpeer answer bad-checksum|foreign-data|error-first SECONDS
//     answers every echo request it receives (the namespace's own answers are switched
//     off): with a wrong checksum; with data other than the request's; or with an error
//     quoting the request but naming another destination, followed 30 ms later by the
//     right reply.
//   netpeer flood SECONDS DESTINATION [IDENTIFIER FIRST COUNT]
//     sends echo replies to DESTINATION as fast as it can: random identifiers and
//     sequences, or IDENTIFIER with sequences FIRST .. FIRST+COUNT-1 and foreign data.
#include "probe/IcmpPacket.h"
#include "tests/netlab/LabTraffic.h"

#include <arpa/inet.h>
#include <chrono>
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

using namespace quorvel;
using Clock = std::chrono::steady_clock;

namespace
{

int rawSocket(uint32_t acceptedTypes)
{
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        std::perror("netpeer: socket");
        std::exit(2);
    }
    icmp_filter filter{~acceptedTypes};
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return fd;
}

void sendTo(int fd, const uint8_t *data, size_t size, in_addr_t to)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = to;
    sendto(fd, data, size, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

int answer(const char *mode, int seconds)
{
    const int fd = rawSocket(1U << 8); // echo requests only
    timeval tick{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        uint8_t in[1500];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 28)
            continue;
        const size_t ihl = size_t(in[0] & 0x0F) * 4;
        uint8_t *request = in + ihl;
        const size_t requestSize = size_t(n) - ihl;
        if (request[0] != 8)
            continue;
        std::vector<uint8_t> reply(request, request + requestSize);
        reply[0] = 0;
        if (!std::strcmp(mode, "bad-checksum")) {
            putChecksum(reply.data(), reply.size());
            reply[3] ^= 0x5A;
        } else if (!std::strcmp(mode, "foreign-data")) {
            static const char other[] = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrst";
            reply.resize(8 + 56); // what a common pinger sends
            std::memcpy(reply.data() + 8, other, 56);
            putChecksum(reply.data(), reply.size());
        } else if (!std::strcmp(mode, "error-first")) {
            // Host unreachable, quoting the request with another destination.
            std::vector<uint8_t> error(8 + ihl + 8, 0);
            error[0] = 3;
            error[1] = 1;
            std::memcpy(error.data() + 8, in, ihl + 8);
            const in_addr_t elsewhere = inet_addr("127.100.9.9");
            std::memcpy(error.data() + 8 + 16, &elsewhere, 4);
            putChecksum(error.data(), error.size());
            sendTo(fd, error.data(), error.size(), from.sin_addr.s_addr);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            putChecksum(reply.data(), reply.size());
        } else {
            std::fprintf(stderr, "netpeer: unknown mode %s\n", mode);
            return 2;
        }
        sendTo(fd, reply.data(), reply.size(), from.sin_addr.s_addr);
    }
    return 0;
}

int flood(int seconds, const char *destination, int identifier, int first, int count)
{
    const int fd = rawSocket(0); // receives nothing
    const in_addr_t to = inet_addr(destination);
    std::mt19937 random(std::random_device{}());
    constexpr int kBatch = 64;
    uint8_t packets[kBatch][17];
    mmsghdr messages[kBatch]{};
    iovec parts[kBatch];
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = to;
    long sent = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        for (int k = 0; k < kBatch; ++k) {
            const uint32_t r = random();
            const uint16_t id = identifier >= 0 ? uint16_t(identifier) : uint16_t(r);
            const uint16_t seq =
                identifier >= 0 ? uint16_t(first + int(r % uint32_t(count))) : uint16_t(r >> 16);
            buildEchoRequest(packets[k], sizeof packets[k], id, seq);
            packets[k][0] = 0; // an echo reply
            if (identifier >= 0)
                std::memcpy(packets[k] + 8, "Flood!!!!", 9);
            putChecksum(packets[k], sizeof packets[k]);
            parts[k] = {packets[k], sizeof packets[k]};
            messages[k].msg_hdr.msg_name = &a;
            messages[k].msg_hdr.msg_namelen = sizeof a;
            messages[k].msg_hdr.msg_iov = &parts[k];
            messages[k].msg_hdr.msg_iovlen = 1;
        }
        const int n = sendmmsg(fd, messages, kBatch, 0);
        if (n > 0)
            sent += n;
    }
    std::printf("flood_sent=%ld pps=%ld\n", sent, sent / (seconds > 0 ? seconds : 1));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!inOwnNetworkNamespace("QUORVEL_IN_LAB")) {
        std::fprintf(stderr, "netpeer: runs only inside a private network namespace\n");
        return 2;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "answer"))
        return answer(argv[2], std::atoi(argv[3]));
    if (argc >= 4 && !std::strcmp(argv[1], "flood")) {
        if (argc >= 7)
            return flood(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                         std::max(1, std::atoi(argv[6])));
        return flood(std::atoi(argv[2]), argv[3], -1, 0, 1);
    }
    std::fprintf(stderr, "usage: see the comment at the top of netpeer.cpp\n");
    return 2;
}
