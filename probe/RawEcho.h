#pragma once

// Plain C++ without Qt: the raw-route helper links this and nothing of Qt.

#include "core/Ttl.h"
#include "core/UniqueFd.h"

#include <cstdint>
#include <ctime>
#include <vector>

namespace quorvel
{

// One echo request on the raw route: where, with which time-to-live, identifier and
// sequence (host byte order). The payload is always the program's own ("Echo data").
struct RawEchoRequest {
    uint32_t destination = 0;
    int ttl = kDefaultTtl;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
};

// What came back for one request. rttUs: microseconds from sending to the reply's arrival
// (the kernel's receive time where the socket gives it), -1 when not answered.
struct EchoVerdict {
    bool answered = false;
    int64_t rttUs = -1;
};

// May this process open ping sockets (net.ipv4.ping_group_range)?
bool pingSocketAllowed();

// A raw ICMP socket (root or CAP_NET_RAW); invalid with errno set when it cannot be opened.
UniqueFd openRawIcmpSocket();

// Switches on the kernel's receive time stamps (SO_TIMESTAMPNS) for a socket; without them
// the time of reading is taken instead.
void askForReceiveTimes(int fd);

// When a request left: both clocks, so that a kernel time stamp (wall clock) can be used,
// and the monotonic clock when it cannot (none given, or the wall clock jumped).
struct SendTime {
    timespec wall{};
    timespec mono{};
    static SendTime now();
    // rtt for a reply the kernel stamped at `stamp` (nullptr: none) and read now.
    int64_t rttUs(const timespec *stamp) const;
    // The same, read when the monotonic clock said monoNow.
    int64_t rttUs(const timespec *stamp, const timespec &monoNow) const;
};

// The kernel's receive time stamp of a message read with recvmsg, if any.
const timespec *receiveTime(const void *msghdrPointer, timespec &out);

// A way to send a batch of the program's own echo requests on the raw route and learn what
// came back: the raw socket itself (RawEcho) or the helper that holds it (RawPingClient).
class EchoRoute
{
public:
    virtual ~EchoRoute() = default;
    // One verdict per request, in order. error: the errno when the route could send nothing.
    virtual std::vector<EchoVerdict> probe(const std::vector<RawEchoRequest> &requests,
                                           int &error) = 0;
};

// A raw ICMP socket (opened while the right to it was held), with the checks it needs: the
// kernel's ICMP type filter and a socket filter that queues only replies and errors about
// the requests of the batch in flight, checksums and echoed data checked, a 200 ms limit for
// the whole batch. Never with SO_BROADCAST.
class RawEcho : public EchoRoute
{
public:
    explicit RawEcho(UniqueFd socket);

    bool valid() const { return m_socket.valid(); }
    // Type filter, fragments allowed, time stamps; 0 or the errno of the step that failed.
    int configure();
    // Sends every request (one identifier for the batch, rising sequences no more than 16
    // apart from the first to the last) and waits for the answers at most 200 ms in all. error: the errno when the
    // socket could not be prepared for the batch (then nothing is sent).
    std::vector<EchoVerdict> probe(const std::vector<RawEchoRequest> &requests,
                                   int &error) override;
    // Lets nothing be queued until the next batch.
    void closeFilter();

private:
    bool attachFilter(uint16_t identifier, uint16_t firstSequence, uint16_t count);
    void discardQueued();

    UniqueFd m_socket;
    bool m_configured = false;
};

} // namespace quorvel
