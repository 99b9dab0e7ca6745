// Speaks to the raw-route helper as a parent would, or as one that should not be served.
// Usage: rawpingtalk HELPER own|broadcast|payload|orphan ADDRESS
//   own        the program's own request to ADDRESS
//   broadcast  the own request, to 255.255.255.255
//   payload    a request to ADDRESS with other data than the program's own
//   orphan     the own request to ADDRESS, sent after the helper's parent has ended
// Prints the verdict: answered, silent, refused, or ended (the helper went without one).
#include "probe/RawPing.h"

#include <arpa/inet.h>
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
    if (mode == "orphan") {
        // A parent that starts the helper and ends at once; this process kept the other end.
        const pid_t parent = fork();
        if (parent == 0)
            _exit(spawnRawPingHelper(helper, pair[1]) > 0 ? 0 : 1);
        waitpid(parent, nullptr, 0);
    } else if (spawnRawPingHelper(helper, pair[1]) < 0) {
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
    RawEchoRequest request{ntohl(address.s_addr), 64, 0x5151, 1};
    if (mode == "broadcast")
        request.destination = 0xFFFFFFFFu;
    RawPingEntry entry = ownEntry(request);
    if (mode == "payload")
        std::memcpy(entry.payload, "Evil data", 9);
    const std::vector<uint8_t> bytes = encodeBatch({entry});
    send(pair[0], bytes.data(), bytes.size(), MSG_NOSIGNAL);
    RawPingAnswer answer;
    if (!readAnswer(pair[0], answer) || answer.verdicts.size() != 1) {
        std::printf("ended\n");
        return 0;
    }
    static const char *const words[] = {"silent", "answered", "refused"};
    std::printf("%s\n", words[int(answer.verdicts[0].outcome)]);
    return 0;
}
