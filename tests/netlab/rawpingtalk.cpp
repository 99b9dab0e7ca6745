// Speaks to the raw-route helper as a parent would, or as one that should not be served.
// Usage: rawpingtalk HELPER MODE ADDRESS
//   own        the program's own request to ADDRESS
//   broadcast  the own request, to 255.255.255.255
//   payload    a request to ADDRESS with other data than the program's own
//   orphan     the own request to ADDRESS, sent after the helper's parent has ended
//   late-orphan the same, the parent ending only after the helper's first word, so that the
//              helper is serving when its parent goes
//   identifier the own request with an identifier other than the helper's
//   sequence   the own request again with the sequence of the one before (answered first)
//   ttl0       the own request with TTL 0
//   ttlmix     two own requests in one batch, with TTL 64 and 1
//   flood      40 own requests, one batch each, as fast as they are answered: prints how many
//              were sent before the first refusal ("12 then refused"), or "never refused"
//   hold       starts the helper, prints its process id and keeps it until standard input ends
// Prints the verdict: answered, silent, refused, or ended (the helper went without one).
#include "probe/RawPing.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

bool readAnswer(int fd, RawPingAnswer &answer)
{
    uint8_t buf[512];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 && decodeAnswer(buf, size_t(n), answer);
}

const char *word(RawPingOutcome outcome)
{
    static const char *const words[] = {"silent", "answered", "refused"};
    return words[int(outcome)];
}

// Sends one batch and reads its answer; false when the helper went without one.
bool exchange(int fd, const std::vector<RawPingEntry> &entries, RawPingAnswer &answer)
{
    const std::vector<uint8_t> bytes = encodeBatch(entries);
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return readAnswer(fd, answer) && answer.verdicts.size() == entries.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const std::string helper = argv[1], mode = argv[2];
    in_addr address{};
    if (inet_pton(AF_INET, argv[3], &address) != 1)
        return 2;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return 2;
    pid_t pid = -1;
    int release[2] = {-1, -1}; // late-orphan: the parent ends when this pipe is written
    pid_t lateParent = -1;
    if (mode == "late-orphan") {
        if (pipe(release) != 0)
            return 2;
        lateParent = fork();
        if (lateParent == 0) {
            close(release[1]);
            if (spawnRawPingHelper(helper, pair[1]) < 0)
                _exit(1);
            char c;
            [[maybe_unused]] const ssize_t n = read(release[0], &c, 1);
            _exit(0);
        }
        close(release[0]);
    } else if (mode == "orphan") {
        // A parent that starts the helper and ends at once; this process kept the other end.
        const pid_t parent = fork();
        if (parent == 0)
            _exit(spawnRawPingHelper(helper, pair[1]) > 0 ? 0 : 1);
        waitpid(parent, nullptr, 0);
    } else if ((pid = spawnRawPingHelper(helper, pair[1])) < 0) {
        std::perror("spawn");
        return 2;
    }
    close(pair[1]);
    RawPingAnswer hello;
    // An orphan may find out at once that its parent is gone and end before its first word.
    if (mode == "orphan" && !readAnswer(pair[0], hello)) {
        std::printf("ended\n");
        return 0;
    }
    if (mode != "orphan" && (!readAnswer(pair[0], hello) || hello.status != 0)) {
        std::printf("no hello (status %d)\n", hello.status);
        return 1;
    }
    if (mode == "late-orphan") {
        // The helper has spoken to its parent; now the parent goes, and this process, which
        // kept the other end, asks.
        [[maybe_unused]] const ssize_t n = write(release[1], "x", 1);
        waitpid(lateParent, nullptr, 0);
    }
    if (mode == "hold") {
        std::printf("%d\n", int(pid));
        std::fflush(stdout);
        char c;
        while (read(STDIN_FILENO, &c, 1) > 0) {
        }
        return 0;
    }
    // The requests a parent of the program sends: the helper's identifier, its next sequence.
    RawEchoRequest request{ntohl(address.s_addr), 64, hello.identifier, hello.nextSequence};
    if (mode == "broadcast")
        request.destination = 0xFFFFFFFFu;
    RawPingEntry entry = ownEntry(request);
    if (mode == "payload")
        std::memcpy(entry.payload, "Evil data", 9);
    if (mode == "identifier")
        entry.identifier = uint16_t(hello.identifier + 1);
    if (mode == "ttl0")
        entry.ttl = 0;
    RawPingAnswer answer;
    if (mode == "sequence") {
        if (!exchange(pair[0], {entry}, answer) || answer.verdicts[0].outcome != RawPingOutcome::Answered) {
            std::printf("first not answered\n");
            return 1;
        }
    }
    if (mode == "ttlmix") {
        RawPingEntry second = entry;
        second.sequence = uint16_t(entry.sequence + 1);
        second.ttl = 1;
        if (!exchange(pair[0], {entry, second}, answer)) {
            std::printf("ended\n");
            return 0;
        }
        std::printf("%s %s\n", word(answer.verdicts[0].outcome), word(answer.verdicts[1].outcome));
        return 0;
    }
    if (mode == "flood") {
        for (int k = 0; k < 40; ++k) {
            entry.sequence = uint16_t(hello.nextSequence + k);
            if (!exchange(pair[0], {entry}, answer)) {
                std::printf("ended\n");
                return 0;
            }
            if (answer.verdicts[0].outcome == RawPingOutcome::Refused) {
                std::printf("%d then refused%s\n", k, answer.status == EAGAIN ? "" : " (not for the rate)");
                return 0;
            }
        }
        std::printf("never refused\n");
        return 0;
    }
    if (!exchange(pair[0], {entry}, answer)) {
        std::printf("ended\n");
        return 0;
    }
    std::printf("%s\n", word(answer.verdicts[0].outcome));
    return 0;
}
