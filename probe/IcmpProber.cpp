#include "probe/IcmpProber.h"

#include "core/NumberText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

constexpr size_t kPacketRoom = 576;
constexpr int64_t kLimitUs = int64_t(kProbeTimeoutMs) * 1000;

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

} // namespace

struct IcmpProber::Probe {
    EchoExpectation expected;
    UniqueFd pingSocket; // on the ping path a socket of its own
    bool raw = false;    // sent on the raw route
    bool sent = false;
    bool done = false;
    EchoVerdict verdict;
    SendTime sentAt;
};

namespace
{

// Replies queued on a ping socket; one that came later than the limit after its request
// is no answer.
void readPingReplies(int fd, EchoExpectation expected, const SendTime &sentAt, bool &done,
                     EchoVerdict &verdict)
{
    uint8_t buf[kPacketRoom];
    uint8_t control[CMSG_SPACE(sizeof(timespec)) + 64];
    while (!done) {
        sockaddr_in from{};
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n < 0)
            return;
        if (parsePingSocketMessage(buf, size_t(n), ntohl(from.sin_addr.s_addr), expected) !=
            IcmpMatch::Reply)
            continue;
        timespec stamp{};
        const int64_t rtt = sentAt.rttUs(receiveTime(&msg, stamp));
        done = true;
        if (rtt <= kLimitUs)
            verdict = {true, rtt};
    }
}

