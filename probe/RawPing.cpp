#include "probe/RawPing.h"

#include "core/Ttl.h"
#include "probe/IcmpPacket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUORVEL_RAWPING_INSTALLED
#define QUORVEL_RAWPING_INSTALLED "/usr/libexec/quorvel/quorvel-rawping"
#endif

namespace quorvel
{

namespace
{

constexpr size_t kHeader = 8;
constexpr size_t kEntrySize = 26;
constexpr size_t kAnswerHeader = 16;
constexpr size_t kVerdictSize = 12;
// The helper answers a batch within the 200 ms of its wait; this leaves room for a loaded
// machine before it counts as hung. Its first word comes after an exec.
constexpr int kAnswerWaitMs = 1000;
constexpr int kHelloWaitMs = 3000;

template <typename T>
void put(std::vector<uint8_t> &out, T value)
{
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
T take(const uint8_t *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

bool isUnicast(uint32_t address)
{
    const uint32_t first = address >> 24;
    // 0.0.0.0/8 "this network", 224.0.0.0/4 multicast, 240.0.0.0/4 reserved with the
    // limited broadcast 255.255.255.255.
    return first != 0 && first < 224;
}

// A message from the helper within waitMs; false when none came (ended, hung, garbled).
bool readAnswer(int fd, int waitMs, RawPingAnswer &answer)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, waitMs)) < 0 && errno == EINTR) {
    }
    if (r <= 0)
        return false;
    uint8_t buf[kAnswerHeader + kVerdictSize * kRawPingMaxBatch + 1];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 && decodeAnswer(buf, size_t(n), answer);
}

} // namespace

std::vector<uint8_t> encodeBatch(const std::vector<RawPingEntry> &entries)
{
    std::vector<uint8_t> out;
    put(out, kRawPingMagic);
    put(out, uint32_t(entries.size()));
    for (const RawPingEntry &e : entries) {
        put(out, e.destination);
        put(out, e.identifier);
        put(out, e.sequence);
        put(out, e.ttl);
        put(out, e.payloadSize);
        out.insert(out.end(), e.payload, e.payload + kRawPingPayloadRoom);
    }
    return out;
}

bool decodeBatch(const uint8_t *data, size_t size, std::vector<RawPingEntry> &entries)
{
    entries.clear();
    if (size < kHeader)
        return false;
    const uint8_t *p = data;
    const uint32_t magic = take<uint32_t>(p);
    const uint32_t count = take<uint32_t>(p);
    if (magic != kRawPingMagic || count == 0 || count > kRawPingMaxBatch ||
        size != kHeader + count * kEntrySize)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        RawPingEntry e;
        e.destination = take<uint32_t>(p);
        e.identifier = take<uint16_t>(p);
        e.sequence = take<uint16_t>(p);
        e.ttl = take<uint8_t>(p);
        e.payloadSize = take<uint8_t>(p);
        std::memcpy(e.payload, p, kRawPingPayloadRoom);
        p += kRawPingPayloadRoom;
        entries.push_back(e);
    }
    return true;
}

std::vector<uint8_t> encodeAnswer(const RawPingAnswer &answer)
{
    std::vector<uint8_t> out;
    put(out, kRawPingMagic);
    put(out, answer.status);
    put(out, answer.identifier);
    put(out, answer.nextSequence);
    put(out, uint32_t(answer.verdicts.size()));
    for (const RawPingVerdict &v : answer.verdicts) {
        put(out, uint32_t(v.outcome));
        put(out, v.rttUs);
    }
    return out;
}

bool decodeAnswer(const uint8_t *data, size_t size, RawPingAnswer &answer)
{
    answer = {};
    if (size < kAnswerHeader)
        return false;
    const uint8_t *p = data;
    const uint32_t magic = take<uint32_t>(p);
    answer.status = take<int32_t>(p);
    answer.identifier = take<uint16_t>(p);
    answer.nextSequence = take<uint16_t>(p);
    const uint32_t count = take<uint32_t>(p);
    if (magic != kRawPingMagic || count > kRawPingMaxBatch ||
        size != kAnswerHeader + count * kVerdictSize)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        RawPingVerdict v;
        const uint32_t outcome = take<uint32_t>(p);
        v.rttUs = take<int64_t>(p);
        if (outcome > uint32_t(RawPingOutcome::Refused))
            return false;
        v.outcome = RawPingOutcome(outcome);
        answer.verdicts.push_back(v);
    }
    return true;
}

RawPingEntry ownEntry(const RawEchoRequest &request)
{
    RawPingEntry e;
    e.destination = request.destination;
    e.identifier = request.identifier;
    e.sequence = request.sequence;
    e.ttl = uint8_t(effectiveTtl(request.ttl));
    e.payloadSize = uint8_t(kEchoDataSize);
    std::memcpy(e.payload, kEchoData, kEchoDataSize);
    return e;
}

bool acceptableEntry(const RawPingEntry &e)
{
    if (!isUnicast(e.destination) || e.ttl == 0 || e.payloadSize != kEchoDataSize ||
        std::memcmp(e.payload, kEchoData, kEchoDataSize) != 0)
        return false;
    // Nothing may follow the payload: the bytes after it are part of no request.
    for (size_t k = kEchoDataSize; k < kRawPingPayloadRoom; ++k)
        if (e.payload[k] != 0)
            return false;
    return true;
}

bool acceptableBatch(const std::vector<RawPingEntry> &entries)
{
    for (size_t k = 1; k < entries.size(); ++k)
        if (entries[k].identifier != entries[0].identifier || entries[k].ttl != entries[0].ttl ||
            entries[k].sequence != uint16_t(entries[0].sequence + k))
            return false;
    return !entries.empty();
}

