#pragma once

#include "core/Ttl.h"

#include <QString>
#include <QVector>

namespace quorvel
{

struct ProbeRequest {
    QString address; // address text as held in the point table
    int ttl = kDefaultTtl; // time-to-live, as effectiveTtl() puts it on the wire
};

// Why a batch could send no ICMP at all. NotPermitted: the system refuses ICMP sockets to
// this user, who is told how to allow them. SocketFailed: any other failure to open a
// socket (too many open files, no memory ...), told as what it is.
struct ProbeTrouble {
    enum class Kind { None, NotPermitted, SocketFailed };
    ProbeTrouble() = default;
    ProbeTrouble(Kind k, int e, QString helper = {}) : kind(k), error(e), helperPath(std::move(helper)) {}
    Kind kind = Kind::None;
    int error = 0; // errno of the socket that could not be opened
    QString helperPath; // the raw route's helper, to be given cap_net_raw where ping is refused
    explicit operator bool() const { return kind != Kind::None; }
};

// The way a batch's echo requests left: unprivileged ping sockets, or the helper
// quorvel-rawping that holds a raw socket. None when nothing could be sent (or nothing was
// to be sent).
enum class ProbeRoute { None, PingSocket, Helper };

// What one request got: whether the destination itself answered within the time-out, and
// then the round-trip time in microseconds (the kernel's receive time where the socket
// gives it); -1 when not answered.
struct ProbeVerdict {
    bool answered = false;
    qint64 rttUs = -1;
    friend bool operator==(const ProbeVerdict &, const ProbeVerdict &) = default;
};

// Sends one ICMP echo request per request and reports, in the same order, what came back.
// A real implementation and a test fake.
class Prober
{
public:
    virtual ~Prober() = default;
    virtual QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) = 0;
    // None while ICMP can be sent; otherwise why the last batch could open no socket.
    virtual ProbeTrouble trouble() const { return {}; }
    // The run ends: a batch out now, and any later one, stops waiting for replies at once.
    // Callable from any thread; what such a batch returns says nothing and is discarded.
    virtual void interrupt() {}
    // The route the last batch's requests went by.
    virtual ProbeRoute route() const { return ProbeRoute::PingSocket; }
};

// The message that tells the user about a trouble (Japanese); the advice for NotPermitted
// names the trouble's helper, or helperPath when it names none.
// Under no_new_privs, where the helper's file capability cannot work, only ping sockets are
// advised.
QString probeTroubleMessage(const ProbeTrouble &trouble, const QString &helperPath);
// The same for the service, whose fix is in its unit: the ambient capability it hands to
// the helper, or ping sockets.
QString serviceProbeTroubleMessage(const ProbeTrouble &trouble, const QString &helperPath);

} // namespace quorvel
