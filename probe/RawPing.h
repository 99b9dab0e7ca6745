#pragma once

// The raw route through the helper program quorvel-rawping, the only file ever given
// cap_net_raw: its parent (the desktop program or the service, neither of which holds a raw
// socket) hands it batches of echo requests over a socket pair and gets verdicts back.
// Plain C++ without Qt, shared by the helper and its clients.

#include "probe/RawEcho.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel
{

inline constexpr char kRawPingHelperName[] = "quorvel-rawping";
inline constexpr uint32_t kRawPingMagic = 0x31505251; // "QRP1"
inline constexpr uint32_t kRawPingMaxBatch = 16;
inline constexpr size_t kRawPingPayloadRoom = 16;

// One request as the parent sends it (host byte order). The helper sends it only when it
// is the program's own echo request: a unicast IPv4 address, TTL 1-255, the payload
// "Echo data"; the requests of one batch share their identifier (the helper's own) and their
// TTL, and have consecutive sequences that go on from the batch before.
struct RawPingEntry {
    uint32_t destination = 0;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    uint8_t ttl = 0;
    uint8_t payloadSize = 0;
    uint8_t payload[kRawPingPayloadRoom] = {};
};

enum class RawPingOutcome : uint32_t { Silent = 0, Answered = 1, Refused = 2 };

struct RawPingVerdict {
    RawPingOutcome outcome = RawPingOutcome::Silent;
    int64_t rttUs = -1;
};

// A batch of requests, and the helper's answer to it. The helper's first message, before
// any request, is an answer without verdicts whose status is 0 when it holds its raw
// socket, else the errno of opening it (EPERM: no cap_net_raw). Every answer names the
// identifier the helper chose at random when it started, the only one it sends with, and
// the sequence its next batch must begin with. Status of a batch: 0; EINVAL when the batch
// is not one of the program's (then nothing of it was sent); EAGAIN when requests were
// refused for the rate limit.
struct RawPingAnswer {
    int32_t status = 0;
    std::vector<RawPingVerdict> verdicts;
    uint16_t identifier = 0;
    uint16_t nextSequence = 0;
};

std::vector<uint8_t> encodeBatch(const std::vector<RawPingEntry> &entries);
bool decodeBatch(const uint8_t *data, size_t size, std::vector<RawPingEntry> &entries);
std::vector<uint8_t> encodeAnswer(const RawPingAnswer &answer);
bool decodeAnswer(const uint8_t *data, size_t size, RawPingAnswer &answer);

// The entry for one of the program's own requests.
RawPingEntry ownEntry(const RawEchoRequest &request);
// Whether the helper may send this entry (unicast, TTL, payload), and the batch as a whole
// (one identifier, one TTL, consecutive sequences).
bool acceptableEntry(const RawPingEntry &entry);
bool acceptableBatch(const std::vector<RawPingEntry> &entries);

// What the helper lets anyone who holds its socket pair do, whoever started it: the
// program's own echo requests, with the identifier the helper chose and sequences that never
// repeat, at most kBurst at once and kPerSecond on average: twice what six points need at an
// interval of one second, the shortest a settings file can hold.
class RawPingGate
{
public:
    static constexpr int kBurst = 12;
    static constexpr int kPerSecond = 12;
    RawPingGate(uint16_t identifier, uint16_t firstSequence, int64_t nowUs);

    uint16_t identifier() const { return m_identifier; }
    uint16_t nextSequence() const { return m_next; }
    // Which entries of a batch may be sent at monotonic time nowUs; the rest are refused.
    // status: 0, EINVAL (not a batch of the program's: none is sent), or EAGAIN (some were
    // refused for the rate).
    std::vector<bool> admit(const std::vector<RawPingEntry> &entries, int64_t nowUs, int &status);

private:
    uint16_t m_identifier;
    uint16_t m_next;
    int64_t m_tokensUs; // the allowance, in microseconds of refill: kBurst tokens at most
    int64_t m_lastUs;
};

// The helper: beside the running program when there is one (a build tree, the installed
// libexec folder), else where it is installed.
std::string rawPingHelperPath();

// The client: starts the helper on the first batch that needs it and keeps it for the
// next ones. A helper that does not answer a batch in time (stopped by its user, ended) is
// ended and replaced at once, and the batch asked again of the new one, so that its silence
// is never taken for the points'.
class RawPingClient : public EchoRoute
{
public:
    explicit RawPingClient(std::string helperPath = rawPingHelperPath());
    ~RawPingClient() override;
    RawPingClient(const RawPingClient &) = delete;
    RawPingClient &operator=(const RawPingClient &) = delete;

    // The requests go with the helper's identifier and sequences (those of the requests are
    // not used). error: the errno when nothing could be sent: the helper could not be
    // started (ENOENT ...), holds no raw socket (EPERM: no cap_net_raw), did not answer
    // even when replaced (EIO), or refused the batch (EINVAL, EAGAIN).
    std::vector<EchoVerdict> probe(const std::vector<RawEchoRequest> &requests,
                                   int &error) override;
    // Whether the last error came from starting the helper (ICMP refused to this user) rather
    // than from a helper that ran.
    bool refusedAtStart() const { return m_refusedAtStart; }
    uint16_t identifier() const { return m_current.identifier; }
    const std::string &helperPath() const { return m_path; }
    pid_t helperPid() const { return m_current.pid; }
    pid_t sparePid() const { return m_spare.pid; }
    // Starts the helper now rather than with the first batch, and a spare beside it: for a
    // process that holds cap_net_raw only until it gives every capability up, and hands it
    // to the helpers on the way (an ambient capability). No helper started after that could
    // hold a raw socket, so the spare is what replaces one that stops answering. 0, or the
    // errno as probe() gives it.
    int startNow();

private:
    struct Helper {
        UniqueFd socket;
        pid_t pid = -1;
        uint16_t identifier = 0;
        uint16_t nextSequence = 0;
    };
    int start();
    int launch(Helper &h);
    static void end(Helper &h, bool hung);

    std::string m_path;
    Helper m_current, m_spare;
    bool m_refusedAtStart = false;
};

// Starts the helper at path with `socket` as its standard input, this process's id as its
// argument, an empty environment and no signal blocked; the pid, or -1 with errno set.
pid_t spawnRawPingHelper(const std::string &path, int socket);

} // namespace quorvel