void readPingErrors(int fd, EchoExpectation expected, bool &done)
{
    while (!done) {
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

IcmpProber::IcmpProber(SocketChoice choice, std::string helperPath)
    : m_choice(choice), m_helperPath(std::move(helperPath)), m_rawIdentifier(randomWord()),
      m_sequence(randomWord()), m_interrupted(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void IcmpProber::interrupt()
{
    if (!m_interrupted)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_interrupted.get(), &one, sizeof one);
}

IcmpProber::~IcmpProber() = default;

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

// The raw socket, opened if need be and set up (type filter, fragments, time stamps).
bool IcmpProber::rawSocketReady()
{
    if (!m_raw.valid()) {
        UniqueFd fd = openRawIcmpSocket();
        if (!fd) {
            failed(errno);
            return false;
        }
        m_raw = RawEcho(std::move(fd));
    }
    if (const int error = m_raw.configure(); error != 0) {
        m_trouble = {ProbeTrouble::Kind::SocketFailed, error};
        return false;
    }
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
    askForReceiveTimes(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(probe.expected.destination);
    uint8_t packet[64];
    // The kernel puts the socket's own identifier and checksum in.
    const size_t len = buildEchoRequest(packet, sizeof packet, 0, probe.expected.sequence);
    probe.sentAt = SendTime::now();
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

QVector<ProbeVerdict> IcmpProber::probeAll(const QVector<ProbeRequest> &requests)
{
    m_trouble = {};
    m_lastKind = SocketKind::None;
    std::vector<Probe> probes(size_t(requests.size()));

    // Every request gets its socket and sequence before anything is sent.
    bool useRaw = m_choice == SocketChoice::RawOnly;
    int pingError = 0; // why ping sockets were refused, when the helper is asked instead
    for (qsizetype k = 0; k < requests.size(); ++k) {
        const auto address = readDottedAddress(requests[k].address);
        if (!address)
            continue; // not an address: nothing is sent
        Probe &p = probes[size_t(k)];
        p.expected.destination = *address;
        if (!useRaw) {
            int error = 0;
            p.pingSocket = openPingSocket(error);
            if (p.pingSocket) {
                p.expected.sequence = m_sequence++;
                m_lastKind = SocketKind::Ping;
                continue;
            }
            if (m_choice == SocketChoice::Auto && refusedToUser(error)) {
                useRaw = true;
                pingError = error;
            } else {
                failed(error);
                continue;
            }
        }
        if (m_choice == SocketChoice::RawOnly && !rawSocketReady())
            continue;
        p.raw = true;
        m_lastKind = m_choice == SocketChoice::RawOnly ? SocketKind::Raw : SocketKind::Helper;
    }

    QElapsedTimer clock;
    clock.start();
    for (qsizetype k = 0; k < requests.size(); ++k) {
        Probe &p = probes[size_t(k)];
        if (p.pingSocket)
            p.sent = sendPing(p, effectiveTtl(requests[k].ttl));
    }

    // The raw route's requests go as one batch, with one identifier and consecutive
    // sequences, while the ping sockets queue their replies (each with its arrival time).
    std::vector<RawEchoRequest> rawBatch;
    std::vector<Probe *> rawOwners;
    for (qsizetype k = 0; k < requests.size(); ++k) {
        Probe &p = probes[size_t(k)];
        if (!p.raw)
            continue;
        rawBatch.push_back(
            {p.expected.destination, effectiveTtl(requests[k].ttl), m_rawIdentifier, m_sequence++});
        rawOwners.push_back(&p);
    }
    if (!rawBatch.empty()) {
        int error = 0;
        std::vector<EchoVerdict> rawVerdicts;
        if (m_choice == SocketChoice::RawOnly) {
            rawVerdicts = m_raw.probe(rawBatch, error);
            if (error != 0)
                m_trouble = {ProbeTrouble::Kind::SocketFailed, error};
        } else {
            if (!m_helper)
                m_helper = std::make_unique<RawPingClient>(m_helperPath);
            rawVerdicts = m_helper->probe(rawBatch, error);
            // A helper that is missing or holds no raw socket leaves ICMP refused to this
            // user, as the ping sockets were; one that stopped answering or refused the
            // batch is a failure of this batch.
            if (error != 0 && m_helper->refusedAtStart())
                m_trouble = {ProbeTrouble::Kind::NotPermitted, pingError};
            else if (error != 0)
                m_trouble = {ProbeTrouble::Kind::SocketFailed, error};
            if (error != 0)
                m_trouble.helperPath = QString::fromStdString(m_helperPath);
            if (error != 0 && m_lastKind == SocketKind::Helper)
                m_lastKind = SocketKind::None;
        }
        for (size_t j = 0; j < rawOwners.size(); ++j) {
            rawOwners[j]->verdict = rawVerdicts[j];
            rawOwners[j]->done = true;
        }
    }

    std::vector<pollfd> fds;
    std::vector<Probe *> owners;
    for (bool last = false; !last;) {
        fds.clear();
        owners.clear();
        for (Probe &p : probes) {
            if (p.sent && !p.done) {
                fds.push_back({p.pingSocket.get(), POLLIN, 0});
                owners.push_back(&p);
            }
        }
        if (fds.empty())
            break;
        if (m_interrupted)
            fds.push_back({m_interrupted.get(), POLLIN, 0}); // last: it has no owner
        // After the limit, one more look at what is queued: a reply that came in time but
        // was not yet read (while the raw batch ran) still counts.
        qint64 left = kProbeTimeoutMs - clock.elapsed();
        if (left <= 0) {
            left = 0;
            last = true;
        }
        if (poll(fds.data(), fds.size(), int(left)) < 0 && errno != EINTR)
            break;
        if (m_interrupted && (fds.back().revents & POLLIN))
            break; // the run ends: nobody reads these verdicts
        fds.resize(owners.size());
        for (size_t j = 0; j < fds.size(); ++j) {
            Probe *p = owners[j];
            if (fds[j].revents & POLLERR)
                readPingErrors(p->pingSocket.get(), p->expected, p->done);
            if (!p->done && (fds[j].revents & POLLIN))
                readPingReplies(p->pingSocket.get(), p->expected, p->sentAt, p->done, p->verdict);
        }
    }

    QVector<ProbeVerdict> verdicts(requests.size());
    for (qsizetype k = 0; k < requests.size(); ++k) {
        const EchoVerdict &v = probes[size_t(k)].verdict;
        verdicts[k] = {v.answered, v.rttUs};
    }
    return verdicts;
}

} // namespace quorvel
