#include "probe/IcmpProber.h"

#include "core/NumberText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

constexpr int kEchoReply = 0;
constexpr int kDestUnreachable = 3;
constexpr int kTimeExceeded = 11;
constexpr int kParameterProblem = 12;
// Packets read at once from the raw socket, and room for each: an ICMP error quotes at
// most 576 bytes; anything longer is not about our 17-byte requests.
constexpr unsigned kBatch = 16;
constexpr size_t kPacketRoom = 576;
// Before a pass, what the raw socket queued since the last one is thrown away, for at most
// this long.
constexpr int kDiscardMs = 10;

// The system refuses ICMP sockets to this user: EACCES/EPERM for a ping socket when our
// group is outside net.ipv4.ping_group_range, EPERM for a raw socket without CAP_NET_RAW;
// EPROTONOSUPPORT/EAFNOSUPPORT from a kernel built without ping sockets. Anything else
// (EMFILE, ENFILE, ENOBUFS ...) is a failure of the system, not a question of permission.
bool refusedToUser(int error)
{
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT;
}

bool setOption(int fd, int level, int name, const void *value, socklen_t size)
{
    return setsockopt(fd, level, name, value, size) == 0;
}

// Requests leave without the Don't Fragment flag: flags 0, as the echo request asks.
bool allowFragments(int fd)
{
    const int dont = IP_PMTUDISC_DONT;
    return setOption(fd, IPPROTO_IP, IP_MTU_DISCOVER, &dont, sizeof dont);
}

uint16_t randomWord()
{
    uint16_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value)
        return value;
    // No entropy yet (very early boot): the whole process id mixed with the clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint32_t mixed = uint32_t(getpid()) * 2654435761u ^ uint32_t(now.tv_nsec);
    return uint16_t(mixed ^ (mixed >> 16));
}

bool timeLeft(const QElapsedTimer &clock)
{
    return clock.elapsed() < kProbeTimeoutMs;
}

} // namespace

struct IcmpProber::Probe {
    EchoExpectation expected;
    UniqueFd pingSocket; // on the ping path a socket of its own
    bool raw = false;    // sent through the prober's one raw socket
    bool sent = false;
    bool done = false;
    bool answered = false;
};

namespace
{

void readPingReplies(int fd, EchoExpectation expected, bool &done, bool &answered,
                     const QElapsedTimer &clock)
{
    uint8_t buf[kPacketRoom];
    while (timeLeft(clock)) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0)
            return;
        if (parsePingSocketMessage(buf, size_t(n), ntohl(from.sin_addr.s_addr), expected) ==
            IcmpMatch::Reply) {
            done = answered = true;
            return;
        }
    }
}

void readPingErrors(int fd, EchoExpectation expected, bool &done, const QElapsedTimer &clock)
{
    while (timeLeft(clock)) {
        uint8_t data[kPacketRoom];
        uint8_t control[512];
        sockaddr_in destination{}; // the error queue names the request's destination here
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_name = &destination;
        msg.msg_namelen = sizeof destination;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            return;
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err ee;
            std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
            if (parsePingSocketError(data, size_t(n), ntohl(destination.sin_addr.s_addr),
                                     ee.ee_origin, expected) == IcmpMatch::Error)
                done = true; // time exceeded, unreachable: no reply will come
        }
    }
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

IcmpProber::IcmpProber(SocketChoice choice, UniqueFd rawSocket)
    : m_choice(choice), m_raw(std::move(rawSocket)), m_rawIdentifier(randomWord()),
      m_sequence(randomWord())
{
    // A socket handed over at start queues nothing for others until the first pass; a
    // failure here is told then, when rawSocketReady() tries again.
    if (m_raw && rawSocketReady())
        attachFilter(m_sequence, 0);
    m_trouble = {};
}

void IcmpProber::setNextIdentifiers(uint16_t rawIdentifier, uint16_t sequence)
{
    m_rawIdentifier = rawIdentifier;
    m_sequence = sequence;
}

