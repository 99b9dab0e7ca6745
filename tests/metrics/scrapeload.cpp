// Load on a metrics endpoint at 127.0.0.1:PORT (loopback only): holds idle connections that
// never send a byte and a slow client that sends its request one byte at a time, while it
// scrapes GET /metrics again and again. With REOPEN 1 each idle connection the server closes
// is opened again at once; CYCLE > 0 adds a client that opens connection after connection
// as fast as it can, closing the oldest once it holds CYCLE. Prints one "key value" line each:
//   scrapes, answered (status 200), p50_ms, p99_ms, max_ms, first_ms,
//   over100 (scrapes not answered with 200 within 100 ms), reopened, cycled,
//   passes_first, passes_last (quorvel_passes_total in the first and last answer).
// WARMUP_MS: how long the load runs before the first scrape.
// Usage: scrapeload PORT SCRAPES [IDLE [SLOW_CLIENTS [PAUSE_MS [REOPEN [CYCLE [WARMUP_MS]]]]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

int connectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// One scrape: the whole answer, or empty after 30 s.
std::string scrape(int port)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return {};
    const char req[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, req, sizeof req - 1, MSG_NOSIGNAL) != ssize_t(sizeof req - 1)) {
        close(fd);
        return {};
    }
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    char buf[16384];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) < 0)
            break;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    close(fd);
    return out;
}

long passes(const std::string &answer)
{
    const auto at = answer.find("\nquorvel_passes_total ");
    return at == std::string::npos ? -1 : std::atol(answer.c_str() + at + 22);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: scrapeload PORT SCRAPES [IDLE [SLOW [PAUSE_MS [REOPEN [CYCLE [WARMUP_MS]]]]]]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int scrapes = std::atoi(argv[2]);
    const int idle = argc > 3 ? std::atoi(argv[3]) : 0;
    const int slow = argc > 4 ? std::atoi(argv[4]) : 0;
    const int pauseMs = argc > 5 ? std::atoi(argv[5]) : 0;
    const bool reopen = argc > 6 && std::atoi(argv[6]) != 0;
    const int cycle = argc > 7 ? std::atoi(argv[7]) : 0;
    const int warmupMs = argc > 8 ? std::atoi(argv[8]) : 0;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);

    std::vector<int> held;
    for (int i = 0; i < idle; ++i)
        if (const int fd = connectLoopback(port); fd >= 0)
            held.push_back(fd);
    std::printf("idle_held %zu\n", held.size());

    std::atomic<bool> stop = false;
    std::atomic<long> reopened = 0, cycled = 0;
    std::vector<std::thread> slowClients;
    std::thread reopener, cycler;
    if (reopen)
        reopener = std::thread([port, &held, &stop, &reopened] {
            std::vector<pollfd> p(held.size());
            while (!stop) {
                for (size_t k = 0; k < held.size(); ++k) {
                    if (held[k] < 0 && (held[k] = connectLoopback(port)) >= 0)
                        ++reopened;
                    p[k] = {held[k], POLLIN, 0};
                }
                if (poll(p.data(), p.size(), 100) <= 0)
                    continue;
                for (size_t k = 0; k < held.size() && !stop; ++k) {
                    if (!p[k].revents)
                        continue;
                    char c;
                    if (p[k].revents & POLLIN && recv(held[k], &c, 1, MSG_DONTWAIT) > 0)
                        continue; // an answer to nothing: left to end
                    close(held[k]);
                    held[k] = connectLoopback(port);
                    if (held[k] >= 0)
                        ++reopened;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    if (cycle > 0)
        cycler = std::thread([port, cycle, &stop, &cycled] {
            std::deque<int> ring;
            while (!stop) {
                if (int(ring.size()) >= cycle) {
                    close(ring.front());
                    ring.pop_front();
                }
                const int fd = connectLoopback(port);
                if (fd >= 0) {
                    ring.push_back(fd);
                    ++cycled;
                }
            }
            for (int fd : ring)
                close(fd);
        });
    for (int i = 0; i < slow; ++i)
        slowClients.emplace_back([port, &stop] {
            const char req[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            while (!stop) {
                const int fd = connectLoopback(port);
                if (fd < 0)
                    return;
                for (size_t k = 0; k + 1 < sizeof req && !stop; ++k) {
                    if (send(fd, req + k, 1, MSG_NOSIGNAL) != 1)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                close(fd);
            }
        });

    std::this_thread::sleep_for(std::chrono::milliseconds(warmupMs));
    std::vector<double> ms;
    int answered = 0, over100 = 0;
    long first = -1, last = -1;
    for (int i = 0; i < scrapes; ++i) {
        const auto t0 = Clock::now();
        const std::string a = scrape(port);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        const bool ok = a.rfind("HTTP/1.1 200", 0) == 0;
        if (!ok || ms.back() > 100) {
            ++over100;
            std::fprintf(stderr, "scrape %d: %s after %.1f ms\n", i + 1,
                         a.empty() ? "nothing" : a.substr(0, a.find('\r')).c_str(), ms.back());
        }
        if (ok) {
            ++answered;
            if (first < 0)
                first = passes(a);
            last = passes(a);
        }
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    stop = true;
    for (std::thread &t : slowClients)
        t.join();
    if (reopener.joinable())
        reopener.join();
    if (cycler.joinable())
        cycler.join();
    for (int fd : held)
        if (fd >= 0)
            close(fd);

    const double firstMs = ms.empty() ? 0 : ms.front();
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) {
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
    };
    std::printf("scrapes %d\nanswered %d\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\nfirst_ms %.3f\n"
                "over100 %d\nreopened %ld\ncycled %ld\npasses_first %ld\npasses_last %ld\n",
                scrapes, answered, pct(0.50), pct(0.99), ms.empty() ? 0.0 : ms.back(), firstMs,
                over100, reopened.load(), cycled.load(), first, last);
    return 0;
}
