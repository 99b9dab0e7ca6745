/*
 * Sends one ICMP echo request per usable address and reports, in the order of the requests, which
 * were answered. probeAll() opens, configures and sends on one socket per address, then polls the
 * sockets together against a single deadline, so waiting for many targets takes no longer than for
 * one. openSocket() chooses between a ping socket and a raw one; the two deliver different bytes,
 * so each has its own drain and parse functions. Those match messages to requests by sequence
 * number and further fields, because a socket can also receive messages that belong to other
 * probes.
 */
#include "core/IcmpProber.h"

#include "core/NumberText.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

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

// Shared by the whole process and atomic, so probes on different threads draw different numbers.
// Both counters wrap from 65535 to 0.
std::atomic<uint16_t> g_sequence{1};
std::atomic<uint16_t> g_rawIdentifier{0};

// Combines the bytes by hand in network order, which works at odd addresses and on hosts of either
// byte order: 0x12 0x34 gives 0x1234.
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
    // The low half of the first byte counts 32-bit words: 0x45 means 5 * 4 = 20 bytes, the
    // smallest header, and 0x46 means 24, with options.
    const size_t ihl = size_t(data[0] & 0x0F) * 4;
    if (ihl < 20 || ihl > size)
        return 0;
    return ihl;
}

// Does the quoted original datagram (IP header + at least 8 bytes) hold our request?
bool quotesOurRequest(const uint8_t *data, size_t size, const EchoExpectation &expected,
                      bool checkIdentifier)
{
    const size_t ihl = ipHeaderLength(data, size);
    if (ihl == 0 || size < ihl + kIcmpHeader || data[9] != IPPROTO_ICMP)
        return false;
    // Offset 16 is the destination field. The quoted datagram is the outgoing request, so the
    // probed address stands there and not in the source field, where a reply has it.
    if (read32(data + 16) != expected.destination)
        return false;
    const uint8_t *icmp = data + ihl;
    if (icmp[0] != kEchoRequest)
        return false;
    if (checkIdentifier && read16(icmp + 4) != expected.identifier)
        return false;
    return read16(icmp + 6) == expected.sequence;
}

bool isErrorType(uint8_t type)
{
    return type == kDestUnreachable || type == kTimeExceeded || type == kParameterProblem;
}

// State of one request. An empty fd means it was not sent and is not polled; done without answered
// means an ICMP error settled it, so its verdict stays false.
struct Pending {
    UniqueFd fd;
    bool raw = false;
    EchoExpectation expected;
    bool done = false;
    bool answered = false;
};

// Reads until the socket is empty or the reply is found. This relies on SOCK_NONBLOCK: on a
// blocking socket the last recvfrom() would wait past the deadline.
void drainPing(Pending &p)
{
    uint8_t buf[1500];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(p.fd.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0)
            return;
        const IcmpMatch m =
            parsePingSocketMessage(buf, size_t(n), ntohl(from.sin_addr.s_addr), p.expected);
        if (m == IcmpMatch::Reply) {
            p.done = p.answered = true;
            return;
        }
    }
}

// Empties the socket's error queue, where the kernel puts ICMP errors once IP_RECVERR is set. The
// details come as a control message, while the data part holds the request that caused the error.
void drainPingErrors(Pending &p)
{
    for (;;) {
        uint8_t data[576];
        uint8_t control[512];
        sockaddr_in from{};
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(p.fd.get(), &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            return;
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err ee;
            std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
            const IcmpMatch m = parsePingSocketError(data, size_t(n), ee.ee_origin, p.expected);
            if (m == IcmpMatch::Error)
                p.done = true; // time exceeded, unreachable: no reply will come
        }
    }
}

void drainRaw(Pending &p)
{
    uint8_t buf[1500];
    for (;;) {
        const ssize_t n = recv(p.fd.get(), buf, sizeof buf, 0);
        if (n < 0)
            return;
        const IcmpMatch m = parseRawIcmpPacket(buf, size_t(n), p.expected);
        if (m == IcmpMatch::Reply) {
            p.done = p.answered = true;
            return;
        }
        // Reading goes on after an error, so a matching reply already queued behind it still
        // counts as an answer.
        if (m == IcmpMatch::Error)
            p.done = true;
    }
}

} // namespace

