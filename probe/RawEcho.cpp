#include "probe/RawEcho.h"

#include "probe/IcmpPacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace quorvel
{

namespace
{

constexpr int kEchoReply = 0;
constexpr int kDestUnreachable = 3;
constexpr int kTimeExceeded = 11;
constexpr int kParameterProblem = 12;
// Packets read at once, and room for each: an ICMP error quotes at most 576 bytes; anything
// longer is not about our 17-byte requests.
constexpr unsigned kBatch = 16;
constexpr size_t kPacketRoom = 576;
// Before a batch, what the socket queued since the last one is thrown away, for at most
// this long.
constexpr int64_t kDiscardUs = 10'000;
// The kernel stamps a reply before it is read, so its measure cannot be longer than the
// monotonic one (but for the clocks' small drift); a stamp that says otherwise, or lies
// before the request, means the wall clock was set in between: the monotonic measure is taken.
constexpr int64_t kDriftUs = 1000;

int64_t micros(const timespec &t)
{
    return int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

int64_t monoNowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return micros(now);
}

bool setOption(int fd, int level, int name, const void *value, socklen_t size)
{
    return setsockopt(fd, level, name, value, size) == 0;
}

} // namespace

bool pingSocketAllowed()
{
    const UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    return fd.valid();
}

UniqueFd openRawIcmpSocket()
{
    return UniqueFd(socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
}

void askForReceiveTimes(int fd)
{
    const int on = 1;
    setOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

SendTime SendTime::now()
{
    SendTime t;
    clock_gettime(CLOCK_REALTIME, &t.wall);
    clock_gettime(CLOCK_MONOTONIC, &t.mono);
    return t;
}

int64_t SendTime::rttUs(const timespec *stamp) const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return rttUs(stamp, now);
}

int64_t SendTime::rttUs(const timespec *stamp, const timespec &monoNow) const
{
    const int64_t byMonotonic = micros(monoNow) - micros(mono);
    if (stamp) {
        const int64_t byStamp = micros(*stamp) - micros(wall);
        if (byStamp >= 0 && byStamp <= byMonotonic + kDriftUs)
            return byStamp;
    }
    return byMonotonic < 0 ? 0 : byMonotonic;
}

const timespec *receiveTime(const void *msghdrPointer, timespec &out)
{
    const auto *msg = static_cast<const msghdr *>(msghdrPointer);
    if (msg->msg_flags & MSG_CTRUNC)
        return nullptr;
    for (cmsghdr *c = CMSG_FIRSTHDR(msg); c; c = CMSG_NXTHDR(const_cast<msghdr *>(msg), c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof out)) {
            std::memcpy(&out, CMSG_DATA(c), sizeof out);
            return &out;
        }
    }
    return nullptr;
}

RawEcho::RawEcho(UniqueFd socket) : m_socket(std::move(socket))
{
    // Nothing is queued for us until the first batch.
    if (m_socket && configure() == 0)
        closeFilter();
}

int RawEcho::configure()
{
    if (!m_socket)
        return EBADF;
    if (m_configured)
        return 0;
    // Echo replies and errors only; requests, redirects and the rest stay out.
    icmp_filter types{};
    types.data = ~((1U << kEchoReply) | (1U << kDestUnreachable) | (1U << kTimeExceeded) |
                   (1U << kParameterProblem));
    // Requests leave without the Don't Fragment flag: flags 0, as the echo request asks.
    const int dont = IP_PMTUDISC_DONT;
    if (!setOption(m_socket.get(), SOL_RAW, ICMP_FILTER, &types, sizeof types) ||
        !setOption(m_socket.get(), IPPROTO_IP, IP_MTU_DISCOVER, &dont, sizeof dont))
        return errno;
    askForReceiveTimes(m_socket.get());
    m_configured = true;
    return 0;
}

bool RawEcho::attachFilter(uint16_t identifier, uint16_t firstSequence, uint16_t count)
{
    std::vector<sock_filter> code = rawSocketFilter(identifier, firstSequence, count);
    const sock_fprog program{uint16_t(code.size()), code.data()};
    return setOption(m_socket.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

void RawEcho::closeFilter()
{
    attachFilter(0, 0, 0);
}

void RawEcho::discardQueued()
{
    const int64_t start = monoNowUs();
    static thread_local uint8_t scratch[kPacketRoom];
    while (monoNowUs() - start < kDiscardUs) {
        if (recv(m_socket.get(), scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) < 0)
            return;
    }
}

std::vector<EchoVerdict> RawEcho::probe(const std::vector<RawEchoRequest> &requests, int &error)
{
    error = 0;
    std::vector<EchoVerdict> verdicts(requests.size());
    if (requests.empty())
        return verdicts;
    if ((error = configure()) != 0)
        return verdicts;
    // Only replies and errors about this batch's requests are queued from now on: one
    // identifier, the sequences from the first request's to the last's.
    const uint16_t span = uint16_t(requests.back().sequence - requests.front().sequence + 1);
    if (!attachFilter(requests.front().identifier, requests.front().sequence, span)) {
        error = errno;
        return verdicts;
    }
    discardQueued();

    struct Probe {
        EchoExpectation expected;
        SendTime sent;
        bool inFlight = false;
    };
    std::vector<Probe> probes(requests.size());
    const int64_t start = monoNowUs();
    const int64_t limitUs = int64_t(kProbeTimeoutMs) * 1000;
    for (size_t k = 0; k < requests.size(); ++k) {
        const RawEchoRequest &r = requests[k];
        Probe &p = probes[k];
        p.expected = {r.destination, r.identifier, r.sequence};
        if (!setOption(m_socket.get(), IPPROTO_IP, IP_TTL, &r.ttl, sizeof r.ttl))
            continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(r.destination);
        uint8_t packet[64];
        const size_t len = buildEchoRequest(packet, sizeof packet, r.identifier, r.sequence);
        p.sent = SendTime::now();
        // EACCES for a broadcast address (SO_BROADCAST is never set), EPERM from a filter ...
        p.inFlight = sendto(m_socket.get(), packet, len, 0, reinterpret_cast<sockaddr *>(&to),
                            sizeof to) >= 0;
    }

    static thread_local uint8_t room[kBatch][kPacketRoom];
    static thread_local uint8_t control[kBatch][CMSG_SPACE(sizeof(timespec)) + 64];
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    auto waiting = [&] {
        for (const Probe &p : probes)
            if (p.inFlight)
                return true;
        return false;
    };
    while (waiting()) {
        const int64_t left = limitUs - (monoNowUs() - start);
        if (left <= 0)
            break;
        pollfd fd{m_socket.get(), POLLIN, 0};
        if (poll(&fd, 1, int((left + 999) / 1000)) < 0 && errno != EINTR)
            break;
        if (!fd.revents)
            continue;
        // A pending error, too, is taken by reading.
        for (;;) {
            for (unsigned k = 0; k < kBatch; ++k) {
                parts[k] = {room[k], kPacketRoom};
                messages[k] = {};
                messages[k].msg_hdr.msg_iov = &parts[k];
                messages[k].msg_hdr.msg_iovlen = 1;
                messages[k].msg_hdr.msg_control = control[k];
                messages[k].msg_hdr.msg_controllen = sizeof control[k];
            }
            const int n = recvmmsg(m_socket.get(), messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0 || monoNowUs() - start >= limitUs)
                break;
            for (int k = 0; k < n; ++k) {
                if (messages[k].msg_hdr.msg_flags & MSG_TRUNC)
                    continue;
                for (size_t j = 0; j < probes.size(); ++j) {
                    Probe &p = probes[j];
                    if (!p.inFlight)
                        continue;
                    const IcmpMatch m =
                        parseRawIcmpPacket(room[k], messages[k].msg_len, p.expected);
                    if (m == IcmpMatch::None)
                        continue;
                    p.inFlight = false;
                    if (m == IcmpMatch::Reply) {
                        timespec stamp{};
                        verdicts[j] = {true,
                                       p.sent.rttUs(receiveTime(&messages[k].msg_hdr, stamp))};
                    }
                    break;
                }
            }
        }
    }
    closeFilter();
    return verdicts;
}

} // namespace quorvel
