// quorvel-rawping: the raw ICMP route of Quorvel, the only file ever given cap_net_raw.
// Started by the desktop program or the service (when ping sockets are refused) with a
// socket pair as standard input, it opens its raw socket, gives up every privilege, and
// then sends the program's own echo requests that its parent asks for, and nothing else,
// answering each batch with verdicts and round-trip times. Anyone can start it with a socket
// pair of their own, so what it sends is limited whoever asks (RawPingGate: its own random
// identifier, sequences that never repeat, one TTL a batch, a rate fit for six points), and
// it is never dumpable, so that nobody, the user who started it included, can take its raw
// socket. No Qt, no plugin, no locale, no environment read.
#include "probe/Privilege.h"
#include "probe/RawPing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

bool answer(const RawPingAnswer &a)
{
    const std::vector<uint8_t> bytes = encodeAnswer(a);
    return send(STDIN_FILENO, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

void say(const char *text)
{
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, std::strlen(text));
}

} // namespace

namespace
{

int64_t monoNowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

uint16_t randomWord()
{
    uint16_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value)
        return value;
    // No entropy yet (very early boot): the process id mixed with the clock.
    const uint32_t mixed = uint32_t(getpid()) * 2654435761u ^ uint32_t(monoNowUs());
    return uint16_t(mixed ^ (mixed >> 16));
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything is opened: no core file, no ptrace, no pidfd_getfd and no /proc/PID/fd
    // for anyone without CAP_SYS_PTRACE, the user who started it included. A file capability
    // makes the kernel do so by itself; an inherited (ambient) one does not.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        say("quorvel-rawping: cannot make itself undumpable.\n");
        return 1;
    }
    // Only a socket pair of the program's own kind is a parent to serve.
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET) {
        say("quorvel-rawping: Quorvel starts this helper itself; it is not run by hand.\n");
        return 2;
    }
    // Nothing the parent had open comes along.
    close_range(3, ~0U, 0);
    // The parent names itself; a parent already gone (the helper was handed on) is none.
    const pid_t parent = getppid();
    if (argc != 2 || std::to_string(parent) != argv[1]) {
        say("quorvel-rawping: the program that started it has ended.\n");
        return 1;
    }

    UniqueFd raw = openRawIcmpSocket();
    const int rawError = raw ? 0 : errno;
    std::string reason;
    if (!dropPrivileges(reason)) {
        say(("quorvel-rawping: cannot give up its privileges: " + reason + "\n").c_str());
        return 1;
    }
    // Giving up credentials may set the flag again from fs.suid_dumpable; it stays off.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        say("quorvel-rawping: cannot make itself undumpable.\n");
        return 1;
    }
    RawEcho echo(std::move(raw));
    const int ready = rawError ? rawError : echo.configure();
    RawPingGate gate(randomWord(), randomWord(), monoNowUs());
    if (!answer({ready, {}, gate.identifier(), gate.nextSequence()}) || ready != 0)
        return ready ? 1 : 0;

    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = recv(STDIN_FILENO, buf, sizeof buf, MSG_TRUNC);
        if (n == 0)
            return 0; // the parent closed its end
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // A request that comes after the parent is gone (from whoever kept its end) is
        // never served.
        if (getppid() != parent) {
            say("quorvel-rawping: the program that started it has ended; request refused.\n");
            return 1;
        }
        std::vector<RawPingEntry> entries;
        RawPingAnswer reply;
        if (size_t(n) > sizeof buf || !decodeBatch(buf, size_t(n), entries))
            entries.clear(); // not a batch at all: nothing of it can be counted
        int status = EINVAL;
        const std::vector<bool> admitted =
            entries.empty() ? std::vector<bool>() : gate.admit(entries, monoNowUs(), status);
        reply.status = status;
        reply.verdicts.assign(entries.size(), {RawPingOutcome::Refused, -1});
        std::vector<RawEchoRequest> sent;
        std::vector<size_t> sentIndex;
        for (size_t k = 0; k < admitted.size(); ++k) {
            if (!admitted[k])
                continue;
            sent.push_back({entries[k].destination, entries[k].ttl, entries[k].identifier,
                            entries[k].sequence});
            sentIndex.push_back(k);
        }
        if (!sent.empty()) {
            int error = 0;
            const std::vector<EchoVerdict> got = echo.probe(sent, error);
            if (error != 0)
                reply.status = error;
            for (size_t j = 0; j < sent.size(); ++j)
                reply.verdicts[sentIndex[j]] = {got[j].answered ? RawPingOutcome::Answered
                                                                : RawPingOutcome::Silent,
                                                got[j].rttUs};
        }
        reply.identifier = gate.identifier();
        reply.nextSequence = gate.nextSequence();
        if (!answer(reply))
            return 1;
    }
}