// Internet checksum: the one's complement of the one's complement sum of 16-bit words. For 08 00
// 00 00 12 34 00 01 the sum is 0x1A35 and the result 0xE5CA.
uint16_t icmpChecksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += read16(data + i);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size & 1)
        sum += uint32_t(data[size - 1]) << 8;
    // Carries above 16 bits are added back in until none is left: 0x1FFFE becomes 0xFFFE + 1 =
    // 0xFFFF.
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
    // The checksum covers its own field, which must be zero while the sum is taken; the result is
    // filled in afterwards.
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

// A raw socket delivers the IP header too and sees ICMP traffic meant for other programs, so a
// reply must match in source address, identifier and sequence.
IcmpMatch parseRawIcmpPacket(const uint8_t *data, size_t size, const EchoExpectation &expected)
{
    const size_t ihl = ipHeaderLength(data, size);
    if (ihl == 0 || data[9] != IPPROTO_ICMP || size < ihl + kIcmpHeader)
        return IcmpMatch::None;
    const uint8_t *icmp = data + ihl;
    const size_t icmpSize = size - ihl;
    if (icmp[0] == kEchoReply && icmp[1] == 0) {
        if (read32(data + 12) == expected.destination && read16(icmp + 4) == expected.identifier &&
            read16(icmp + 6) == expected.sequence)
            return IcmpMatch::Reply;
        return IcmpMatch::None;
    }
    // The sender of an error is not compared, since a router on the way may have sent it; what
    // counts is the request quoted behind the error's own 8-byte header.
    if (isErrorType(icmp[0]) &&
        quotesOurRequest(icmp + kIcmpHeader, icmpSize - kIcmpHeader, expected, true))
        return IcmpMatch::Error;
    return IcmpMatch::None;
}

// A ping socket delivers the message without its IP header, so the source address comes from
// recvfrom(). The identifier is not compared because the kernel already uses it to choose the
// receiving socket.
IcmpMatch parsePingSocketMessage(const uint8_t *data, size_t size, uint32_t source,
                                 const EchoExpectation &expected)
{
    if (size < kIcmpHeader)
        return IcmpMatch::None;
    if (data[0] == kEchoReply && data[1] == 0 && source == expected.destination &&
        read16(data + 6) == expected.sequence)
        return IcmpMatch::Reply;
    return IcmpMatch::None;
}

IcmpMatch parsePingSocketError(const uint8_t *quoted, size_t size, uint8_t origin,
                               const EchoExpectation &expected)
{
    // The error queue hands back our own request (ICMP header first).
    if (origin != SO_EE_ORIGIN_ICMP && origin != SO_EE_ORIGIN_LOCAL)
        return IcmpMatch::None;
    // The quoted bytes start at the ICMP header, so there is no destination address to compare and
    // the sequence number has to identify the request.
    if (size < kIcmpHeader || quoted[0] != kEchoRequest || read16(quoted + 6) != expected.sequence)
        return IcmpMatch::None;
    return IcmpMatch::Error;
}

int effectiveTtl(int ttl)
{
    return (ttl >= 1 && ttl <= 255) ? ttl : 128;
}

namespace
{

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

} // namespace

// Overwrites any earlier trouble, so after a pass m_trouble describes the last socket that could
// not be opened, even if others were opened.
void IcmpProber::failed(int error)
{
    m_trouble = {refusedToUser(error) ? ProbeTrouble::Kind::NotPermitted
                                      : ProbeTrouble::Kind::SocketFailed,
                 error};
}

UniqueFd IcmpProber::openSocket(SocketKind &kind)
{
    if (m_choice != SocketChoice::RawOnly) {
        UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
        if (fd) {
            kind = SocketKind::Ping;
            return fd;
        }
        const int error = errno;
        // Only a refusal leads on to the raw socket. A shortage such as EMFILE is reported as it
        // is, since it would hit a raw socket as well.
        if (!refusedToUser(error) || m_choice == SocketChoice::PingOnly) {
            failed(error);
            return {};
        }
    }
    UniqueFd fd(socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!fd) {
        failed(errno);
        return {};
    }
    kind = SocketKind::Raw;
    return fd;
}

