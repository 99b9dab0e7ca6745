// quorvel-rawping: the raw ICMP route of Quorvel, the only file ever given cap_net_raw.
// Started by the desktop program or the service (when ping sockets are refused) with a
// socket pair as standard input, it opens its raw socket, gives up every privilege, and
// then sends the program's own echo requests that its parent asks for, and nothing else,
// answering each batch with verdicts and round-trip times. No Qt, no plugin, no locale, no
// environment read.
#include "probe/Privilege.h"
#include "probe/RawPing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

int main(int argc, char **argv)
{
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
    RawEcho echo(std::move(raw));
    const int ready = rawError ? rawError : echo.configure();
    if (!answer({ready, {}}) || ready != 0)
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
        if (size_t(n) > sizeof buf || !decodeBatch(buf, size_t(n), entries) ||
            !acceptableBatch(entries)) {
            // Not a batch of ours: every request in it, as far as it can be counted, refused.
            reply.status = EINVAL;
            reply.verdicts.assign(entries.size(), {RawPingOutcome::Refused, -1});
            if (!answer(reply))
                return 1;
            continue;
        }
        std::vector<RawEchoRequest> sent;
        std::vector<size_t> sentIndex;
        reply.verdicts.assign(entries.size(), {RawPingOutcome::Refused, -1});
        for (size_t k = 0; k < entries.size(); ++k) {
            if (!acceptableEntry(entries[k]))
                continue;
            sent.push_back({entries[k].destination, entries[k].ttl, entries[k].identifier,
                            entries[k].sequence});
            sentIndex.push_back(k);
        }
        if (!sent.empty()) {
            int error = 0;
            const std::vector<EchoVerdict> got = echo.probe(sent, error);
            reply.status = error;
            for (size_t j = 0; j < sent.size(); ++j)
                reply.verdicts[sentIndex[j]] = {got[j].answered ? RawPingOutcome::Answered
                                                                : RawPingOutcome::Silent,
                                                got[j].rttUs};
        }
        if (!answer(reply))
            return 1;
    }
}