void IcmpProber::failed(int error)
{
    m_trouble = {refusedToUser(error) ? ProbeTrouble::Kind::NotPermitted
                                      : ProbeTrouble::Kind::SocketFailed,
                 error};
}

UniqueFd IcmpProber::openPingSocket(int &error)
{
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    error = fd ? 0 : errno;
    return fd;
}

// The raw socket, opened if need be, with the kernel's ICMP type filter (echo replies and
// errors only) and without the Don't Fragment flag.
bool IcmpProber::rawSocketReady()
{
    if (!m_raw) {
        m_raw = openRawIcmpSocket();
        if (!m_raw) {
            failed(errno);
            return false;
        }
        m_rawConfigured = false;
    }
    if (m_rawConfigured)
        return true;
    icmp_filter types{};
    types.data = ~((1U << kEchoReply) | (1U << kDestUnreachable) | (1U << kTimeExceeded) |
                   (1U << kParameterProblem));
    if (!setOption(m_raw.get(), SOL_RAW, ICMP_FILTER, &types, sizeof types) ||
        !allowFragments(m_raw.get())) {
        m_trouble = {ProbeTrouble::Kind::SocketFailed, errno};
        return false;
    }
    m_rawConfigured = true;
    return true;
}

// A request whose socket cannot carry its own time-to-live or options is not sent.
bool IcmpProber::sendPing(Probe &probe, int ttl)
{
    const int fd = probe.pingSocket.get();
    const int on = 1;
    if (!setOption(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) ||
        !setOption(fd, SOL_IP, IP_RECVERR, &on, sizeof on) || !allowFragments(fd))
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(probe.expected.destination);
    uint8_t packet[64];
    // The kernel puts the socket's own identifier and checksum in.
    const size_t len = buildEchoRequest(packet, sizeof packet, 0, probe.expected.sequence);
    // EACCES for a broadcast address, EPERM from a local filter, ENETUNREACH ...
    if (sendto(fd, packet, len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        return false;
    sockaddr_in self{};
    socklen_t selfLen = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLen) != 0)
        return false;
    probe.expected.identifier = ntohs(self.sin_port);
    return true;
}