RawPingGate::RawPingGate(uint16_t identifier, uint16_t firstSequence, int64_t nowUs)
    : m_identifier(identifier), m_next(firstSequence), m_tokensUs(int64_t(kBurst) * 1'000'000),
      m_lastUs(nowUs)
{
}

std::vector<bool> RawPingGate::admit(const std::vector<RawPingEntry> &entries, int64_t nowUs,
                                     int &status)
{
    status = 0;
    std::vector<bool> sent(entries.size(), false);
    // One of the program's batches: the helper's identifier, the sequences it expects next
    // (so no request repeats one in flight or lately answered), one TTL.
    if (!acceptableBatch(entries) || entries.front().identifier != m_identifier ||
        entries.front().sequence != m_next) {
        status = EINVAL;
        return sent;
    }
    m_next = uint16_t(m_next + entries.size());
    // The allowance grows by kPerSecond tokens a second up to kBurst; a clock that went
    // back gives nothing.
    const int64_t elapsed = nowUs > m_lastUs ? nowUs - m_lastUs : 0;
    m_lastUs = std::max(m_lastUs, nowUs);
    m_tokensUs = std::min<int64_t>(int64_t(kBurst) * 1'000'000, m_tokensUs + elapsed * kPerSecond);
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!acceptableEntry(entries[k]))
            continue;
        if (m_tokensUs < 1'000'000) {
            status = EAGAIN;
            continue;
        }
        m_tokensUs -= 1'000'000;
        sent[k] = true;
    }
    return sent;
}

std::string rawPingHelperPath()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + kRawPingHelperName;
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return QUORVEL_RAWPING_INSTALLED;
}

pid_t spawnRawPingHelper(const std::string &path, int socket)
{
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&files, socket, STDIN_FILENO);
    // The helper starts with no signal blocked or ignored, whatever the thread starting it
    // had; SIGPIPE kills it when its parent is gone.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The helper serves only while the process that starts it lives: it is told which one
    // that is, and checks it is its parent.
    std::string parent = std::to_string(getpid());
    char *const argv[] = {const_cast<char *>(path.c_str()), parent.data(), nullptr};
    char *const envp[] = {nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &files, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

RawPingClient::RawPingClient(std::string helperPath) : m_path(std::move(helperPath)) {}

RawPingClient::~RawPingClient()
{
    end(m_current, false);
    end(m_spare, false);
}

int RawPingClient::startNow()
{
    if (!m_current.socket)
        if (const int error = start(); error != 0)
            return error;
    // Without a spare the route still works, as long as its helper does.
    if (!m_spare.socket)
        launch(m_spare);
    return 0;
}

int RawPingClient::start()
{
    if (m_spare.socket) {
        m_current = std::move(m_spare);
        m_spare = Helper{};
        return 0;
    }
    return launch(m_current);
}

int RawPingClient::launch(Helper &h)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return errno;
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    h.pid = spawnRawPingHelper(m_path, theirs.get());
    if (h.pid < 0)
        return errno;
    theirs.reset();
    h.socket = std::move(ours);
    RawPingAnswer hello;
    if (!readAnswer(h.socket.get(), kHelloWaitMs, hello) || !hello.verdicts.empty()) {
        end(h, true);
        return EIO;
    }
    if (hello.status != 0) {
        end(h, false);
        return hello.status;
    }
    h.identifier = hello.identifier;
    h.nextSequence = hello.nextSequence;
    return 0;
}

void RawPingClient::end(Helper &h, bool hung)
{
    // Without its socket the helper ends at once; one that hangs (or was stopped, which no
    // closed socket wakes) is ended.
    h.socket.reset();
    const pid_t pid = std::exchange(h.pid, -1);
    if (pid <= 0)
        return;
    for (int k = 0; !hung && k < 100; ++k) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::vector<EchoVerdict> RawPingClient::probe(const std::vector<RawEchoRequest> &requests,
                                              int &error)
{
    error = 0;
    m_refusedAtStart = false;
    std::vector<EchoVerdict> verdicts(requests.size());
    // Batches larger than the helper takes go in parts (the program sends at most six).
    for (size_t first = 0; first < requests.size(); first += kRawPingMaxBatch) {
        const size_t count = std::min<size_t>(kRawPingMaxBatch, requests.size() - first);
        RawPingAnswer answer;
        bool answered = false;
        // Asked of the helper in use and, when it does not answer, of the one that replaces it.
        for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
            if (!m_current.socket && (error = start()) != 0) {
                m_refusedAtStart = error != EIO;
                return verdicts;
            }
            std::vector<RawPingEntry> part;
            for (size_t k = 0; k < count; ++k) {
                RawPingEntry e = ownEntry(requests[first + k]);
                e.identifier = m_current.identifier;
                e.sequence = uint16_t(m_current.nextSequence + k);
                part.push_back(e);
            }
            const std::vector<uint8_t> bytes = encodeBatch(part);
            answered = send(m_current.socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           ssize_t(bytes.size()) &&
                       readAnswer(m_current.socket.get(), kAnswerWaitMs, answer) &&
                       answer.verdicts.size() == count;
            if (!answered)
                end(m_current, true);
        }
        if (!answered) {
            error = EIO;
            return verdicts;
        }
        m_current.nextSequence = answer.nextSequence;
        if (answer.status != 0)
            error = answer.status;
        for (size_t k = 0; k < count; ++k) {
            const RawPingVerdict &v = answer.verdicts[k];
            if (v.outcome == RawPingOutcome::Answered)
                verdicts[first + k] = {true, v.rttUs};
        }
    }
    return verdicts;
}

} // namespace quorvel