QVector<bool> IcmpProber::probeAll(const QVector<ProbeRequest> &requests)
{
    QVector<bool> verdicts(requests.size(), false);
    std::vector<Pending> pending(size_t(requests.size()));
    // Started before the first socket is opened, so the time spent on sending counts against the
    // deadline too.
    QElapsedTimer clock;
    clock.start();
    m_trouble = {};
    m_lastKind = SocketKind::None;

    for (qsizetype k = 0; k < requests.size(); ++k) {
        const auto address = readDottedAddress(requests[k].address);
        if (!address)
            continue; // not an address: nothing is sent
        Pending &p = pending[size_t(k)];
        SocketKind kind = SocketKind::None;
        p.fd = openSocket(kind);
        if (!p.fd)
            continue;
        m_lastKind = kind;
        p.raw = kind == SocketKind::Raw;
        // A request that cannot carry its own time-to-live is not sent: verdict 0.
        const int ttl = effectiveTtl(requests[k].ttl);
        bool ready = setOption(p.fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        if (p.raw) {
            icmp_filter filter{};
            // A set bit blocks that ICMP type. Inverting the mask lets types 0, 3, 11 and 12
            // through and keeps out echo requests, which a raw socket would otherwise see when
            // this host is pinged.
            filter.data = ~((1U << kEchoReply) | (1U << kDestUnreachable) | (1U << kTimeExceeded) |
                            (1U << kParameterProblem));
            ready = ready && setOption(p.fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
            // Only the low 16 bits are kept: process 4660 (0x1234) starts at 0x2340 and process
            // 4661 at 0x2350, so neighbouring processes begin 16 apart.
            p.expected.identifier = uint16_t((getpid() << 4) + g_rawIdentifier.fetch_add(1));
        } else {
            const int on = 1;
            // Without IP_RECVERR an unreachable target would not show up in the error queue, and
            // its request would wait for the whole timeout.
            ready = ready && setOption(p.fd.get(), SOL_IP, IP_RECVERR, &on, sizeof on);
        }
        if (!ready) {
            p.fd.reset();
            continue;
        }
        p.expected.destination = *address;
        p.expected.sequence = g_sequence.fetch_add(1);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(*address);
        uint8_t packet[64];
        const size_t len =
            buildEchoRequest(packet, sizeof packet, p.expected.identifier, p.expected.sequence);
        if (sendto(p.fd.get(), packet, len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
            // EACCES for a broadcast address, EPERM from a local filter, ENETUNREACH ...
            p.fd.reset();
            continue;
        }
        // On a ping socket the kernel replaces the identifier in the packet with its own, which it
        // exposes as the local port; it is assigned by the time of the send, hence the query
        // afterwards.
        if (!p.raw) {
            sockaddr_in self{};
            socklen_t selfLen = sizeof self;
            if (getsockname(p.fd.get(), reinterpret_cast<sockaddr *>(&self), &selfLen) == 0)
                p.expected.identifier = ntohs(self.sin_port);
        }
    }

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Pending *> owners;
        // The list is rebuilt each round so that settled requests drop out. fds and owners share
        // their indexes, and the pointers stay valid because pending is not resized.
        for (Pending &p : pending) {
            if (p.fd && !p.done) {
                fds.push_back({p.fd.get(), POLLIN, 0});
                owners.push_back(&p);
            }
        }
        const qint64 left = kProbeTimeoutMs - clock.elapsed();
        if (fds.empty() || left <= 0)
            break;
        const int ready = poll(fds.data(), fds.size(), int(left));
        // An interrupted poll() leaves revents at the zeros set above, so the loop below does
        // nothing and the next round waits only for the time left.
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t j = 0; j < fds.size(); ++j) {
            Pending &p = *owners[j];
            // Errors are read first; a matching one settles the request, and the socket is not
            // read for a reply after that.
            if (fds[j].revents & POLLERR)
                drainPingErrors(p);
            if (!p.done && (fds[j].revents & POLLIN))
                p.raw ? drainRaw(p) : drainPing(p);
        }
    }

    // Requests that were never sent, ended in an error or ran out of time all give false here.
    for (qsizetype k = 0; k < requests.size(); ++k)
        verdicts[k] = pending[size_t(k)].answered;
    return verdicts;
}

} // namespace quorvel