bool IcmpProber::sendRaw(Probe &probe, int ttl)
{
    if (!setOption(m_raw.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl))
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(probe.expected.destination);
    uint8_t packet[64];
    const size_t len =
        buildEchoRequest(packet, sizeof packet, probe.expected.identifier, probe.expected.sequence);
    return sendto(m_raw.get(), packet, len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0;
}

bool IcmpProber::attachFilter(uint16_t firstSequence, uint16_t count)
{
    std::vector<sock_filter> code = rawSocketFilter(m_rawIdentifier, firstSequence, count);
    const sock_fprog program{uint16_t(code.size()), code.data()};
    return setOption(m_raw.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

void IcmpProber::discardQueued()
{
    QElapsedTimer clock;
    clock.start();
    static thread_local uint8_t scratch[kPacketRoom];
    while (clock.elapsed() < kDiscardMs) {
        if (recv(m_raw.get(), scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) < 0)
            return;
    }
}

void IcmpProber::readRaw(std::vector<Probe> &probes, const QElapsedTimer &clock)
{
    static thread_local uint8_t room[kBatch][kPacketRoom];
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    while (timeLeft(clock)) {
        for (unsigned k = 0; k < kBatch; ++k) {
            parts[k] = {room[k], kPacketRoom};
            messages[k] = {};
            messages[k].msg_hdr.msg_iov = &parts[k];
            messages[k].msg_hdr.msg_iovlen = 1;
        }
        const int n = recvmmsg(m_raw.get(), messages, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            return;
        for (int k = 0; k < n; ++k) {
            if (messages[k].msg_hdr.msg_flags & MSG_TRUNC)
                continue;
            for (Probe &p : probes) {
                if (!p.raw || !p.sent || p.done)
                    continue;
                const IcmpMatch m = parseRawIcmpPacket(room[k], messages[k].msg_len, p.expected);
                if (m != IcmpMatch::None) {
                    p.done = true;
                    p.answered = m == IcmpMatch::Reply;
                    break;
                }
            }
        }
    }
}

QVector<bool> IcmpProber::probeAll(const QVector<ProbeRequest> &requests)
{
    m_trouble = {};
    m_lastKind = SocketKind::None;
    std::vector<Probe> probes(size_t(requests.size()));
    const uint16_t firstSequence = m_sequence;

    // Every request gets its socket and sequence before anything is sent.
    bool useRaw = m_choice == SocketChoice::RawOnly || (m_choice == SocketChoice::Auto && m_raw);
    bool anyRaw = false;
    for (qsizetype k = 0; k < requests.size(); ++k) {
        const auto address = readDottedAddress(requests[k].address);
        if (!address)
            continue; // not an address: nothing is sent
        Probe &p = probes[size_t(k)];
        p.expected.destination = *address;
        p.expected.sequence = m_sequence++;
        if (!useRaw) {
            int error = 0;
            p.pingSocket = openPingSocket(error);
            if (p.pingSocket) {
                m_lastKind = SocketKind::Ping;
                continue;
            }
            if (m_choice == SocketChoice::Auto && refusedToUser(error)) {
                useRaw = true;
            } else {
                failed(error);
                continue;
            }
        }
        if (!rawSocketReady())
            continue;
        p.raw = anyRaw = true;
        p.expected.identifier = m_rawIdentifier;
        m_lastKind = SocketKind::Raw;
    }

    if (anyRaw) {
        // Only replies and errors about this batch's requests are queued from now on.
        if (attachFilter(firstSequence, uint16_t(m_sequence - firstSequence))) {
            discardQueued();
        } else {
            m_trouble = {ProbeTrouble::Kind::SocketFailed, errno};
            for (Probe &p : probes)
                p.raw = false;
        }
    }

    QElapsedTimer clock;
    clock.start();
    for (qsizetype k = 0; k < requests.size(); ++k) {
        Probe &p = probes[size_t(k)];
        const int ttl = effectiveTtl(requests[k].ttl);
        if (p.pingSocket)
            p.sent = sendPing(p, ttl);
        else if (p.raw)
            p.sent = sendRaw(p, ttl);
    }

    std::vector<pollfd> fds;
    std::vector<Probe *> owners; // nullptr: the raw socket
    for (;;) {
        fds.clear();
        owners.clear();
        bool rawWaiting = false;
        for (Probe &p : probes) {
            if (!p.sent || p.done)
                continue;
            if (p.raw) {
                rawWaiting = true;
                continue;
            }
            fds.push_back({p.pingSocket.get(), POLLIN, 0});
            owners.push_back(&p);
        }
        if (rawWaiting) {
            fds.push_back({m_raw.get(), POLLIN, 0});
            owners.push_back(nullptr);
        }
        const qint64 left = kProbeTimeoutMs - clock.elapsed();
        if (fds.empty() || left <= 0)
            break;
        if (poll(fds.data(), fds.size(), int(left)) < 0 && errno != EINTR)
            break;
        for (size_t j = 0; j < fds.size(); ++j) {
            Probe *p = owners[j];
            if (!p) {
                if (fds[j].revents) // a pending error, too, is taken by reading
                    readRaw(probes, clock);
                continue;
            }
            if (fds[j].revents & POLLERR)
                readPingErrors(p->pingSocket.get(), p->expected, p->done, clock);
            if (!p->done && (fds[j].revents & POLLIN))
                readPingReplies(p->pingSocket.get(), p->expected, p->done, p->answered, clock);
        }
    }

    QVector<bool> verdicts(requests.size(), false);
    for (qsizetype k = 0; k < requests.size(); ++k)
        verdicts[k] = probes[size_t(k)].answered;
    return verdicts;
}

int effectiveTtl(int ttl)
{
    return (ttl >= 1 && ttl <= 255) ? ttl : 128;
}

} // namespace quorvel
